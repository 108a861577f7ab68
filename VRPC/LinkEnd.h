#pragma once
// Why the filter application ended its link, told through its exit status.
//
// When the mailbox folder itself fails (a file system shut down under the
// link, or one without room even for a mailbox header), nothing can be
// written into it any more: not the reply, not a status, perhaps not even
// the shutdown flag. The filter application then ends, and its exit status
// carries the cause; the plug-in that launched it reads that status when it
// collects its child, and fails the frame with the reason.

#include <string>

namespace Selvo {
namespace VRPC {

// Exit statuses of the filter application that carry a cause. Statuses 0
// to 2 are its ordinary ones (done; no link arguments; no link); 126 and
// 127 are the loader's (cannot run it; a library is missing), so the causes
// lie above them.
// A store into a mailbox header found no room in the folder.
constexpr int kExitHeaderUnwritable = 128;
// A reply that could not be written: this, plus the errno value of the
// failed write (kExitReplyUnwritten alone when the value does not fit).
constexpr int kExitReplyUnwritten = 129;
constexpr int kExitReplyUnwrittenLast = 255;

// Whether a write that failed with `err` found no room (none left, or the
// user's quota): a failure the user mends with a roomier folder.
bool wantOfRoom(int err);

// The exit status for a reply whose write failed with `err`.
int exitStatusForUnwrittenReply(int err);

// The exit status for a mailbox header that could not be stored into, its
// file system answering `err` (ENOSPC: no room for it).
int exitStatusForHeader(int err);

// What a user is told when a store into a mailbox header in `folder`
// failed with `err` (either end).
std::string headerFailureReason(int err, const std::string& folder);

// Why the filter application ended the link, from its status as waitpid()
// reported it and the link's mailbox folder; empty when the status carries
// no cause (a normal end, a signal, or still running: -1).
std::string linkEndReason(int waitStatus, const std::string& folder);

} // namespace VRPC
} // namespace Selvo

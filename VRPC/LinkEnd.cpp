/*
 * Maps a failure of the mailbox folder to an exit status of the filter application, and maps that
 * status back to words for the user. The slave picks the status with exitStatusForHeader or
 * exitStatusForUnwrittenReply; the master decodes its waitpid() status with linkEndReason.
 */
#include "LinkEnd.h"

#include <cerrno>
#include <cstring>

#include <sys/wait.h>

namespace Selvo {
namespace VRPC {

namespace {

// Appended only to failures for want of room, since only those are mended by choosing another
// folder.
constexpr char kOtherFolder[] = "; SELVO_RPC_DIR chooses another folder";

} // namespace

bool wantOfRoom(int err)
{
    return err == ENOSPC || err == EDQUOT;
}

int exitStatusForUnwrittenReply(int err)
{
    // errno values 1 to 126 fit, so 3 gives status 132. Zero, negatives and larger values give
    // plain kExitReplyUnwritten, which linkEndReason reports without an errno text.
    if (err <= 0 || err > kExitReplyUnwrittenLast - kExitReplyUnwritten)
        return kExitReplyUnwritten;
    return kExitReplyUnwritten + err;
}

int exitStatusForHeader(int err)
{
    // A header failure that is not for want of room is sent as an unwritten-reply status, so the
    // master reports it as an unwritten reply.
    return wantOfRoom(err) ? kExitHeaderUnwritable : exitStatusForUnwrittenReply(err);
}

std::string headerFailureReason(int err, const std::string& folder)
{
    if (!wantOfRoom(err))
        return "the link to the filter application could not store into a mailbox header in the mailbox folder " +
               folder + ": " + std::strerror(err);
    return "the mailbox folder " + folder + " has no room left to store into a mailbox header, so the link to "
           "the filter application ended" + kOtherFolder;
}

std::string linkEndReason(int waitStatus, const std::string& folder)
{
    // -1 (still running) and an end by signal carry no cause.
    if (waitStatus == -1 || !WIFEXITED(waitStatus))
        return std::string();
    const int code = WEXITSTATUS(waitStatus);
    if (code == kExitHeaderUnwritable)
        return headerFailureReason(ENOSPC, folder);
    if (code < kExitReplyUnwritten || code > kExitReplyUnwrittenLast)
        return std::string();
    std::string reason = "the filter application could not write its reply into the mailbox folder " + folder;
    const int err = code - kExitReplyUnwritten;
    if (err == 0)
        return reason;
    reason += std::string(": ") + std::strerror(err);
    if (wantOfRoom(err))
        reason += kOtherFolder;
    return reason;
}

} // namespace VRPC
} // namespace Selvo

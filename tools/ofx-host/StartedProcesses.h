// What a run started besides its own threads: the processes the plug-in
// launched (its filter application) and the link's mailbox files it maps.
// The plug-in ends both when it is unloaded; a run that has to end while
// the plug-in is still busy in a render ends them itself.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <vector>

namespace Selvo {
namespace Tools {

// The processes whose parent is this process and that have not ended.
std::vector<pid_t> runningChildren();

// Sends `sig` to every running child, as a terminal sends it to a whole job.
void signalChildren(int sig);

// Kills every running child (SIGKILL: a child that ignored a stop) and waits
// up to `bound` for each to end, collecting its exit so that nothing of it
// remains.
void killChildren(std::chrono::milliseconds bound);

// Removes the link's mailbox files ("<shared name>_m2s" and "_s2m") that
// this process maps, as long as each name still names the mapped file. The
// mappings stay valid: a thread still using them is not disturbed.
void removeMappedMailboxes();

} // namespace Tools
} // namespace Selvo

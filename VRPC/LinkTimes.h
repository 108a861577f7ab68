#pragma once
// Every time bound of the link in one place.
//
// The defaults are what the product runs with. Tests (and the peer processes
// they start) may shorten them, either by calling setLinkTimes() before the
// link is built or, for a child process, through the environment variable
// SELVO_RPC_TIMES ("slot=200,reader=200,poll=50,watchdog=100,eraser=500,
// eraser_retry=20,child_exit=500,reply=2000,quit=300,child_check=50", every value in
// milliseconds, any subset).
// The environment is read once, on the first call of linkTimes().

#include <chrono>
#include <string>

namespace Selvo {
namespace VRPC {

struct LinkTimes
{
    // A writer's wait for the peer to free the slot of a mailbox.
    std::chrono::milliseconds slotWait{60000};
    // One wait of the receiver for a message; it re-waits after each.
    std::chrono::milliseconds readerWait{60000};
    // Wake-up period of a synchronous sender that has no time-out.
    std::chrono::milliseconds syncPoll{5000};
    // How often a master that waits on its child (for a reply, or for the
    // slot) looks whether the child still runs: a child ended by a signal
    // (a Ctrl-C given to the whole job) releases its host this soon.
    std::chrono::milliseconds childCheck{200};
    // Period of the slave's check that its host still runs.
    std::chrono::milliseconds watchdog{3000};
    // How long the eraser thread keeps trying to remove a mailbox file.
    std::chrono::milliseconds eraser{10000};
    // Pause of the eraser thread after each failed attempt.
    std::chrono::milliseconds eraserRetry{500};
    // How long doneChild() lets a terminated child exit before it is killed.
    std::chrono::milliseconds childExit{2000};
    // Longest wait of a request that has no time-out of its own (a render,
    // a parameter round trip) for its reply; when it passes, the child
    // counts as hung. Far above the slowest frame a mailbox can carry
    // (7680x3970 with the heaviest built-in presets: about a minute, and
    // about a minute of processor time in all, so even on one core).
    std::chrono::milliseconds replyWait{600000};
    // How long set-down and unload wait for the slot to send the quit
    // request before they end the child anyway.
    std::chrono::milliseconds quitWait{2000};
};

// The product's values.
LinkTimes defaultLinkTimes();

// The values in force (defaults, then SELVO_RPC_TIMES, then setLinkTimes()).
// Thread-safe.
LinkTimes linkTimes();

// Replaces the values in force for this process. Thread-safe; waits already
// running keep the bound they started with.
void setLinkTimes(const LinkTimes& times);

// Applies a "key=ms,key=ms" text over `base`. Unknown keys and malformed or
// negative values are ignored; returns false when anything was ignored.
bool parseLinkTimes(const std::string& text, LinkTimes& base);

// The "key=ms,..." text that parseLinkTimes() reads back into `times`
// (handy for handing shortened times to a child through SELVO_RPC_TIMES).
std::string formatLinkTimes(const LinkTimes& times);

} // namespace VRPC
} // namespace Selvo

// A mailbox folder whose file system fails while a frame is painted: the
// failing-folder shim (FailingFolderShim.c) preloaded into the filter
// application. A test target that includes this names the shim:
// FAILING_FOLDER_SHIM="$<TARGET_FILE:velmora_failing_folder>", with the
// shim among its dependencies.
#pragma once

#ifndef FAILING_FOLDER_SHIM
#error "FAILING_FOLDER_SHIM must name the failing-folder shim (velmora_failing_folder)"
#endif

#include "ScopedEnvironment.h"

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace TestSupport {

// How the folder fails, and the reason the frame that meets it must fail
// with.
struct FailingFolderCase {
    const char *name;
    const char *how;   // the shim's VELMORA_FAILING_FOLDER_ERRNO
    long long from;    // bytes of the filter application's write at which the folder fails
    int width, height; // the frame painted when it fails
    bool header;       // a header store fails, not the reply's write
    // The host's side fails (velmora_ofx_render, after it wrote a request),
    // not the filter application's: a host that loads the effect in its own
    // process cannot have it preloaded.
    bool host = false;

    // The reason, for the mailbox folder `folder`.
    std::string reason(const std::string &folder) const
    {
        if (header)
            return "the mailbox folder " + folder + " has no room left to store into a mailbox header, so the "
                   "link to the filter application ended; SELVO_RPC_DIR chooses another folder";
        const std::string said = std::string(how) == "ENOSPC"
                                     ? "No space left on device; SELVO_RPC_DIR chooses another folder"
                                     : "Input/output error";
        return "the filter application could not write its reply into the mailbox folder " + folder + ": " + said;
    }
};

inline void PrintTo(const FailingFolderCase &c, std::ostream *os)
{
    *os << c.name;
}

inline const std::vector<FailingFolderCase> &failingFolderCases()
{
    static const std::vector<FailingFolderCase> cases = {
        // The file system goes down (a shut-down xfs or ext4 answers EIO).
        {"io_error_hd", "EIO", 1 << 20, 1920, 1080, false},
        // A frame whose messages fit the head of the mailbox.
        {"io_error_tiny", "EIO", 16384, 64, 64, false},
        // No room for the reply, and none for the status that says so.
        {"no_room_for_the_status", "ENOSPC", 1 << 20, 1920, 1080, false},
        // The reply is written, the header's counter cannot be stored.
        {"header_hd", "HEADER", 1 << 20, 1920, 1080, true},
        {"header_tiny", "HEADER", 16384, 64, 64, true},
        // The host wrote its request, and cannot store the counter that
        // hands it over: its own link ends at once, not at the reply bound.
        {"host_header", "HEADER", 1 << 20, 1920, 1080, true, true},
    };
    return cases;
}

// The cases whose failing side is the filter application.
inline std::vector<FailingFolderCase> filterApplicationFailingFolderCases()
{
    std::vector<FailingFolderCase> cases;
    for (const FailingFolderCase &c : failingFolderCases())
        if (!c.host)
            cases.push_back(c);
    return cases;
}

// The reply bound of a failing-folder run: far below the product's ten
// minutes, far above the painting of its frame (also in a sanitizer build),
// so that a run that waits for the reply shows in how long it took.
constexpr int kFailingFolderReplyBoundMs = 45000;

// The value of SELVO_RPC_TIMES for a failing-folder run: the times set now,
// if any, and that reply bound.
inline std::string failingFolderTimes()
{
    const char *times = std::getenv("SELVO_RPC_TIMES");
    const std::string now = times ? times : "";
    return now + (now.empty() ? "" : ",") + "reply=" + std::to_string(kFailingFolderReplyBoundMs);
}

// The environment that preloads the shim: in the filter application (or
// the render program, for a host case), the writes into its outgoing
// mailbox fail as `c` says.
inline std::vector<std::string> failingFolderEnvironment(const FailingFolderCase &c)
{
    std::vector<std::string> words = preloadEnvironment(FAILING_FOLDER_SHIM);
    words.push_back(std::string("VELMORA_FAILING_FOLDER_PROGRAM=") +
                    (c.host ? "velmora_ofx_render" : "VelmoraVideoMain"));
    words.push_back(std::string("VELMORA_FAILING_FOLDER_SUFFIX=") + (c.host ? "_m2s" : "_s2m"));
    words.push_back("VELMORA_FAILING_FOLDER_FROM=" + std::to_string(c.from));
    words.push_back(std::string("VELMORA_FAILING_FOLDER_ERRNO=") + c.how);
    return words;
}

} // namespace TestSupport

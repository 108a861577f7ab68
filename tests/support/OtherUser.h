// Plays another local user in tests: a forked child that drops to the user
// "nobody" and does what such a user could do (make folders in a shared
// temporary folder, plant links and files). Needs root; tests that use it
// skip with the reason when it is missing.
#pragma once

#include "RunIsolated.h"

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

namespace TestSupport {

constexpr uid_t kNobodyUid = 65534;
constexpr gid_t kNobodyGid = 65534;

// Empty when this process may act as another user, else why not.
inline std::string otherUserUnavailable()
{
    if (::geteuid() != 0)
        return "playing another local user needs root (setuid to nobody)";
    return std::string();
}

// Runs `part` as nobody in a forked child; its return value, or -1 when the
// child could not become nobody, ended by a signal or overran `limit`.
inline int runAsNobody(const std::function<int()>& part,
                       std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const IsolatedOutcome out = runIsolated(
        [&part]() {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobodyGid) != 0 || ::setuid(kNobodyUid) != 0)
                return 98;
            if (::geteuid() != kNobodyUid)
                return 98;
            return part();
        },
        limit);
    if (!out.finished || !out.exited || out.code == 98)
        return -1;
    return out.code;
}

} // namespace TestSupport

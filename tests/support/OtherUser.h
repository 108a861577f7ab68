// Plays another local user in tests: a forked child that drops to the user
// "nobody" and does what such a user could do (make folders in a shared
// temporary folder, plant links and files). Needs root; tests that use it
// skip with the reason when it is missing.
#pragma once

#include "RunIsolated.h"

#include <grp.h>
#include <sys/stat.h>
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

// Runs `part` in a forked child as the user `uid` with the primary group
// `gid`, and the other groups the group database gives the user `name`
// (none when `name` is null), under the file-creation mask `mask`; its
// return value, or -1 when the child could not become that user, ended by
// a signal or overran `limit`.
inline int runAsUser(uid_t uid, gid_t gid, const char* name, mode_t mask, const std::function<int()>& part,
                     std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const IsolatedOutcome out = runIsolated(
        [&]() {
            const int groups = name ? ::initgroups(name, gid) : ::setgroups(0, nullptr);
            if (groups != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
                return 98;
            if (::geteuid() != uid || ::getegid() != gid)
                return 98;
            ::umask(mask);
            return part();
        },
        limit);
    if (!out.finished || !out.exited || out.code == 98)
        return -1;
    return out.code;
}

// Runs `part` as nobody in a forked child; its return value, or -1 when the
// child could not become nobody, ended by a signal or overran `limit`.
inline int runAsNobody(const std::function<int()>& part,
                       std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    return runAsUser(kNobodyUid, kNobodyGid, nullptr, 022, part, limit);
}

} // namespace TestSupport

// Plays another local user in tests: a forked child that drops to the user
// "nobody" and does what such a user could do (make folders in a shared
// temporary folder, plant links and files). Needs root; tests that use it
// skip with the reason when it is missing.
#pragma once

#include "RunIsolated.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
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

// Whether `uid` (primary group `gid`) may pass through the folder `st`.
inline bool searchableBy(const struct stat& st, uid_t uid, gid_t gid)
{
    if (st.st_uid == uid)
        return (st.st_mode & S_IXUSR) != 0;
    if (st.st_gid == gid)
        return (st.st_mode & S_IXGRP) != 0;
    return (st.st_mode & S_IXOTH) != 0;
}

// In a forked child that is still root: makes the folder of the test
// program, and so the build tree beside it, reachable for `uid`, for
// programs of the build that the child runs as that user. A checkout in a
// folder only its owner may enter (mktemp -d makes such folders) would
// otherwise refuse them before they start. Each folder on the way that the
// user may not pass is covered, in a mount namespace of the child's own,
// by an open folder that holds only the next folder on the way, bound to
// the real one; nothing outside the child sees it, and the user reaches no
// more of the real folder than that. Does nothing when the way is open.
inline void openWayToBuildFor(uid_t uid, gid_t gid)
{
    char exe[PATH_MAX];
    if (!::realpath("/proc/self/exe", exe))
        return;
    const std::string dir = std::string(exe).substr(0, std::string(exe).rfind('/'));
    bool privateMounts = false;
    std::string here = "/";
    std::size_t from = 1;
    while (from < dir.size()) {
        const std::size_t slash = dir.find('/', from);
        const std::string part = dir.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        from = slash == std::string::npos ? dir.size() : slash + 1;
        const std::string next = (here == "/" ? "" : here) + "/" + part;
        struct stat st;
        if (::stat(here.c_str(), &st) == 0 && !searchableBy(st, uid, gid)) {
            if (!privateMounts) {
                if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                    return;
                privateMounts = true;
            }
            const int keep = ::open(next.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (keep < 0)
                return;
            const std::string kept = "/proc/self/fd/" + std::to_string(keep);
            const bool covered = ::mount("tmpfs", here.c_str(), "tmpfs", 0, "mode=0755,size=64k") == 0 &&
                                 ::mkdir(next.c_str(), 0755) == 0 &&
                                 ::mount(kept.c_str(), next.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
            ::close(keep);
            if (!covered)
                return;
        }
        here = next;
    }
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
            openWayToBuildFor(uid, gid);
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

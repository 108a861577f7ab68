// A real, small file system for tests of full disks: a tmpfs mounted in a
// private mount namespace of the calling process (call it in a forked
// child: see RunIsolated.h), so nothing outside that process sees it and
// it goes when the process ends. Needs root; tests that use it skip with
// the reason when it is missing.
// For code of the test process itself; SmallDisk.h runs another program
// on such a disk and copies its files out.
#pragma once

#include "RunIsolated.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace TestSupport {

// The exit code a forked part returns when it could not set up the file
// system (the test then skips).
constexpr int kNoPrivateMount = 77;

// Mounts a tmpfs of `pages` pages at the existing folder `folder`, in a
// mount namespace of this process's own. Empty on success, else why not.
inline std::string mountSmallTmpfs(const std::string& folder, int pages)
{
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("cannot make a private mount namespace (needs root): ") + std::strerror(errno);
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    const std::string options = "size=" + std::to_string(pages * 4096L) + ",mode=0755";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return std::string();
}

// Runs `part` in a forked process (see RunIsolated.h) with a tmpfs of
// `pages` pages mounted at `folder` for that process alone. When the tmpfs
// cannot be mounted, the process says why on standard error and ends with
// kNoPrivateMount without running `part`: see mountRefused().
inline IsolatedOutcome runOnSmallTmpfs(const std::string& folder, int pages, const std::function<int()>& part,
                                       std::chrono::milliseconds limit)
{
    return runIsolated(
        [&]() -> int {
            const std::string why = mountSmallTmpfs(folder, pages);
            if (!why.empty()) {
                std::fprintf(stderr, "%s\n", why.c_str());
                return kNoPrivateMount;
            }
            return part();
        },
        limit);
}

// Whether a run of runOnSmallTmpfs() found no tmpfs to mount (the test then
// skips).
inline bool mountRefused(const IsolatedOutcome& outcome)
{
    return outcome.finished && outcome.exited && outcome.code == kNoPrivateMount;
}

// Free blocks of the file system that holds `folder`, -1 when unknown.
inline long freeBlocks(const std::string& folder)
{
    struct statvfs vfs;
    if (::statvfs(folder.c_str(), &vfs) != 0)
        return -1;
    return static_cast<long>(vfs.f_bfree);
}

// Fills the file system that holds `folder` with the file `filler` until
// exactly `pages` pages stay free. False when that cannot be arranged.
inline bool leaveFreePages(const std::string& filler, const std::string& folder, long pages)
{
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::vector<char> block(4096, 'f');
    long written = 0;
    for (;;) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n <= 0)
            break;
        written += n;
    }
    const long size = written - pages * 4096L;
    const bool ok = size >= 0 && ::ftruncate(fd, size) == 0;
    ::close(fd);
    return ok && freeBlocks(folder) == pages;
}

} // namespace TestSupport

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
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace TestSupport {

// The exit code a forked part returns when it could not set up the file
// system (the test then skips).
constexpr int kNoPrivateMount = 77;

// Gives this process a mount namespace of its own, whose mounts nobody
// else sees. Empty on success, else why not.
inline std::string enterPrivateMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("cannot make a private mount namespace (needs root): ") + std::strerror(errno);
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    return std::string();
}

// Mounts a tmpfs of `pages` pages at the existing folder `folder`, in a
// mount namespace of this process's own. Empty on success, else why not.
inline std::string mountSmallTmpfs(const std::string& folder, int pages)
{
    const std::string privateMounts = enterPrivateMountNamespace();
    if (!privateMounts.empty())
        return privateMounts;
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

// Free blocks of the file system that holds `folder` that a file may
// take (ext4 keeps a few for its own bookkeeping out of reach), -1 when
// unknown.
inline long freeBlocks(const std::string& folder)
{
    struct statvfs vfs;
    if (::statvfs(folder.c_str(), &vfs) != 0)
        return -1;
    return static_cast<long>(vfs.f_bavail);
}

// The block size in which freeBlocks() counts, -1 when unknown.
inline long blockSize(const std::string& folder)
{
    struct statvfs vfs;
    if (::statvfs(folder.c_str(), &vfs) != 0)
        return -1;
    return static_cast<long>(vfs.f_frsize);
}

// Fills the file system that holds `folder` with the file `filler` until
// exactly `blocks` blocks (of blockSize()) stay free (0: until nothing more
// can be written). False when that cannot be arranged.
inline bool leaveFreeBlocks(const std::string& filler, const std::string& folder, long blocks)
{
    const long size = blockSize(folder);
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || size <= 0)
        return false;
    const std::vector<char> block(static_cast<std::size_t>(size), 'f');
    // The bulk at once where the file system can reserve (a large image
    // fills in a moment), the rest block by block.
    off_t length = 0;
    const long bulk = freeBlocks(folder) - blocks - 1024;
    if (bulk > 0 && ::fallocate(fd, 0, 0, off_t(bulk) * size) == 0)
        length = off_t(bulk) * size;
    for (;;) {
        const ssize_t n = ::pwrite(fd, block.data(), block.size(), length);
        if (n <= 0)
            break;
        length += n;
    }
    // A file system counts its own bookkeeping too (extent and indirect
    // blocks come and go with the filler): trim and top up until the count
    // is right.
    bool ok = blocks == 0;
    for (int step = 0; step < 256 && !ok; ++step) {
        ::fsync(fd);
        const long now = freeBlocks(folder);
        if (now == blocks) {
            ok = true;
        } else if (now < blocks) {
            length = std::max<off_t>(0, length - off_t(blocks - now) * size);
            if (::ftruncate(fd, length) != 0)
                break;
        } else if (::pwrite(fd, block.data(), block.size(), length) == ssize_t(block.size())) {
            length += size;
        } else {
            break;
        }
    }
    ::close(fd);
    return ok;
}

// leaveFreeBlocks() on a file system of 4 KiB pages (a tmpfs).
inline bool leaveFreePages(const std::string& filler, const std::string& folder, long pages)
{
    return blockSize(folder) == 4096 && leaveFreeBlocks(filler, folder, pages);
}

} // namespace TestSupport

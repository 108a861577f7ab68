// Real small file systems of every kind for tests of full disks: a tmpfs,
// or an image of ext4, ext2, btrfs or xfs made with its mkfs and
// loop-mounted, in a private mount namespace of the calling process (call
// it in a forked child: see RunIsolated.h), so nothing outside that process
// sees it and it goes when the process ends. Needs root and, for an image,
// its mkfs; tests skip with the reason when either is missing.
#pragma once

#include "SmallTmpfs.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace TestSupport {

// A file system to mount.
struct SmallFileSystem {
    const char* type;   // "tmpfs", "ext4", "ext2", "btrfs" or "xfs"
    long kib = 0;       // its size
    int blockSize = 0;  // bytes per block (ext4, ext2), 0 for mkfs's choice
    std::string describe() const
    {
        return std::string(type) + " of " + std::to_string(kib) + " KiB" +
               (blockSize ? " with " + std::to_string(blockSize) + "-byte blocks" : std::string());
    }
};

// Test names and failure texts show the file system, not its bytes.
inline void PrintTo(const SmallFileSystem& fs, std::ostream* os)
{
    *os << fs.describe();
}

// Whether the tools to make `fs` are here (a tmpfs needs none).
inline bool canMake(const SmallFileSystem& fs)
{
    const std::string type = fs.type;
    if (type == "tmpfs")
        return true;
    const std::string tool = "mkfs." + type;
    for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
        struct stat st;
        if (::stat((dir + tool).c_str(), &st) == 0)
            return true;
    }
    return false;
}

// Mounts `fs` at the existing folder `folder` in a mount namespace of this
// process's own; an image is made at `image` (a path outside `folder`) and
// removed once mounted. Empty on success, else why not.
inline std::string mountSmallFileSystem(const std::string& folder, const SmallFileSystem& fs, const std::string& image)
{
    const std::string privateMounts = enterPrivateMountNamespace();
    if (!privateMounts.empty())
        return privateMounts;
    const std::string type = fs.type;
    if (type == "tmpfs") {
        const std::string options = "size=" + std::to_string(fs.kib) + "k,mode=0755";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        return std::string();
    }
    if (!canMake(fs))
        return "mkfs." + type + " is not installed";
    const int fd = ::open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool sized = fd >= 0 && ::ftruncate(fd, off_t(fs.kib) * 1024) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!sized)
        return "cannot make the image " + image;
    std::string mkfs = "mkfs." + type + " -q";
    if (type == "ext4" || type == "ext2")
        mkfs += " -F -m 0" + (fs.blockSize ? " -b " + std::to_string(fs.blockSize) : std::string());
    else if (type == "btrfs")
        mkfs += " -f -M"; // data and metadata mixed: the only kind this small
    else
        mkfs += " -f";
    const std::string quiet = " >/dev/null 2>&1";
    if (std::system((mkfs + " '" + image + "'" + quiet).c_str()) != 0) {
        ::unlink(image.c_str());
        return "mkfs." + type + " failed on a " + std::to_string(fs.kib) + " KiB image";
    }
    const int mounted = std::system(("mount -t " + type + " -o loop '" + image + "' '" + folder + "'" + quiet).c_str());
    ::unlink(image.c_str()); // the loop device holds it while it is mounted
    if (mounted != 0)
        return "cannot loop-mount " + fs.describe() + " (needs root and loop devices)";
    ::chmod(folder.c_str(), 0755);
    return std::string();
}

// For a part run by runIsolated() (RunIsolated.h): opens the file
// `report`, in which the part tells the test what it found, and mounts `fs`
// at `folder` (the image at `image`). Null when either fails; then the part
// returns `*code`: kNoPrivateMount, with the reason in the report, when the
// mount is refused (see mountRefused()), 98 without a report.
inline FILE* reportAndMount(const std::string& report, const std::string& folder, const SmallFileSystem& fs,
                            const std::string& image, int* code)
{
    FILE* out = std::fopen(report.c_str(), "w");
    if (!out) {
        *code = 98;
        return nullptr;
    }
    const std::string why = mountSmallFileSystem(folder, fs, image);
    if (why.empty())
        return out;
    std::fprintf(out, "%s\n", why.c_str());
    std::fclose(out);
    *code = kNoPrivateMount;
    return nullptr;
}

} // namespace TestSupport

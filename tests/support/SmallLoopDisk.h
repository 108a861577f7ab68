// Real small file systems of every kind for tests of full disks: a tmpfs,
// or an image of ext4, ext2, btrfs or xfs made with its mkfs and
// loop-mounted, in a private mount namespace of the calling process (call
// it in a forked child: see RunIsolated.h), so nothing outside that process
// sees it and it goes when the process ends. Needs root and, for an image,
// its mkfs; tests skip with the reason when either is missing.
// Any of them can be seen through bindfs, a FUSE file system that can
// neither reserve room nor punch holes (fallocate fails with EOPNOTSUPP):
// that needs bindfs and FUSE (/dev/fuse) too.
#pragma once

#include "SmallTmpfs.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

// A file system to mount.
struct SmallFileSystem {
    const char* type;   // "tmpfs", "ext4", "ext2", "btrfs" or "xfs"
    long kib = 0;       // its size
    int blockSize = 0;  // bytes per block (ext4, ext2), 0 for mkfs's choice
    bool throughFuse = false; // seen through bindfs (FUSE), not directly
    const char* options = nullptr; // mount options besides (an image's), such as "noacl"
    std::string describe() const
    {
        return std::string(type) + " of " + std::to_string(kib) + " KiB" +
               (blockSize ? " with " + std::to_string(blockSize) + "-byte blocks" : std::string()) +
               (options ? std::string(" mounted ") + options : std::string()) +
               (throughFuse ? " through bindfs (FUSE)" : std::string());
    }
};

// Test names and failure texts show the file system, not its bytes.
inline void PrintTo(const SmallFileSystem& fs, std::ostream* os)
{
    *os << fs.describe();
}

inline bool toolInstalled(const std::string& tool)
{
    for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
        struct stat st;
        if (::stat((dir + tool).c_str(), &st) == 0)
            return true;
    }
    return false;
}

// Why `fs` cannot be made here (a tool or FUSE is missing), empty when it
// can: a tmpfs needs nothing, an image its mkfs, and a file system seen
// through FUSE bindfs and a FUSE device that opens (the fuse module).
inline std::string cannotMake(const SmallFileSystem& fs)
{
    const std::string type = fs.type;
    const std::string installs = " is not installed (scripts/install-deps.sh installs it)";
    if (type != "tmpfs" && !toolInstalled("mkfs." + type))
        return "mkfs." + type + installs;
    if (!fs.throughFuse)
        return std::string();
    if (!toolInstalled("bindfs"))
        return "bindfs" + installs;
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return std::string("FUSE is missing here (/dev/fuse: ") + std::strerror(errno) + ")";
    ::close(fd);
    return std::string();
}

// Mounts `fs` (not through FUSE) at the existing folder `folder`, in the
// mount namespace the caller is in; see mountSmallFileSystem().
inline std::string mountDirectly(const std::string& folder, const SmallFileSystem& fs, const std::string& image)
{
    const std::string type = fs.type;
    if (type == "tmpfs") {
        const std::string options = "size=" + std::to_string(fs.kib) + "k,mode=0755";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        return std::string();
    }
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
    const std::string options = fs.options ? std::string("loop,") + fs.options : std::string("loop");
    const int mounted =
        std::system(("mount -t " + type + " -o " + options + " '" + image + "' '" + folder + "'" + quiet).c_str());
    ::unlink(image.c_str()); // the loop device holds it while it is mounted
    if (mounted != 0)
        return "cannot loop-mount " + fs.describe() + " (needs root and loop devices)";
    ::chmod(folder.c_str(), 0755);
    return std::string();
}

// Empty when a file in `folder` can have no hole punched into it (what a
// file system seen through bindfs is for), else what it did.
inline std::string refusesHoles(const std::string& folder)
{
    const std::string probe = folder + "/.holes";
    const int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return "cannot make " + probe + ": " + std::strerror(errno);
    const std::vector<char> page(4096, 'p');
    int err = ::pwrite(fd, page.data(), page.size(), 0) == ssize_t(page.size()) ? 0 : errno;
    if (err == 0 && ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, off_t(page.size())) != 0)
        err = errno;
    ::close(fd);
    ::unlink(probe.c_str());
    if (err == EOPNOTSUPP)
        return std::string();
    return "bindfs here does not refuse to punch holes (" + std::string(err ? std::strerror(err) : "it punched one") +
           "): no FUSE file system without holes to test on";
}

// Shows the folder `under` at the existing folder `folder` through bindfs,
// which runs in the foreground as a child of the calling thread and ends
// with it (or when the mount goes). Empty once the FUSE file system is
// there, else why not.
inline std::string mountThroughBindfs(const std::string& under, const std::string& folder)
{
    const pid_t parent = ::getpid();
    const pid_t daemon = ::fork();
    if (daemon < 0)
        return std::string("cannot start bindfs: ") + std::strerror(errno);
    if (daemon == 0) {
        // SIGTERM makes it unmount and end: the mount namespace then goes
        // with the last process that holds it.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)
            ::_exit(126);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::execlp("bindfs", "bindfs", "-f", under.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    constexpr long kFuseMagic = 0x65735546; // FUSE_SUPER_MAGIC
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        struct statfs vfs;
        if (::statfs(folder.c_str(), &vfs) == 0 && long(vfs.f_type) == kFuseMagic)
            return refusesHoles(folder);
        int status = 0;
        if (::waitpid(daemon, &status, WNOHANG) == daemon)
            return "bindfs ended before its file system was there (status " + std::to_string(status) + ")";
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(daemon, SIGKILL);
            ::waitpid(daemon, &status, 0);
            return "bindfs did not mount " + folder + " within 20 s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Mounts `fs` at the existing folder `folder` in a mount namespace of this
// process's own; an image is made at `image` (a path outside `folder`) and
// removed once mounted. A file system seen through FUSE is mounted first
// at the folder `image` + ".under", made for it. Empty on success, else
// why not.
inline std::string mountSmallFileSystem(const std::string& folder, const SmallFileSystem& fs, const std::string& image)
{
    const std::string privateMounts = enterPrivateMountNamespace();
    if (!privateMounts.empty())
        return privateMounts;
    const std::string missing = cannotMake(fs);
    if (!missing.empty())
        return missing;
    if (!fs.throughFuse)
        return mountDirectly(folder, fs, image);
    const std::string under = image + ".under";
    if (::mkdir(under.c_str(), 0700) != 0)
        return "cannot make the folder " + under + ": " + std::strerror(errno);
    const std::string why = mountDirectly(under, fs, image);
    return why.empty() ? mountThroughBindfs(under, folder) : why;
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

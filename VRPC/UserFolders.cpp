#include "UserFolders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Selvo {
namespace VRPC {

namespace {

bool absolute(const char* path) { return path && path[0] == '/'; }

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string parentOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string describeOwner(uid_t uid) { return "user " + std::to_string(static_cast<unsigned long>(uid)); }

} // namespace

std::string userHomeFolder()
{
    const char* home = std::getenv("HOME");
    if (absolute(home))
        return withoutTrailingSlashes(home);
    struct passwd pw;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && absolute(found->pw_dir))
        return withoutTrailingSlashes(found->pw_dir);
    const char* tmp = std::getenv("TMPDIR");
    return absolute(tmp) ? withoutTrailingSlashes(tmp) : std::string("/tmp");
}

std::string privateFolder(const std::string& folder, std::string* why)
{
    auto refuse = [why](const std::string& reason) {
        if (why)
            *why = reason;
        return std::string();
    };
    if (folder.empty())
        return refuse("no folder given");
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (!resolved)
        return refuse("cannot reach the folder " + folder + ": " + std::strerror(errno));
    const std::string real = resolved;
    std::free(resolved);

    const uid_t me = ::geteuid();
    struct stat st;
    if (::lstat(real.c_str(), &st) != 0)
        return refuse("cannot reach the folder " + real + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return refuse(real + " is not a folder");
    if (st.st_uid != me)
        return refuse("the folder " + real + " belongs to " + describeOwner(st.st_uid));
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return refuse("the folder " + real + " can be written by other users");

    // Every folder on the way: another user who could rename an entry in
    // one of them could put a folder of their own in our folder's place.
    for (std::string above = parentOf(real);; above = parentOf(above)) {
        if (::lstat(above.c_str(), &st) != 0)
            return refuse("cannot reach the folder " + above + ": " + std::strerror(errno));
        if (st.st_uid != 0 && st.st_uid != me)
            return refuse("the folder " + above + " above " + real + " belongs to " + describeOwner(st.st_uid));
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
            return refuse("the folder " + above + " above " + real + " can be written by other users");
        if (above == "/")
            break;
    }
    if (why)
        why->clear();
    return real;
}

std::string privateFolderProblem(const std::string& folder)
{
    std::string why;
    return privateFolder(folder, &why).empty() ? why : std::string();
}

bool writeAllTo(int fd, const void* data, std::size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        at += n;
        size -= std::size_t(n);
    }
    return true;
}

std::string folderOfPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string leafOfPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

FileProblem regularFileProblem(const struct stat& st)
{
    return S_ISREG(st.st_mode) ? FileProblem::None : FileProblem::NotRegular;
}

// `fd`, just opened without blocking, kept (and made blocking again) when
// `judge` has nothing against the file; else closed, errno kept for the
// caller.
int keptWhenFit(int fd, struct stat& st, FileProblem& problem, FileProblem (*judge)(const struct stat&))
{
    if (fd < 0) {
        problem = FileProblem::CannotOpen;
        return -1;
    }
    problem = ::fstat(fd, &st) != 0 ? FileProblem::CannotExamine : judge(st);
    if (problem != FileProblem::None) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

} // namespace

int openRegularFile(const std::string& path, struct stat& st, FileProblem& problem)
{
    return keptWhenFit(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), st, problem, regularFileProblem);
}

FileProblem ownFileProblem(const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return FileProblem::Link;
    if (!S_ISREG(st.st_mode))
        return FileProblem::NotRegular;
    if (st.st_uid != ::geteuid())
        return FileProblem::OtherUser;
    if (st.st_nlink != 1)
        return FileProblem::SecondName;
    return FileProblem::None;
}

int openOwnFileToAppend(const std::string& path, mode_t mode, struct stat& st, FileProblem& problem)
{
    // O_NOFOLLOW: a link at the name is refused, never followed;
    // O_NONBLOCK: a FIFO there cannot hold the writer up.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0 && errno == ELOOP) {
        problem = FileProblem::Link;
        return -1;
    }
    return keptWhenFit(fd, st, problem, ownFileProblem);
}

std::string fileKindName(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    return "not a regular file";
}

int openOwnLogFile(const std::string& path, std::string* why)
{
    const std::string leaf = leafOfPath(path);
    if (leaf.empty() || leaf == "." || leaf == "..") {
        if (why)
            *why = "no file name in " + path;
        return -1;
    }
    std::string problem;
    const std::string real = privateFolder(folderOfPath(path), &problem);
    if (real.empty()) {
        if (why)
            *why = problem;
        return -1;
    }
    return openOwnLogFileIn(real, leaf, why);
}

int openOwnLogFileIn(const std::string& realFolder, const std::string& leaf, std::string* why)
{
    auto refuse = [why](const std::string& reason) {
        if (why)
            *why = reason;
        return -1;
    };
    if (leaf.empty() || leaf == "." || leaf == ".." || leaf.find('/') != std::string::npos)
        return refuse("no file name in " + leaf);
    const std::string file = (realFolder == "/" ? realFolder : realFolder + "/") + leaf;

    struct stat st;
    FileProblem problem = FileProblem::None;
    const int fd = openOwnFileToAppend(file, 0600, st, problem);
    const int error = errno;
    switch (problem) {
    case FileProblem::None:
        break;
    case FileProblem::CannotOpen:
        if (error == ENXIO)
            return refuse(file + " is not a regular file");
        return refuse("cannot open " + file + ": " + std::strerror(error));
    case FileProblem::CannotExamine:
        return refuse("cannot examine " + file + ": " + std::strerror(error));
    case FileProblem::Link:
        return refuse(file + " is a symbolic link");
    case FileProblem::NotRegular:
        return refuse(file + " is not a regular file");
    case FileProblem::OtherUser:
        return refuse(file + " belongs to " + describeOwner(st.st_uid));
    case FileProblem::SecondName:
        return refuse(file + " has more than one name (a hard link)");
    }
    if (why)
        why->clear();
    return fd;
}

} // namespace VRPC
} // namespace Selvo

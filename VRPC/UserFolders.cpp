#include "UserFolders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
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

// The records of the user and group databases can be long (a group with
// many members): a lookup that finds its buffer too small asks again with a
// larger one, up to this.
constexpr std::size_t kLongestRecord = std::size_t(1) << 24;

// Why a folder that the group `gid` may write is not the user `me`'s own, or
// empty when that group holds `me` and no one else: no other user is listed
// in it, and it is no other user's primary group (the private group each
// user gets on Debian and Ubuntu, where a login's umask 002 makes
// group-writable folders). A group without any user is refused too:
// programs that run with that group could write. So is a group whose
// members cannot be told, because a database cannot be read.
std::string groupWritersProblem(gid_t gid, uid_t me)
{
    const std::string number = std::to_string(static_cast<unsigned long>(gid));
    std::vector<char> buffer(16384);
    struct group gr;
    struct group* found = nullptr;
    int error;
    while ((error = ::getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < kLongestRecord)
        buffer.resize(buffer.size() * 2);
    if (error != 0)
        return "the members of its group " + number + " cannot be told: " + std::strerror(error);
    if (!found)
        return "its group " + number + " is not in the group database, so its members cannot be told";
    const std::string group = "its group " + std::string(gr.gr_name);

    // The whole password database, once: the users whose primary group it
    // is, and every name this user goes by. Its reading position is one for
    // the whole process, so our own readers take turns.
    static std::mutex passwordScan;
    std::vector<std::string> myNames;
    int members = 0;
    std::string problem;
    {
        std::lock_guard<std::mutex> lock(passwordScan);
        std::vector<char> entryBuffer(16384);
        ::setpwent();
        for (;;) {
            struct passwd pw;
            struct passwd* entry = nullptr;
            const int e = ::getpwent_r(&pw, entryBuffer.data(), entryBuffer.size(), &entry);
            if (e == ERANGE && entryBuffer.size() < kLongestRecord) {
                entryBuffer.resize(entryBuffer.size() * 2);
                continue;
            }
            if (e == ENOENT)
                break; // the end of the database
            if (e != 0 || !entry) {
                problem = group + "'s members cannot be told: the user database cannot be read: " +
                          std::strerror(e != 0 ? e : EIO);
                break;
            }
            if (entry->pw_uid == me)
                myNames.emplace_back(entry->pw_name);
            if (entry->pw_gid == gid) {
                if (entry->pw_uid != me) {
                    problem = group + " is the primary group of user " + entry->pw_name;
                    break;
                }
                ++members;
            }
        }
        ::endpwent();
    }
    if (!problem.empty())
        return problem;
    for (char** member = gr.gr_mem; member && *member; ++member) {
        if (std::find(myNames.begin(), myNames.end(), *member) == myNames.end())
            return group + " also holds user " + *member;
        ++members;
    }
    if (members == 0)
        return group + " holds no user, so programs that run with that group could write there";
    return std::string();
}

// What each group of the folders of one check came to: the folders on the
// way mostly share one group, and the database is read once for it.
class GroupVerdicts {
public:
    explicit GroupVerdicts(uid_t me) : m_me(me) {}
    const std::string& problemOf(gid_t gid)
    {
        for (const auto& known : m_known)
            if (known.first == gid)
                return known.second;
        m_known.emplace_back(gid, groupWritersProblem(gid, m_me));
        return m_known.back().second;
    }

private:
    uid_t m_me;
    std::vector<std::pair<gid_t, std::string>> m_known;
};

// Why a user other than this one can write into the folder `st`, or empty:
// everybody may, or a group that does not hold this user alone.
std::string otherWriters(const struct stat& st, GroupVerdicts& groups)
{
    if (st.st_mode & S_IWOTH)
        return "everybody may write there";
    if (st.st_mode & S_IWGRP)
        return groups.problemOf(st.st_gid);
    return std::string();
}

std::string writableByOthers(const std::string& what, const std::string& writers)
{
    return what + " can be written by other users (" + writers + ")";
}

// The way to `folder` as it is spelled, before any link on it is followed:
// every entry on it (a folder or a link) must belong to this user or to
// root, and every folder that holds one must be writable by nobody else
// (sticky ones aside), or another user could put a link or folder of their
// own in its place. Without links on it, this is the way privateFolder()
// checks after resolving (`real`), and is not walked again; with them, it
// is the way to the links, which that check does not see.
std::string wayAsSpelledProblem(const std::string& folder, const std::string& real, uid_t me, GroupVerdicts& groups)
{
    std::string at;
    if (folder[0] != '/') {
        char* current = ::getcwd(nullptr, 0);
        if (!current)
            return std::string("cannot tell the current folder: ") + std::strerror(errno);
        at = current;
        std::free(current);
    }
    // The entries on the way, as spelled ("." and empty parts dropped, ".."
    // kept as it is written).
    std::vector<std::string> way;
    std::size_t pos = 0;
    while (pos < folder.size()) {
        std::size_t end = folder.find('/', pos);
        if (end == std::string::npos)
            end = folder.size();
        const std::string part = folder.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        at = (at == "/" ? at : at + "/") + part;
        way.push_back(at);
    }
    // Spelled as it resolves: no link on it.
    if (way.empty() || way.back() == real)
        return std::string();
    for (std::size_t i = 0; i < way.size(); ++i) {
        at = way[i];
        const bool last = i + 1 == way.size();
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0)
            return std::string(); // nothing there: the resolved check says so
        if (st.st_uid != 0 && st.st_uid != me)
            return (S_ISLNK(st.st_mode) ? "the link " : "the folder ") + at + " on the way to " + folder +
                   " belongs to " + describeOwner(st.st_uid);
        if (!last && S_ISDIR(st.st_mode) && !(st.st_mode & S_ISVTX)) {
            const std::string writers = otherWriters(st, groups);
            if (!writers.empty())
                return writableByOthers("the folder " + at + " on the way to " + folder, writers);
        }
    }
    return std::string();
}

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
    const uid_t me = ::geteuid();
    GroupVerdicts groups(me);
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (!resolved)
        return refuse("cannot reach the folder " + folder + ": " + std::strerror(errno));
    const std::string real = resolved;
    std::free(resolved);

    struct stat st;
    if (::lstat(real.c_str(), &st) != 0)
        return refuse("cannot reach the folder " + real + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return refuse(real + " is not a folder");
    if (st.st_uid != me)
        return refuse("the folder " + real + " belongs to " + describeOwner(st.st_uid));
    const std::string writers = otherWriters(st, groups);
    if (!writers.empty())
        return refuse(writableByOthers("the folder " + real, writers));

    // Every folder on the way: another user who could rename an entry in
    // one of them could put a folder of their own in our folder's place.
    for (std::string above = parentOf(real);; above = parentOf(above)) {
        if (::lstat(above.c_str(), &st) != 0)
            return refuse("cannot reach the folder " + above + ": " + std::strerror(errno));
        if (st.st_uid != 0 && st.st_uid != me)
            return refuse("the folder " + above + " above " + real + " belongs to " + describeOwner(st.st_uid));
        if (!(st.st_mode & S_ISVTX)) {
            const std::string aboveWriters = otherWriters(st, groups);
            if (!aboveWriters.empty())
                return refuse(writableByOthers("the folder " + above + " above " + real, aboveWriters));
        }
        if (above == "/")
            break;
    }
    // And the way as it is spelled, where it differs from the resolved one
    // (links on it).
    const std::string way = wayAsSpelledProblem(folder, real, me, groups);
    if (!way.empty())
        return refuse(way);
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

namespace {

// Opens `path` for writing with `flags` besides, as the two openers of an
// own file below do.
int openOwnFile(const std::string& path, int flags, mode_t mode, struct stat& st, FileProblem& problem)
{
    // O_NOFOLLOW: a link at the name is refused, never followed;
    // O_NONBLOCK: a FIFO there cannot hold the writer up.
    const int fd = ::open(path.c_str(), O_WRONLY | flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0 && errno == ELOOP) {
        problem = FileProblem::Link;
        return -1;
    }
    return keptWhenFit(fd, st, problem, ownFileProblem);
}

} // namespace

int openOwnFileToAppend(const std::string& path, mode_t mode, struct stat& st, FileProblem& problem)
{
    return openOwnFile(path, O_APPEND | O_CREAT, mode, st, problem);
}

int openOwnFileThere(const std::string& path, struct stat& st, FileProblem& problem)
{
    return openOwnFile(path, 0, 0, st, problem);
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

#include "UserFolders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <acl/libacl.h>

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

// One record of a database, looked up by `look` (getgrgid_r or getpwuid_r
// for an id) into `record`, with a buffer that grows while it is too
// small: the lookup's error, 0 with `*found` null when there is no record.
template <typename Record, typename Id>
int lookUpRecord(int (*look)(Id, Record*, char*, std::size_t, Record**), Id id, Record& record,
                 std::vector<char>& buffer, Record** found)
{
    buffer.resize(16384);
    int error;
    while ((error = look(id, &record, buffer.data(), buffer.size(), found)) == ERANGE &&
           buffer.size() < kLongestRecord)
        buffer.resize(buffer.size() * 2);
    return error;
}

// Why a folder that the group `gid` may write is not the user `me`'s own, or
// empty when that group holds `me` and no one else: no other user is listed
// in it, and it is no other user's primary group (the private group each
// user gets on Debian and Ubuntu, where a login's umask 002 makes
// group-writable folders). A group without any user is refused too:
// programs that run with that group could write. So is a group whose
// members cannot be told, because a database cannot be read. The reason
// names the group as `subject` does: `subject` followed by the group's name
// or number, then `after` ("its group folders_team" or "the group
// folders_team its ACL lets write").
std::string groupWritersProblem(gid_t gid, uid_t me, const std::string& subject, const std::string& after)
{
    const std::string number = std::to_string(static_cast<unsigned long>(gid));
    std::vector<char> buffer;
    struct group gr;
    struct group* found = nullptr;
    const int error = lookUpRecord(::getgrgid_r, gid, gr, buffer, &found);
    if (error != 0)
        return "the members of " + subject + number + after + " cannot be told: " + std::strerror(error);
    if (!found)
        return subject + number + after + " is not in the group database, so its members cannot be told";
    const std::string group = subject + std::string(gr.gr_name) + after;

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
// way mostly share one group, and the database is read once for it. A
// group is named as the folder's own group, or as one its ACL lets write.
class GroupVerdicts {
public:
    explicit GroupVerdicts(uid_t me) : m_me(me) {}
    uid_t me() const { return m_me; }
    const std::string& problemOf(gid_t gid, bool namedInAcl = false)
    {
        for (const Known& known : m_known)
            if (known.gid == gid && known.namedInAcl == namedInAcl)
                return known.problem;
        m_known.push_back({gid, namedInAcl,
                           namedInAcl ? groupWritersProblem(gid, m_me, "the group ", " its ACL lets write")
                                      : groupWritersProblem(gid, m_me, "its group ", "")});
        return m_known.back().problem;
    }

private:
    struct Known {
        gid_t gid;
        bool namedInAcl;
        std::string problem;
    };
    uid_t m_me;
    std::vector<Known> m_known;
};

// The name of the user `uid`, or its number when it has no entry.
std::string userName(uid_t uid)
{
    std::vector<char> buffer;
    struct passwd pw;
    struct passwd* found = nullptr;
    if (lookUpRecord(::getpwuid_r, uid, pw, buffer, &found) == 0 && found)
        return found->pw_name;
    return std::to_string(static_cast<unsigned long>(uid));
}

// Why another user can write into the folder `path` through the named
// entries of its POSIX access ACL, or empty. With such entries the group
// bits of the mode show the ACL's mask, which the mode's own check has
// judged; an entry's write counts only where the mask lets it through. A
// named user other than this one may not write (root aside, who may write
// anywhere anyway); a named group only when it holds this user alone, by
// the rule of the folder's own group. A file system without ACLs has no
// such entries; an ACL that cannot be read is refused.
std::string aclWriters(const std::string& path, GroupVerdicts& groups)
{
    std::unique_ptr<void, int (*)(void*)> acl(::acl_get_file(path.c_str(), ACL_TYPE_ACCESS), ::acl_free);
    if (!acl) {
        if (errno == ENOTSUP)
            return std::string();
        return std::string("its ACL cannot be read: ") + std::strerror(errno);
    }
    const acl_t entries = static_cast<acl_t>(acl.get());
    // The mask first: it bounds what every named entry grants.
    bool maskWrites = true;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(entries, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        acl_permset_t perms;
        if (::acl_get_tag_type(entry, &tag) == 0 && tag == ACL_MASK && ::acl_get_permset(entry, &perms) == 0)
            maskWrites = ::acl_get_perm(perms, ACL_WRITE) == 1;
    }
    if (!maskWrites)
        return std::string();
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(entries, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        acl_permset_t perms;
        if (::acl_get_tag_type(entry, &tag) != 0 || ::acl_get_permset(entry, &perms) != 0)
            return std::string("its ACL cannot be read: ") + std::strerror(errno);
        if ((tag != ACL_USER && tag != ACL_GROUP) || ::acl_get_perm(perms, ACL_WRITE) != 1)
            continue;
        std::unique_ptr<void, int (*)(void*)> qualifier(::acl_get_qualifier(entry), ::acl_free);
        if (!qualifier)
            return std::string("its ACL cannot be read: ") + std::strerror(errno);
        if (tag == ACL_USER) {
            const uid_t uid = *static_cast<const uid_t*>(qualifier.get());
            if (uid != groups.me() && uid != 0)
                return "its ACL lets user " + userName(uid) + " write";
        } else {
            const std::string& problem = groups.problemOf(*static_cast<const gid_t*>(qualifier.get()), true);
            if (!problem.empty())
                return problem;
        }
    }
    return std::string();
}

// Why a user other than this one can write into the folder `path`, which
// `st` describes, or empty: everybody may, a group that does not hold this
// user alone, or an entry of its ACL.
std::string otherWriters(const std::string& path, const struct stat& st, GroupVerdicts& groups)
{
    if (st.st_mode & S_IWOTH)
        return "everybody may write there";
    if (st.st_mode & S_IWGRP) {
        const std::string& group = groups.problemOf(st.st_gid);
        if (!group.empty())
            return group;
        // Group bits that let writes through may be an ACL's mask.
        return aclWriters(path, groups);
    }
    return std::string();
}

std::string writableByOthers(const std::string& what, const std::string& writers)
{
    return what + " can be written by other users (" + writers + ")";
}

// The names of `path` between its slashes, "." and empty ones dropped,
// ".." kept as it is written.
std::deque<std::string> namesOf(const std::string& path)
{
    std::deque<std::string> names;
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        std::string name = path.substr(pos, end - pos);
        pos = end + 1;
        if (!name.empty() && name != ".")
            names.push_back(std::move(name));
    }
    return names;
}

std::string joined(const std::string& folder, const std::string& name)
{
    return folder == "/" ? folder + name : folder + "/" + name;
}

// The most links one way may pass, as the kernel allows.
constexpr int kMostLinks = 40;

// The way to `folder` as it is looked up, link by link: every entry on it
// (a folder or a link) must belong to this user or to root, and every
// folder an entry is looked up in must be writable by nobody else (sticky
// ones aside), or another user could put a link or folder of their own in
// its place after the check. That includes the folders the links lead
// into, and the links found there. Without links on it, this is the way
// privateFolder() checks after resolving (`real`), and is not walked
// again.
std::string wayProblem(const std::string& folder, const std::string& real, uid_t me, GroupVerdicts& groups)
{
    std::string at = "/";
    if (folder[0] != '/') {
        char* current = ::getcwd(nullptr, 0);
        if (!current)
            return std::string("cannot tell the current folder: ") + std::strerror(errno);
        at = current;
        std::free(current);
    }
    std::deque<std::string> names = namesOf(folder);
    // Spelled as it resolves: no link on it, nor any "..".
    std::string spelled = at;
    for (const std::string& name : names)
        spelled = joined(spelled, name);
    if (names.empty() || spelled == real)
        return std::string();

    // `at` is always a folder reached without links, so its own way is
    // what it says.
    std::vector<std::string> judged;
    int links = 0;
    while (!names.empty()) {
        const std::string name = names.front();
        names.pop_front();
        struct stat st;
        if (std::find(judged.begin(), judged.end(), at) == judged.end()) {
            if (::lstat(at.c_str(), &st) != 0)
                return "cannot reach the folder " + at + " on the way to " + folder + ": " + std::strerror(errno);
            if (!(st.st_mode & S_ISVTX)) {
                const std::string writers = otherWriters(at, st, groups);
                if (!writers.empty())
                    return writableByOthers("the folder " + at + " on the way to " + folder, writers);
            }
            judged.push_back(at);
        }
        if (name == "..") {
            at = parentOf(at);
            continue;
        }
        const std::string entry = joined(at, name);
        if (::lstat(entry.c_str(), &st) != 0)
            return "cannot reach " + entry + " on the way to " + folder + ": " + std::strerror(errno);
        if (st.st_uid != 0 && st.st_uid != me)
            return (S_ISLNK(st.st_mode) ? "the link " : "the folder ") + entry + " on the way to " + folder +
                   " belongs to " + describeOwner(st.st_uid);
        if (S_ISDIR(st.st_mode)) {
            at = entry;
            continue;
        }
        if (!S_ISLNK(st.st_mode))
            return entry + " on the way to " + folder + " is not a folder";
        if (++links > kMostLinks)
            return "too many links on the way to " + folder;
        std::vector<char> target(std::size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t length = ::readlink(entry.c_str(), target.data(), target.size());
        if (length < 0 || std::size_t(length) >= target.size())
            return "cannot read the link " + entry + " on the way to " + folder;
        const std::string to(target.data(), std::size_t(length));
        std::deque<std::string> more = namesOf(to);
        names.insert(names.begin(), more.begin(), more.end());
        if (to[0] == '/')
            at = "/";
    }
    return std::string();
}

// The folders on the way to `folder` as it is spelled, each with the ones
// before it: "a/b/../c" gives "a", "a/b", "a/b/..", "a/b/../c".
std::vector<std::string> foldersOnTheWay(const std::string& folder)
{
    std::vector<std::string> way;
    std::string at = folder[0] == '/' ? "/" : "";
    for (const std::string& name : namesOf(folder)) {
        at = at.empty() ? name : joined(at, name);
        way.push_back(at);
    }
    return way;
}

// How many of the folders `way` (as foldersOnTheWay() gives them) are
// there, from the start: those before the first missing one.
std::size_t foldersThere(const std::vector<std::string>& way)
{
    std::size_t there = way.size();
    struct stat st;
    while (there > 0 && ::stat(way[there - 1].c_str(), &st) != 0)
        --there;
    return there;
}

// The folder the first `there` folders of `way` lead to: the last of them,
// the root, or the current folder.
std::string lastThere(const std::string& folder, const std::vector<std::string>& way, std::size_t there)
{
    if (there > 0)
        return way[there - 1];
    return folder[0] == '/' ? "/" : ".";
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

namespace {

// privateFolder(), or with `holdsNew` the check of a folder that is to take
// new folders of this user's: it may belong to root too, and be a sticky
// folder others may write (such as /tmp), where nobody can move or remove
// what we make and a name someone else took first is refused when what
// was made there is checked.
std::string judgedFolder(const std::string& folder, bool holdsNew, std::string* why)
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
    if (!resolved) {
        const int error = errno;
        // A folder not made yet: when the nearest folder on its way that is
        // there is not the user's own, that is why, and nothing may be made
        // in it (see makePrivateFolder).
        if (error == ENOENT) {
            const std::vector<std::string> way = foldersOnTheWay(folder);
            const std::size_t there = foldersThere(way);
            if (there < way.size()) {
                std::string problem;
                if (judgedFolder(lastThere(folder, way, there), true, &problem).empty())
                    return refuse(problem);
            }
        }
        return refuse("cannot reach the folder " + folder + ": " + std::strerror(error));
    }
    const std::string real = resolved;
    std::free(resolved);

    struct stat st;
    if (::lstat(real.c_str(), &st) != 0)
        return refuse("cannot reach the folder " + real + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return refuse(real + " is not a folder");
    if (st.st_uid != me && !(holdsNew && st.st_uid == 0))
        return refuse("the folder " + real + " belongs to " + describeOwner(st.st_uid));
    if (!(holdsNew && (st.st_mode & S_ISVTX))) {
        const std::string writers = otherWriters(real, st, groups);
        if (!writers.empty())
            return refuse(writableByOthers("the folder " + real, writers));
    }

    // Every folder on the way: another user who could rename an entry in
    // one of them could put a folder of their own in our folder's place.
    for (std::string above = parentOf(real);; above = parentOf(above)) {
        if (::lstat(above.c_str(), &st) != 0)
            return refuse("cannot reach the folder " + above + ": " + std::strerror(errno));
        if (st.st_uid != 0 && st.st_uid != me)
            return refuse("the folder " + above + " above " + real + " belongs to " + describeOwner(st.st_uid));
        if (!(st.st_mode & S_ISVTX)) {
            const std::string aboveWriters = otherWriters(above, st, groups);
            if (!aboveWriters.empty())
                return refuse(writableByOthers("the folder " + above + " above " + real, aboveWriters));
        }
        if (above == "/")
            break;
    }
    // And the way as it is spelled, where it differs from the resolved one
    // (links on it).
    const std::string way = wayProblem(folder, real, me, groups);
    if (!way.empty())
        return refuse(way);
    if (why)
        why->clear();
    return real;
}

} // namespace

std::string privateFolder(const std::string& folder, std::string* why)
{
    return judgedFolder(folder, false, why);
}

std::string makePrivateFolder(const std::string& folder, std::string* why)
{
    struct stat st;
    if (folder.empty() || ::stat(folder.c_str(), &st) == 0)
        return privateFolder(folder, why);
    // Nothing is made in a folder that is not the user's own: a run as root
    // with a user's HOME would leave root's folders in that user's home.
    const std::vector<std::string> way = foldersOnTheWay(folder);
    std::size_t there = foldersThere(way);
    std::string real = judgedFolder(lastThere(folder, way, there), true, why);
    for (; !real.empty() && there < way.size(); ++there) {
        const std::string& next = way[there];
        if (::mkdir(next.c_str(), 0700) != 0 && errno != EEXIST) {
            if (why)
                *why = "cannot make the folder " + next + ": " + std::strerror(errno);
            return std::string();
        }
        // What was made must be the user's own too: a default ACL of the
        // folder above, say, may give it to others.
        real = privateFolder(next, why);
    }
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

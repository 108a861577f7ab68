// Real local users and groups, made by the system's own tools (useradd,
// groupadd, gpasswd), for tests of whose a folder is: a user with the
// private group Debian and Ubuntu give everyone, a group shared with
// another user, another user's private group.
//
// They live in a user database of the test's own: usePrivateUserDatabase()
// gives the calling process (a forked child: see RunIsolated.h) a mount
// namespace of its own in which /etc is a copy. The users it adds there are
// real to that process and to every program it starts, and go with it; the
// machine's database, which other programs read meanwhile, is never
// touched. Needs root; tests that use it skip with the reason when it is
// missing.
#pragma once

#include "OtherUser.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <system_error>

namespace TestSupport {

// The exit code a forked part returns when it could not set up its users
// (the test then skips).
constexpr int kNoLocalUsers = 76;

struct LocalUser {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0; // its primary group: the private group of its name

    // Runs `part` as this user with its groups, under the mask `mask`; see
    // runAsUser().
    int run(mode_t mask, const std::function<int()>& part,
            std::chrono::milliseconds limit = std::chrono::seconds(60)) const
    {
        return runAsUser(uid, gid, name.c_str(), mask, part, limit);
    }
};

// In the calling process: /etc becomes a private copy made in the empty or
// missing folder `scratch`. Empty when done, else why not.
inline std::string usePrivateUserDatabase(const std::string& scratch)
{
    const std::string missing = otherUserUnavailable();
    if (!missing.empty())
        return missing;
    if (std::system("command -v useradd >/dev/null && command -v groupadd >/dev/null && "
                    "command -v gpasswd >/dev/null") != 0)
        return "useradd, groupadd or gpasswd (the passwd package) is not installed";
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("cannot make a private mount namespace: ") + std::strerror(errno);
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    const std::string copy = scratch + "/etc";
    if (std::system(("mkdir -p '" + copy + "' && cp -a /etc/. '" + copy + "'").c_str()) != 0)
        return "cannot copy /etc to " + copy;
    if (::mount(copy.c_str(), "/etc", nullptr, MS_BIND, nullptr) != 0)
        return std::string("cannot put the copy of /etc in place: ") + std::strerror(errno);
    return std::string();
}

// Makes the folder `path` of `owner` and `group` with mode `mode`, whatever
// the umask; false when it cannot be made so.
inline bool makeOwnedFolder(const std::string& path, uid_t owner, gid_t group, mode_t mode)
{
    return ::mkdir(path.c_str(), 0700) == 0 && ::chown(path.c_str(), owner, group) == 0 &&
           ::chmod(path.c_str(), mode) == 0;
}

// Calls `visit` with the path and status of every entry under `dir`,
// hidden ones too: a folder's entries in the order of their names, each
// folder's right after it, never following a symbolic link. An entry gone
// before it could be looked at is left out.
inline void walkTree(const std::string& dir, const std::function<void(const std::string&, const struct stat&)>& visit)
{
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.insert(e->d_name);
        ::closedir(d);
    }
    for (const std::string& name : names) {
        const std::string path = dir + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        visit(path, st);
        if (S_ISDIR(st.st_mode))
            walkTree(path, visit);
    }
}

// The entries under `dir`, one a line as "path owner mode size", in a fixed
// order, so that two looks at a folder compare equal exactly when nothing
// in it was made, removed, given away, opened up or written to.
inline std::string treeOf(const std::string& dir)
{
    std::string all;
    walkTree(dir, [&](const std::string& path, const struct stat& st) {
        all += path + " " + std::to_string(st.st_uid) + " " + std::to_string(st.st_mode) + " " +
               std::to_string(st.st_size) + "\n";
    });
    return all;
}

// The paths of the entries under `dir` that belong to the user `owner`, one
// a line, in the order of treeOf().
inline std::string entriesOwnedBy(const std::string& dir, uid_t owner)
{
    std::string found;
    walkTree(dir, [&](const std::string& path, const struct stat& st) {
        if (st.st_uid == owner)
            found += path + "\n";
    });
    return found;
}

// A folder of the test's own under /tmp that every user can reach (mode
// 0755, whatever the umask), removed with all in it when this goes: also
// when an assertion ends the test early. Forked parts that end with _exit
// leave it to the test's own process.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix)
    {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            m_why = std::string("cannot make a folder under /tmp: ") + std::strerror(errno);
            return;
        }
        m_path = pattern;
        if (::chmod(m_path.c_str(), 0755) != 0)
            m_why = "cannot open " + m_path + " to every user: " + std::strerror(errno);
    }
    ~ScratchFolder()
    {
        if (m_path.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool ready() const { return m_why.empty(); }
    const std::string& why() const { return m_why; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path, m_why;
};

// Runs one of the user tools quietly; empty when it succeeded.
inline std::string runUserTool(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0 ? std::string() : command + " failed";
}

// Adds the user `name` with a private group of the same name and no home
// folder, as a new account gets on Debian. Empty when done, else why not.
inline std::string addLocalUser(const std::string& name, LocalUser* user)
{
    const std::string why = runUserTool("useradd --user-group --no-create-home --no-log-init '" + name + "'");
    if (!why.empty())
        return why;
    const struct passwd* pw = ::getpwnam(name.c_str());
    if (!pw)
        return "the new user " + name + " is not in the database";
    user->name = name;
    user->uid = pw->pw_uid;
    user->gid = pw->pw_gid;
    return std::string();
}

// Adds the group `name` without members; its id in *gid.
inline std::string addLocalGroup(const std::string& name, gid_t* gid)
{
    const std::string why = runUserTool("groupadd '" + name + "'");
    if (!why.empty())
        return why;
    const struct group* gr = ::getgrnam(name.c_str());
    if (!gr)
        return "the new group " + name + " is not in the database";
    *gid = gr->gr_gid;
    return std::string();
}

// Lists the user `user` as a member of the group `group`.
inline std::string addToLocalGroup(const std::string& user, const std::string& group)
{
    return runUserTool("gpasswd --add '" + user + "' '" + group + "'");
}

// The first of `steps` (calls of the functions above, made in order) that
// says why it failed, or empty.
inline std::string firstProblem(std::initializer_list<std::string> steps)
{
    for (const std::string& why : steps)
        if (!why.empty())
            return why;
    return std::string();
}

// The cast these tests mostly need: the user and another user, each with a
// private group, and a group that lists both.
struct TwoUsers {
    LocalUser me, other;
    gid_t team = 0;

    // Adds them as <prefix>_me, <prefix>_other and <prefix>_team; empty
    // when done, else why not.
    std::string add(const std::string& prefix)
    {
        return firstProblem({
            addLocalUser(prefix + "_me", &me),
            addLocalUser(prefix + "_other", &other),
            addLocalGroup(prefix + "_team", &team),
            addToLocalGroup(prefix + "_me", prefix + "_team"),
            addToLocalGroup(prefix + "_other", prefix + "_team"),
        });
    }
};

// Runs `part` in a forked process (see RunIsolated.h) with a user database
// of its own, made in `scratch`, to which `makeUsers` adds users and groups
// (empty when it did, else why not). When the database or its users cannot
// be made, the process says why on standard error and ends with
// kNoLocalUsers without running `part`: see localUsersRefused().
inline IsolatedOutcome runWithLocalUsers(const std::string& scratch, const std::function<std::string()>& makeUsers,
                                         const std::function<int()>& part, std::chrono::milliseconds limit)
{
    return runIsolated(
        [&]() -> int {
            std::string why = usePrivateUserDatabase(scratch);
            if (why.empty())
                why = makeUsers();
            if (!why.empty()) {
                std::fprintf(stderr, "%s\n", why.c_str());
                return kNoLocalUsers;
            }
            return part();
        },
        limit);
}

// Whether a run of runWithLocalUsers() could make no users (the test then
// skips).
inline bool localUsersRefused(const IsolatedOutcome& outcome)
{
    return outcome.finished && outcome.exited && outcome.code == kNoLocalUsers;
}

// Ends a test whose isolated part ran with runWithLocalUsers(): skipped
// where no local users can be made here (the reason is in the lines above),
// else that part must have passed. A macro, as a skip returns from the test
// itself.
#define EXPECT_LOCAL_USERS_OUTCOME(outcome)                                                  \
    do {                                                                                     \
        if (TestSupport::localUsersRefused(outcome))                                         \
            GTEST_SKIP() << "no local users can be made here (see the lines above)";         \
        EXPECT_TRUE((outcome).ok()) << (outcome).describe();                                 \
    } while (0)

} // namespace TestSupport

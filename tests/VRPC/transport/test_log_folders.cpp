// The link's log files against another local user: a log folder someone
// else made first in a shared temporary folder, links planted at the log's
// name, files of that name that belong to someone else. And the one home
// folder every program of the product agrees on.

#include "TransportTestSupport.h"

#include "VRPC/Platform.h"
#include "VRPC/RpcUtils.h"
#include "VRPC/UserFolders.h"

#include "../../support/LocalUsers.h"
#include "../../support/SmallLoopDisk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Selvo::VRPC;
using namespace TransportTest;
using TestSupport::treeOf;

namespace {

// A temporary folder others may look into (as /tmp's own folders are), with
// a sticky folder in it that everybody may write, like /tmp itself.
struct SharedPlace {
    // The test's own folder, opened to 0755 in the constructor so that another user can reach the
    // shared folder and the victim file inside it.
    TempDir dir;
    // Made 0700 and then chmod to 01777, because mkdir's mode passes through the umask while chmod
    // sets the sticky, world-writable mode exactly.
    std::string shared = dir.file("shared");
    // A file no log line may ever reach: links are planted at log names pointing here, and the
    // tests then read it back as "precious".
    std::string victim = dir.file("victim.txt");
    SharedPlace()
    {
        ::chmod(dir.path().c_str(), 0755);
        ::mkdir(shared.c_str(), 0700);
        ::chmod(shared.c_str(), 01777);
        writeFile(victim, "precious\n", 0644);
    }
};

} // namespace

// Another user makes the log folder under XDG_STATE_HOME first, open to all, with 55 logs of their
// own; SetupLogFiles must turn logs off, name no file, add nothing there and prune none of their
// files, even after links sit at the names a pair would take.
TEST(LinkLogFolders, AFolderAnotherUserMadeFirstGetsNoLinesAndIsNotPruned)
{
    // An empty text means the test can act as another user; any reason skips the test rather than
    // failing it.
    const std::string missing = TestSupport::otherUserUnavailable();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    SharedPlace place;
    const std::string state = place.shared + "/state";
    const std::string logs = state + "/SELVO/Logs";
    // Another user makes the log folder first, open to everybody, and fills
    // it with numbered logs of their own.
    ASSERT_EQ(TestSupport::runAsNobody([&]() {
                  // CreatePath makes the whole chain as that user, so state and SELVO belong to
                  // them as well as Logs.
                  if (!CreatePath(logs) || ::chmod(logs.c_str(), 0777) != 0)
                      return 1;
                  // With Selvo_1 to Selvo_55 present, the next number a pair would take is 56,
                  // which is why linkLog and appLog below end in 56.
                  for (int n = 1; n <= 55; ++n)
                      writeFile(logs + "/Selvo_" + std::to_string(n) + ".log", "theirs\n", 0644);
                  return 0;
              }),
              0);
    // Their names now, compared at the end to show that nothing of ours was added and nothing of
    // theirs removed.
    const std::set<std::string> theirs = namesIn(logs);

    // The log folder then is state + /SELVO/Logs, the folder made above, as the expected message
    // names it.
    ScopedEnv stateHome("XDG_STATE_HOME", state);
    // Clears any pair an earlier test set up, so SetupLogFiles judges this XDG_STATE_HOME afresh.
    ResetLogFiles();
    testing::internal::CaptureStderr();
    SetupLogFiles();
    const std::string said = testing::internal::GetCapturedStderr();
    // The refusal names the folder and its owner; the owner is the one that runAsNobody's process
    // left on it.
    EXPECT_NE(said.find("Link logs are off: the folder " + logs + " belongs to user 65534"), std::string::npos)
        << said;
    // No file is named: the pair is empty, and no name of it is said.
    EXPECT_EQ(GetThunkLogPath(), "");
    EXPECT_EQ(GetSlaveLogPath(), "");
    EXPECT_EQ(said.find(".log"), std::string::npos) << said;
    // The names a pair would take there: the next number, and the one a
    // folder that could not be counted once had.
    const std::string linkLog = logs + "/SelvoRPC_56.log", appLog = logs + "/Selvo_56.log";
    const std::string minusLink = logs + "/SelvoRPC_-1.log", minusApp = logs + "/Selvo_-1.log";

    // With nothing planted, lines of the link leave nothing of ours there.
    for (int i = 0; i < 3; ++i) {
        // Lines written while logs are off must make no file at all in their folder, for errors
        // and debug lines alike.
        writeError("a line of the link\n");
        writeDebugLog("a debug line of the link\n");
    }
    EXPECT_EQ(namesIn(logs), theirs) << "nothing of ours in their folder";

    // Guessing the names, they plant links there.
    ASSERT_EQ(TestSupport::runAsNobody([&]() {
                  // Planted at both numbers, so whichever way a name would be picked, a line
                  // written there would land in the victim file.
                  for (const std::string& name : {linkLog, appLog, minusLink, minusApp})
                      if (::symlink(place.victim.c_str(), name.c_str()) != 0)
                          return 1;
                  return 0;
              }),
              0);
    writeError("a line of the link\n");
    writeDebugLog("a debug line of the link\n");

    // The victim's text is unchanged, so no line went through any planted link.
    EXPECT_EQ(readFile(place.victim), "precious\n");
    std::set<std::string> after = namesIn(logs);
    // The planted links are taken out of the comparison; what remains must be exactly their 55
    // files.
    for (const std::string& name : {linkLog, appLog, minusLink, minusApp})
        after.erase(name.substr(logs.size() + 1));
    EXPECT_EQ(after, theirs) << "nothing of theirs is pruned";
    // Leaves no pair set, so later tests in this process start without one.
    ResetLogFiles();
}

// privateFolderProblem gives an empty text for a folder that may take the user's logs and a reason
// otherwise; each case checks a fragment of that reason.
TEST(LinkLogFolders, OnlyTheUsersOwnFolders)
{
    const std::string missing = TestSupport::otherUserUnavailable();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    SharedPlace place;
    TempDir own;
    const std::string theirs = place.shared + "/theirs";
    // Made by the other user with mode 0755, so the current user can look in but the folder is not
    // theirs.
    ASSERT_EQ(TestSupport::runAsNobody([&]() { return ::mkdir(theirs.c_str(), 0755); }), 0);
    // mine is the current user's own folder, but it sits inside another user's folder, so the
    // reason must speak of a folder above it.
    ASSERT_EQ(::mkdir((theirs + "/mine").c_str(), 0700), 0);
    // Group-writable, and its group is another user's (nobody's) primary
    // group.
    ASSERT_EQ(::mkdir(own.file("group").c_str(), 0700), 0);
    // Owner stays ours, group becomes kNobodyGid and mode 0770, so only the group bits let someone
    // else write there.
    ASSERT_EQ(::chown(own.file("group").c_str(), ::geteuid(), TestSupport::kNobodyGid), 0);
    ASSERT_EQ(::chmod(own.file("group").c_str(), 0770), 0);
    ASSERT_EQ(::mkdir((place.shared + "/mine").c_str(), 0700), 0);
    ::mkdir(own.file("sub").c_str(), 0700);
    // alias is our link inside the sticky shared folder pointing at our own sub; the case expects
    // no problem, so a link of ours there leads to a folder that is judged as ours.
    ASSERT_EQ(::symlink(own.file("sub").c_str(), (place.shared + "/alias").c_str()), 0);

    struct Case {
        const char* what;
        std::string folder;
        const char* problem; // null: the folder may take the user's logs
    };
    // The last case names a path that does not exist, which must give "cannot reach" rather than
    // an empty text.
    const Case cases[] = {
        {"the user's private folder", own.path(), nullptr},
        {"reached through a link", place.shared + "/alias", nullptr},
        {"the user's folder in a sticky shared folder", place.shared + "/mine", nullptr},
        {"a shared folder everybody may write", place.shared, "can be written by other users"},
        {"a folder another user's group may write", own.file("group"), "can be written by other users"},
        {"another user's folder", theirs, "belongs to user 65534"},
        {"the user's folder inside another user's", theirs + "/mine", "above"},
        {"a file", place.victim, "is not a folder"},
        {"nothing", own.file("none"), "cannot reach"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string problem = privateFolderProblem(c.folder);
        if (c.problem) {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        } else {
            EXPECT_EQ(problem, "");
        }
    }
}

namespace {

// A folder or link with its owner, group and mode.
struct Entry {
    std::string path;
    uid_t owner;
    gid_t group;
    // Set with chmod after creation so the umask cannot narrow it; links keep whatever mode
    // symlink gives them.
    mode_t mode;
    std::string linkTo; // empty: a folder
};

// Makes `entries` in their order; false (and a failure) when one cannot be.
bool madeEntries(const std::vector<Entry>& entries)
{
    // Entries are made in vector order, so a folder must come before anything inside it.
    for (const Entry& e : entries) {
        const bool made = e.linkTo.empty() ? ::mkdir(e.path.c_str(), 0700) == 0
                                           : ::symlink(e.linkTo.c_str(), e.path.c_str()) == 0;
        // lchown changes the link itself rather than its target, so a link can belong to another
        // user while it points at one of ours.
        if (!made || ::lchown(e.path.c_str(), e.owner, e.group) != 0 ||
            (e.linkTo.empty() && ::chmod(e.path.c_str(), e.mode) != 0)) {
            // errno comes from the one call that failed, since the || stops at the first failure.
            ADD_FAILURE() << "cannot make " << e.path << ": " << std::strerror(errno);
            return false;
        }
    }
    return true;
}

// A folder's problem as privateFolderProblem() tells it, against what is
// expected: none, or a problem that holds `expected`.
void expectProblem(const std::string& folder, const std::optional<std::string>& expected)
{
    const std::string problem = privateFolderProblem(folder);
    // An expected text is matched as a substring, so a case gives only the part of the reason that
    // tells it apart.
    if (expected)
        EXPECT_NE(problem.find(*expected), std::string::npos) << problem;
    else
        EXPECT_EQ(problem, "");
}

} // namespace

// Folders as a user's own login makes them on Debian and Ubuntu: a private
// group of the user's name and umask 002, so mode 0775. Real users and
// groups, made with the system's tools in a user database of the test's
// own; the checks run as that user.
TEST(LinkLogFolders, AGroupThatHoldsOnlyTheUserKeepsItsFoldersTheUsersOwn)
{
    // Each folder row below stands for one way a group may or may not let someone else write,
    // judged as the user folders_me with umask 002.
    TempDir base;
    // 0755 so the users the checks run as can reach rows beneath it.
    ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
    const std::string rows = base.file("rows");
    TestSupport::TwoUsers users;
    const TestSupport::LocalUser& me = users.me;
    const TestSupport::LocalUser& other = users.other;
    const gid_t& team = users.team;
    // Filled in by addLocalGroup with the gids the two extra groups get.
    gid_t solo = 0, none = 0;
    const auto makeUsers = [&]() {
        // Each step returns a reason text; firstProblem makes them one outcome. folders_solo ends
        // up listing only folders_me, folders_none lists nobody, and folders_me is also listed in
        // folders_other's private group.
        return TestSupport::firstProblem({
            users.add("folders"),
            TestSupport::addLocalGroup("folders_solo", &solo),
            TestSupport::addToLocalGroup("folders_me", "folders_solo"),
            TestSupport::addLocalGroup("folders_none", &none),
            // The user is listed in the other user's private group.
            TestSupport::addToLocalGroup("folders_me", "folders_other"),
        });
    };
    // The body runs against a user database kept in base/users; its return value is part of the
    // outcome checked at the end.
    const TestSupport::IsolatedOutcome outcome = TestSupport::runWithLocalUsers(
        base.file("users"), makeUsers,
        [&]() -> int {
            // rows is root's 0755 folder; owner, group and mode are set exactly on each row, and
            // links record the targets they lead to.
            const std::vector<Entry> entries = {
                {rows, 0, 0, 0755, ""},
                {rows + "/private", me.uid, me.gid, 0775, ""},
                {rows + "/private/sub", me.uid, me.gid, 0775, ""},
                {rows + "/solo", me.uid, solo, 0775, ""},
                {rows + "/team", me.uid, team, 0775, ""},
                {rows + "/team/sub", me.uid, me.gid, 0700, ""},
                {rows + "/theirs", me.uid, other.gid, 0775, ""},
                {rows + "/none", me.uid, none, 0775, ""},
                {rows + "/world", me.uid, me.gid, 0777, ""},
                {rows + "/world/sub", me.uid, me.gid, 0700, ""},
                {rows + "/sticky", 0, 0, 01777, ""},
                {rows + "/sticky/mine", me.uid, me.gid, 0700, ""},
                {rows + "/sticky/mine-open", me.uid, me.gid, 01777, ""},
                {rows + "/sticky/their-link", other.uid, other.gid, 0777, rows + "/private"},
                {rows + "/sticky/my-link", me.uid, me.gid, 0777, rows + "/private"},
                {rows + "/open", 0, 0, 0777, ""},
                {rows + "/open/my-link", me.uid, me.gid, 0777, rows + "/private"},
                {rows + "/private/my-link", me.uid, me.gid, 0777, rows + "/solo"},
            };
            if (!madeEntries(entries))
                return 1;

            struct Case {
                const char* what;
                std::string folder;
                std::optional<std::string> problem; // none: the user's own
            };
            // team holds a second member, theirs is another user's primary group even though
            // folders_me is listed in it, and none has no member at all, so each is refused with
            // its own reason; solo and the private group hold folders_me alone and are accepted.
            const Case cases[] = {
                {"mode 0775 in the user's private group, and the way to it", rows + "/private/sub", std::nullopt},
                {"a group that lists the user alone", rows + "/solo", std::nullopt},
                {"a group with a second member", rows + "/team",
                 "can be written by other users (its group folders_team also holds user folders_other)"},
                {"a folder on the way in a group with a second member", rows + "/team/sub",
                 "above " + rows + "/team/sub can be written by other users (its group folders_team also holds user "
                 "folders_other)"},
                {"another user's primary group, the user listed in it", rows + "/theirs",
                 "(its group folders_other is the primary group of user folders_other)"},
                {"a group without users", rows + "/none", "(its group folders_none holds no user"},
                {"everybody may write, no sticky bit", rows + "/world", "(everybody may write there)"},
                {"on the way, everybody may write", rows + "/world/sub", "above"},
                {"the user's folder in a sticky folder everybody may write", rows + "/sticky/mine", std::nullopt},
                {"a sticky folder everybody may write, of root", rows + "/sticky", "belongs to user 0"},
                {"the user's sticky folder everybody may write", rows + "/sticky/mine-open",
                 "(everybody may write there)"},
                {"the user's link in a sticky folder", rows + "/sticky/my-link", std::nullopt},
                {"another user's link in a sticky folder", rows + "/sticky/their-link",
                 "the link " + rows + "/sticky/their-link on the way to"},
                {"the user's link in a folder everybody may write", rows + "/open/my-link",
                 "the folder " + rows + "/open on the way to " + rows + "/open/my-link can be written by other users"},
                {"the user's link in the user's folder", rows + "/private/my-link", std::nullopt},
            };
            // Returns 1 when any expectation in this process has failed, so a miss inside the
            // user's run also shows as that run's result.
            auto checkAll = [&]() {
                for (const Case& c : cases) {
                    SCOPED_TRACE(c.what);
                    expectProblem(c.folder, c.problem);
                }
                return ::testing::Test::HasFailure() ? 1 : 0;
            };
            // Judged as folders_me with umask 002, as a login with a private group of the user's
            // name would have.
            EXPECT_EQ(me.run(002, checkAll), 0);

            // When the members of a group cannot be told, a folder it may
            // write is not the user's own.
            for (const char* database : {"/etc/group", "/etc/passwd"}) {
                SCOPED_TRACE(database);
                // With one database unreadable (0600) the group's members cannot be listed, so the
                // 0775 private-group folder, accepted above, must now be refused; the mode goes
                // back to 0644 before the next database.
                if (::chmod(database, 0600) != 0)
                    return 1;
                EXPECT_EQ(me.run(002,
                                 [&]() {
                                     // The same folder that passed the first round, so the refusal
                                     // can come only from the unreadable database.
                                     const std::string problem = privateFolderProblem(rows + "/private/sub");
                                     EXPECT_NE(problem.find(rows + "/private/sub can be written by other users"),
                                               std::string::npos)
                                         << problem;
                                     return ::testing::Test::HasFailure() ? 1 : 0;
                                 }),
                          0);
                ::chmod(database, 0644);
            }
            // Any miss in the body becomes exit 1, which the outcome check reports.
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        std::chrono::seconds(60));
    EXPECT_LOCAL_USERS_OUTCOME(outcome);
}

namespace {

// The lines of `getent <database>`, each cut at ':'.
std::vector<std::vector<std::string>> databaseEntries(const std::string& database)
{
    // Each line of getent is split at every colon, empty fields kept, so fields stay in place: for
    // passwd [2] is the uid and [3] the primary gid; for group [2] is the gid and [3] the member
    // list.
    std::vector<std::vector<std::string>> entries;
    // getent runs through the shell; if popen fails the list stays empty.
    FILE* in = ::popen(("getent " + database).c_str(), "r");
    if (!in)
        return entries;
    char line[4096];
    while (std::fgets(line, sizeof line, in)) {
        std::string text(line);
        // The line end is stripped so that the last field, the group's member list, holds names
        // only.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (;;) {
            const std::size_t colon = text.find(':', from);
            // A line without a colon gives one field, the whole text; "a::b" gives "a", "" and
            // "b".
            fields.push_back(text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
            if (colon == std::string::npos)
                break;
            from = colon + 1;
        }
        entries.push_back(fields);
    }
    ::pclose(in);
    return entries;
}

// Whether the group `gid` holds the user `me` alone, worked out from the
// text the system's getent prints: its members are the users whose primary
// group it is and the names it lists.
struct Databases {
    // Both tables are read when a Databases is made, so it holds the memberships as getent showed
    // them at that moment.
    std::vector<std::vector<std::string>> passwd = databaseEntries("passwd");
    std::vector<std::vector<std::string>> group = databaseEntries("group");
};

// Collects every member's uid: users whose primary gid is gid, then each listed name looked up in
// passwd. Example: a gid that is only folders_u0's primary group and lists "folders_u0" gives two
// entries, both me, so true; a gid with no primary users and an empty list gives none, so false.
bool groupHoldsOnly(const Databases& db, gid_t gid, uid_t me)
{
    std::vector<uid_t> members;
    const auto& passwd = db.passwd;
    for (const auto& user : passwd)
        if (user.size() > 3 && std::stoul(user[3]) == gid)
            members.push_back(uid_t(std::stoul(user[2])));
    for (const auto& group : db.group) {
        if (group.size() < 4 || std::stoul(group[2]) != gid)
            continue;
        std::size_t from = 0;
        // Walks the comma list: "a,b" yields "a" and then "b" as from moves past each comma; an
        // empty list never enters the loop.
        while (from < group[3].size()) {
            std::size_t comma = group[3].find(',', from);
            if (comma == std::string::npos)
                comma = group[3].size();
            const std::string name = group[3].substr(from, comma - from);
            from = comma + 1;
            // Stays uid -1 when the name has no passwd line, so such a member never counts as me.
            uid_t uid = uid_t(-1);
            for (const auto& user : passwd)
                if (user.size() > 2 && user[0] == name)
                    uid = uid_t(std::stoul(user[2]));
            members.push_back(uid);
        }
    }
    // No members at all is not "the user alone", which matches the refusal of a group that holds
    // no user.
    return !members.empty() && std::all_of(members.begin(), members.end(), [me](uid_t u) { return u == me; });
}

} // namespace

// Many generated memberships: users' primary groups and the groups' member
// lists drawn at random, set with usermod and gpasswd. A folder of the
// user's that its group may write is the user's own exactly when getent
// shows that group holding the user alone.
TEST(LinkLogFolders, GeneratedGroupMembershipsAgreeWithWhatGetentShows)
{
    TempDir base;
    ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
    // users[0] is the one whose folders are judged; the other three make groups shared or foreign.
    const std::vector<std::string> users = {"folders_u0", "folders_u1", "folders_u2", "folders_u3"};
    const std::vector<std::string> groups = {"folders_g0", "folders_g1", "folders_g2", "folders_g3", "folders_g4",
                                             "folders_g5"};
    // Adds four users and six groups; the first reason returned ends the setup.
    const auto makeUsers = [&]() {
        for (const std::string& name : users) {
            TestSupport::LocalUser user;
            const std::string why = TestSupport::addLocalUser(name, &user);
            if (!why.empty())
                return why;
        }
        for (const std::string& name : groups) {
            gid_t gid = 0;
            const std::string why = TestSupport::addLocalGroup(name, &gid);
            if (!why.empty())
                return why;
        }
        return std::string();
    };
    const TestSupport::IsolatedOutcome outcome = TestSupport::runWithLocalUsers(
        base.file("users"), makeUsers,
        [&]() -> int {
            const struct passwd* pw = ::getpwnam(users[0].c_str());
            if (!pw)
                return 1;
            const uid_t me = pw->pw_uid;
            // A fixed seed, so each run draws the same memberships and a failing draw can be run
            // again.
            std::mt19937 random(20261213);
            int accepted = 0, refused = 0;
            for (int round = 0; round < 4; ++round) {
                SCOPED_TRACE("round " + std::to_string(round));
                // Each user's primary group: one of the groups or the user's
                // own private group.
                for (const std::string& user : users) {
                    // groups.size() is 6, so pick falls in 0 to 11: 0 to 5 name one of the six
                    // groups and 6 to 11 give the user's own private group, about half each.
                    const std::size_t pick = random() % (2 * groups.size());
                    const std::string group = pick < groups.size() ? groups[pick] : user;
                    EXPECT_EQ(TestSupport::runUserTool("usermod -g '" + group + "' '" + user + "'"), "");
                }
                // Each group's listed members: none, the user, or others.
                for (const std::string& group : groups) {
                    std::string list;
                    // users[0] is listed one time in two and each other user one time in five, so
                    // groups come out empty, holding the user alone, or shared.
                    for (const std::string& user : users)
                        if (random() % (user == users[0] ? 2 : 5) == 0)
                            list += (list.empty() ? "" : ",") + user;
                    // gpasswd -M '' empties the list, so a group may also end the round with no
                    // listed member.
                    EXPECT_EQ(TestSupport::runUserTool(list.empty() ? "gpasswd -M '' '" + group + "'"
                                                                    : "gpasswd -M '" + list + "' '" + group + "'"),
                              "");
                }
                // The six groups and each user's private group are all judged, whether or not
                // anyone still has them as primary group.
                std::vector<std::string> all = groups;
                all.insert(all.end(), users.begin(), users.end());
                // Read after every change of this round, so the verdict comes from what getent
                // shows now, apart from privateFolderProblem's own lookups.
                const Databases shown;
                for (const std::string& group : all) {
                    SCOPED_TRACE(group);
                    const struct group* gr = ::getgrnam(group.c_str());
                    if (!gr) {
                        ADD_FAILURE() << "no group " << group;
                        continue;
                    }
                    const gid_t gid = gr->gr_gid;
                    // A new folder per round and group, owned by me with that group and mode 0775,
                    // so its group bits are the only way someone else could write.
                    const std::string folder = base.file("r" + std::to_string(round) + "-" + group);
                    if (::mkdir(folder.c_str(), 0700) != 0 || ::chown(folder.c_str(), me, gid) != 0 ||
                        ::chmod(folder.c_str(), 0775) != 0)
                        return 1;
                    const bool expected = groupHoldsOnly(shown, gid, me);
                    (expected ? accepted : refused)++;
                    // Judged as me with umask 002: 0 when privateFolderProblem finds nothing,
                    // compared with the verdict worked out from getent.
                    EXPECT_EQ(TestSupport::runAsUser(me, pw->pw_gid, nullptr, 002,
                                                     [&]() { return privateFolderProblem(folder).empty() ? 0 : 1; }),
                              expected ? 0 : 1);
                }
            }
            // The draw gives both verdicts plenty of times.
            EXPECT_GE(accepted, 5);
            // Each round judges ten groups, so four rounds give 40 verdicts to reach these counts.
            EXPECT_GE(refused, 5);
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        std::chrono::seconds(120));
    EXPECT_LOCAL_USERS_OUTCOME(outcome);
}

namespace {

// Where the folders of an ACL test are: the test's own folder, or a file
// system of their own.
struct AclPlace {
    const char* name;
    // Empty for the test's own folder; otherwise the file system mounted on rows for the run.
    std::optional<TestSupport::SmallFileSystem> fs;
    bool acls; // false: mounted without ACLs
};

// Lets gtest print a parameter by its name instead of its raw bytes.
void PrintTo(const AclPlace& place, std::ostream* os) { *os << place.name; }

// Each parameter gives one place where the same rows are built and judged.
class AclFolders : public ::testing::TestWithParam<AclPlace> {};

} // namespace

// Folders whose POSIX access ACL names other users and groups, judged as a
// real user with the private group of their name: a named entry lets
// another user write just as the mode's bits would, and then the group
// bits of the mode show only the ACL's mask. So do the folders above. On
// every file system with ACLs alike; where a file system has none, the
// mode alone judges, as for a folder without named entries.
TEST_P(AclFolders, AFolderWhoseAclLetsAnotherUserWriteIsNotTheUsersOwn)
{
    // Runs the ACL cases where the place takes ACLs and the mode-only cases where it does not,
    // each on a folder and on a sub folder beneath it.
    const AclPlace& place = GetParam();
    // setfacl is needed both to set the entries and to show that a noacl mount refuses them.
    if (!TestSupport::toolInstalled("setfacl"))
        GTEST_SKIP() << "setfacl (the acl package) is not installed";
    if (place.fs) {
        // A non-empty text says why that file system cannot be made here, and the test skips.
        const std::string missing = TestSupport::cannotMake(*place.fs);
        if (!missing.empty())
            GTEST_SKIP() << missing;
    }
    TempDir base;
    ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
    const std::string rows = base.file("rows");
    TestSupport::TwoUsers users;
    const TestSupport::IsolatedOutcome outcome = TestSupport::runWithLocalUsers(
        base.file("users"), [&]() { return users.add("acl"); },
        [&]() -> int {
            const TestSupport::LocalUser& me = users.me;
            // The mount is made inside the isolated run on rows; a refused mount returns
            // kNoPrivateMount, which mountRefused turns into a skip below.
            if (place.fs) {
                if (::mkdir(rows.c_str(), 0755) != 0)
                    return 1;
                const std::string why = TestSupport::mountSmallFileSystem(rows, *place.fs, base.file("image"));
                if (!why.empty()) {
                    std::fprintf(stderr, "%s\n", why.c_str());
                    return TestSupport::kNoPrivateMount;
                }
            } else if (!madeEntries({{rows, 0, 0, 0755, ""}})) {
                return 1;
            }
            struct Case {
                const char* what;
                const char* acl; // setfacl's modification (none: the mode alone), on a folder of the user's
                mode_t mode;
                std::optional<std::string> problem; // none: the user's own
            };
            // Named users and groups other than the user's own are refused whatever the mode. A
            // mask without write, a named entry without write, and a default ACL (which only
            // shapes what is made later) leave the folder the user's own.
            const Case withAcls[] = {
                {"a named user with write", "u:acl_other:rwx", 0755, "(its ACL lets user acl_other write)"},
                {"a named user without an entry in the database", "u:54321:rwx", 0755,
                 "(its ACL lets user 54321 write)"},
                {"another user's private group with write", "g:acl_other:rwx", 0755,
                 "(the group acl_other its ACL lets write is the primary group of user acl_other)"},
                {"a group shared with another user, with write", "g:acl_team:rwx", 0755,
                 "(the group acl_team its ACL lets write also holds user acl_other)"},
                {"a named user without write", "u:acl_other:rx", 0755, std::nullopt},
                {"the user's own private group with write", "g:acl_me:rwx", 0755, std::nullopt},
                {"the user named", "u:acl_me:rwx", 0755, std::nullopt},
                {"a mask without write over a named user's write", "u:acl_other:rwx,m::rx", 0755, std::nullopt},
                {"a default ACL only, for what is made later", "d:u:acl_other:rwx", 0755, std::nullopt},
                {"no named entries, mode 0775 in the user's private group", nullptr, 0775, std::nullopt},
            };
            // Without ACLs only the mode can judge, so two cases: 0775 in the private group
            // accepted and 0777 refused.
            const Case withoutAcls[] = {
                {"mode 0775 in the user's private group", nullptr, 0775, std::nullopt},
                {"mode 0777", nullptr, 0777, "(everybody may write there)"},
            };
            // Both loops below index the chosen table and the folders with the same i, so folder i
            // always matches case i.
            const Case* const cases = place.acls ? withAcls : withoutAcls;
            const std::size_t count = place.acls ? std::size(withAcls) : std::size(withoutAcls);
            std::vector<Entry> entries;
            for (std::size_t i = 0; i < count; ++i) {
                const std::string folder = rows + "/" + std::to_string(i);
                // Each case gets folder i with its mode and a sub folder at 0700 inside, so the
                // same reason can be checked from below.
                entries.push_back({folder, me.uid, me.gid, cases[i].mode, ""});
                entries.push_back({folder + "/sub", me.uid, me.gid, 0700, ""});
            }
            if (!madeEntries(entries))
                return 1;
            for (std::size_t i = 0; i < count; ++i) {
                if (!cases[i].acl)
                    continue;
                const std::string folder = rows + "/" + std::to_string(i);
                // Applied after madeEntries' chmod, since a chmod on a folder with an ACL would
                // change the mask the ACL holds.
                if (std::system(("setfacl -m '" + std::string(cases[i].acl) + "' '" + folder + "'").c_str()) != 0) {
                    ADD_FAILURE() << "setfacl " << cases[i].acl << " failed on " << folder;
                    return 1;
                }
            }
            if (!place.acls) {
                // On the noacl mount setfacl must fail, which shows the mode-only cases really ran
                // without ACLs; its error text is dropped.
                EXPECT_NE(std::system(("setfacl -m u:acl_other:rwx '" + rows + "/0' 2>/dev/null").c_str()), 0)
                    << "the file system takes ACLs";
            }
            // 002 and 022 must give the same verdicts, since only existing folders are judged.
            for (const mode_t mask : {mode_t(002), mode_t(022)}) {
                SCOPED_TRACE("umask " + std::to_string(mask));
                EXPECT_EQ(me.run(mask,
                                 [&]() {
                                     for (std::size_t i = 0; i < count; ++i) {
                                         SCOPED_TRACE(cases[i].what);
                                         const std::string folder = rows + "/" + std::to_string(i);
                                         expectProblem(folder, cases[i].problem);
                                         // The same on a folder above.
                                         const std::optional<std::string> above =
                                             cases[i].problem
                                                 ? std::optional<std::string>("the folder " + folder + " above " +
                                                                              folder + "/sub can be written by other "
                                                                                       "users " + *cases[i].problem)
                                                 : std::nullopt;
                                         // A refusal of the folder must come back on its sub
                                         // folder wrapped as "the folder X above X/sub can be
                                         // written by other users" plus the same reason.
                                         expectProblem(folder + "/sub", above);
                                     }
                                     return ::testing::Test::HasFailure() ? 1 : 0;
                                 }),
                          0);
            }
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        std::chrono::seconds(60));
    // Refused user setup or mount skips; any other outcome must be ok.
    if (TestSupport::localUsersRefused(outcome))
        GTEST_SKIP() << "no local users can be made here (see the lines above)";
    if (TestSupport::mountRefused(outcome))
        GTEST_SKIP() << "the file system cannot be mounted here (see the line above)";
    EXPECT_TRUE(outcome.ok()) << outcome.describe();
}

// Each place runs the same cases; btrfs_noacl mounts btrfs with the noacl option and acls false,
// so it takes the mode-only table. The last lambda names each instance after place.name.
INSTANTIATE_TEST_SUITE_P(
    FileSystems, AclFolders,
    ::testing::Values(AclPlace{"here", std::nullopt, true},
                      AclPlace{"tmpfs", TestSupport::SmallFileSystem{"tmpfs", 16384, 0}, true},
                      AclPlace{"ext4", TestSupport::SmallFileSystem{"ext4", 16384, 0}, true},
                      AclPlace{"xfs", TestSupport::SmallFileSystem{"xfs", 307200, 0}, true},
                      AclPlace{"btrfs", TestSupport::SmallFileSystem{"btrfs", 32768, 0}, true},
                      AclPlace{"btrfs_noacl", TestSupport::SmallFileSystem{"btrfs", 32768, 0, false, "noacl"}, false}),
    [](const ::testing::TestParamInfo<AclPlace>& info) { return std::string(info.param.name); });

// Links on the way to a folder that lead through a folder everybody may
// write: another user could swap the link found there after the check,
// whether the way names that folder or only reaches it through a link, a
// relative one, or a link found inside a link's target. Judged as a real
// user.
TEST(LinkLogFolders, EveryFolderALinkLeadsThroughIsJudged)
{
    TempDir base;
    // 0755 so the user the checks run as can reach rows.
    ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
    const std::string rows = base.file("rows");
    TestSupport::TwoUsers users;
    const TestSupport::IsolatedOutcome outcome = TestSupport::runWithLocalUsers(
        base.file("users"), [&]() { return users.add("ways"); },
        [&]() -> int {
            const TestSupport::LocalUser& me = users.me;
            // shared is root's folder mode 0777 without the sticky bit, the folder every refused
            // case below must lead through.
            const std::string home = rows + "/home", shared = rows + "/shared";
            // Traced: home/x/l1/l2 goes to shared then l2 to home/mine; relative, seen from
            // home/x, is rows/shared/l2; l4 reaches shared only inside hop's target; chain goes to
            // fine, then ../mine, never leaving the user's folders; l5 goes through home/acl to
            // l6.
            const std::vector<Entry> entries = {
                {rows, 0, 0, 0755, ""},
                {home, me.uid, me.gid, 0755, ""},
                {home + "/x", me.uid, me.gid, 0700, ""},
                {home + "/mine", me.uid, me.gid, 0700, ""},
                {shared, 0, 0, 0777, ""},
                {rows + "/sticky", 0, 0, 01777, ""},
                {home + "/x/l1", me.uid, me.gid, 0777, shared},
                {shared + "/l2", me.uid, me.gid, 0777, home + "/mine"},
                {home + "/x/relative", me.uid, me.gid, 0777, "../../shared/l2"},
                {rows + "/sticky/l3", me.uid, me.gid, 0777, shared + "/l2"},
                {home + "/hop", me.uid, me.gid, 0777, shared},
                {home + "/x/l4", me.uid, me.gid, 0777, home + "/hop/l2"},
                {home + "/x/fine", me.uid, me.gid, 0777, "../mine"},
                {home + "/x/chain", me.uid, me.gid, 0777, "fine"},
                {home + "/acl", me.uid, me.gid, 0755, ""},
                {home + "/acl/l6", me.uid, me.gid, 0777, home + "/mine"},
                {home + "/x/l5", me.uid, me.gid, 0777, home + "/acl/l6"},
            };
            if (!madeEntries(entries))
                return 1;
            // A folder a link leads through whose ACL lets another user
            // write, where ACLs can be set.
            const bool acls = std::system(("setfacl -m u:ways_other:rwx '" + home + "/acl' 2>/dev/null").c_str()) == 0;
            // The reason each shared case must give, naming shared and the path that was asked
            // for.
            const auto through = [&](const std::string& folder) {
                return "the folder " + shared + " on the way to " + folder +
                       " can be written by other users (everybody may write there)";
            };
            struct Case {
                const char* what;
                std::string folder;
                std::optional<std::string> problem; // none: the user's own
            };
            // Shared's own link l2 named directly must be refused too, not only when reached
            // through l1.
            const Case cases[] = {
                {"a link into a shared folder, and a link there", home + "/x/l1/l2", through(home + "/x/l1/l2")},
                {"the shared folder's link named", shared + "/l2", through(shared + "/l2")},
                {"a relative link through the shared folder", home + "/x/relative", through(home + "/x/relative")},
                {"a link in a sticky folder through the shared folder", rows + "/sticky/l3",
                 through(rows + "/sticky/l3")},
                {"a link within a link's target", home + "/x/l4", through(home + "/x/l4")},
                {"links within the user's own folders", home + "/x/chain", std::nullopt},
                {"the folder itself", home + "/mine", std::nullopt},
            };
            // Judged as the user with umask 022.
            EXPECT_EQ(me.run(022,
                             [&]() {
                                 for (const Case& c : cases) {
                                     SCOPED_TRACE(c.what);
                                     expectProblem(c.folder, c.problem);
                                 }
                                 // acls holds whether setfacl took an entry on home/acl, so the l5
                                 // case runs only where that folder's ACL really lets ways_other
                                 // write.
                                 if (acls)
                                     expectProblem(home + "/x/l5", "the folder " + home + "/acl on the way to " + home +
                                                                       "/x/l5 can be written by other users (its ACL "
                                                                       "lets user ways_other write)");
                                 return ::testing::Test::HasFailure() ? 1 : 0;
                             }),
                      0);
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        std::chrono::seconds(60));
    EXPECT_LOCAL_USERS_OUTCOME(outcome);
}


// Missing folders of the user's logs and settings are made only where the
// user's own folders are: root with a user's HOME makes nothing in that
// home (which would leave folders of root's there that the user can never
// use), nor does a user in a folder others may write. Where they may be
// made, each is the user's own, mode 0700, whatever the umask.
TEST(LinkLogFolders, MissingFoldersAreMadeOnlyWhereTheUsersOwnAre)
{
    TempDir base;
    // 0755 so the user the runs switch to can reach rows.
    ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
    const std::string rows = base.file("rows");
    TestSupport::TwoUsers users;
    const TestSupport::IsolatedOutcome outcome = TestSupport::runWithLocalUsers(
        base.file("users"), [&]() { return users.add("making"); },
        [&]() -> int {
            const TestSupport::LocalUser& me = users.me;
            const TestSupport::LocalUser& other = users.other;
            // logs is a suffix; appended to home it gives the same log folder that GetLogPath
            // builds from HOME in the UserHome test below.
            const std::string home = rows + "/home", logs = "/.local/state/SELVO/Logs";
            // home/.local exists and is the user's, while state, SELVO and Logs do not;
            // sticky/taken is the other user's link to rows/nowhere, which does not exist.
            const std::vector<Entry> entries = {
                {rows, 0, 0, 0755, ""},
                {home, me.uid, me.gid, 0755, ""},
                {home + "/.local", me.uid, me.gid, 0755, ""},
                {rows + "/open", 0, 0, 0777, ""},
                {rows + "/team", me.uid, users.team, 0775, ""},
                {rows + "/sticky", 0, 0, 01777, ""},
                {rows + "/sticky/taken", other.uid, other.gid, 0777, rows + "/nowhere"},
            };
            if (!madeEntries(entries))
                return 1;
            // The home's tree before root's attempts, compared after them to show nothing was
            // made.
            const std::string homeTree = treeOf(home);

            // Root with the user's HOME: nothing made, through either maker.
            std::string why;
            // Runs before any switch to the user: nothing is made, and the reason names
            // home/.local, the nearest existing folder on the way, because it belongs to the user
            // and not to the one running.
            EXPECT_EQ(makePrivateFolder(home + logs, &why), "");
            const std::string theirs = "the folder " + home + "/.local belongs to user " + std::to_string(me.uid);
            EXPECT_EQ(why, theirs);
            EXPECT_EQ(privateFolderProblem(home + logs), theirs);
            // For .config/SELVO the nearest existing folder is home itself, so that is the folder
            // named.
            EXPECT_EQ(makePrivateFolder(home + "/.config/SELVO", &why), "");
            EXPECT_EQ(why, "the folder " + home + " belongs to user " + std::to_string(me.uid));
            ResetLogFiles();
            testing::internal::CaptureStderr();
            // SetupLogFilesIn must refuse with the same reason on stderr and make nothing either.
            SetupLogFilesIn(home + logs);
            const std::string said = testing::internal::GetCapturedStderr();
            ResetLogFiles();
            EXPECT_NE(said.find(theirs), std::string::npos) << said;
            EXPECT_EQ(treeOf(home), homeTree) << "root made something in the user's home";

            struct Case {
                const char* what;
                std::string folder;
                std::optional<std::string> problem; // none: made
                std::string there; // the nearest folder there before, whose entries stay when refused
            };
            // In sticky/mine the user makes their own folder inside root's sticky folder, which is
            // accepted; sticky/taken is refused because the name is taken by another user's link
            // that leads nowhere.
            const Case cases[] = {
                {"the user's own home", home + logs, std::nullopt, home + "/.local"},
                {"in a folder everybody may write", rows + "/open/state/Logs",
                 "the folder " + rows + "/open can be written by other users (everybody may write there)",
                 rows + "/open"},
                {"in a folder of a group shared with another user", rows + "/team/state/Logs",
                 "(its group making_team also holds user making_other)", rows + "/team"},
                {"in a sticky folder, as in /tmp", rows + "/sticky/mine/Logs", std::nullopt, rows + "/sticky"},
                {"a dangling link another user left at the name in a sticky folder", rows + "/sticky/taken/Logs",
                 "cannot reach the folder " + rows + "/sticky/taken", rows + "/sticky"},
            };
            // Both umasks, since made folders must come out 0700 either way.
            for (const mode_t mask : {mode_t(002), mode_t(022)}) {
                SCOPED_TRACE("umask " + std::to_string(mask));
                for (const Case& c : cases) {
                    SCOPED_TRACE(c.what);
                    // The nearest existing folder's tree before, so a refusal can be shown to have
                    // made nothing.
                    const std::string before = treeOf(c.there);
                    EXPECT_EQ(me.run(mask,
                                     [&]() {
                                         std::string problem;
                                         // Gives the made path, or empty with the reason put in
                                         // problem.
                                         const std::string made = makePrivateFolder(c.folder, &problem);
                                         if (c.problem) {
                                             EXPECT_EQ(made, "");
                                             EXPECT_NE(problem.find(*c.problem), std::string::npos) << problem;
                                         } else {
                                             EXPECT_EQ(made, c.folder) << problem;
                                         }
                                         return ::testing::Test::HasFailure() ? 1 : 0;
                                     }),
                              0);
                    // A refusal must leave the nearest existing folder exactly as it was.
                    if (c.problem) {
                        EXPECT_EQ(treeOf(c.there), before);
                        continue;
                    }
                    // Each folder made is the user's, mode 0700; then they go.
                    for (std::string folder = c.folder; folder != c.there; folder = folderOfPath(folder)) {
                        struct stat st {};
                        EXPECT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
                        EXPECT_EQ(st.st_uid, me.uid) << folder;
                        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
                        EXPECT_EQ(::rmdir(folder.c_str()), 0) << folder;
                    }
                }
            }
            // rows/nowhere must still be absent, so nothing was made by following the other user's
            // link.
            EXPECT_FALSE(::access((rows + "/nowhere").c_str(), F_OK) == 0) << "made through their link";
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        std::chrono::seconds(60));
    EXPECT_LOCAL_USERS_OUTCOME(outcome);
}

TEST(LinkLogFolders, OnlyTheUsersOwnRegularFileTakesLines)
{
    const std::string missing = TestSupport::otherUserUnavailable();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    SharedPlace place;
    TempDir own;
    // An existing file of the user's with text, which opening must keep and append to.
    writeFile(own.file("mine.log"), "earlier\n");
    // Made 0644 and then given to kNobodyUid, so its only flaw is its owner.
    writeFile(own.file("theirs.log"), "their own\n", 0644);
    ASSERT_EQ(::chown(own.file("theirs.log").c_str(), TestSupport::kNobodyUid, TestSupport::kNobodyGid), 0);
    // A symbolic link at the log's name leading to the victim.
    ASSERT_EQ(::symlink(place.victim.c_str(), own.file("link.log").c_str()), 0);
    // A hard link gives the victim a second name, so its refusal must come from its link count,
    // not from how it was reached.
    ASSERT_EQ(::link(place.victim.c_str(), own.file("hard.log").c_str()), 0);
    // A FIFO and a folder sit at log names; each must be refused before any line is written.
    ASSERT_EQ(::mkfifo(own.file("fifo.log").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(own.file("folder.log").c_str(), 0700), 0);

    struct Case {
        const char* name;
        const char* problem; // null: opened
        std::string before;  // the file's text before (and, when refused, after)
    };
    // new.log does not exist yet, so opening must make it and it then holds just the line.
    const Case cases[] = {
        {"new.log", nullptr, ""},
        {"mine.log", nullptr, "earlier\n"},
        {"theirs.log", "belongs to user 65534", "their own\n"},
        {"link.log", "is a symbolic link", "precious\n"},
        {"hard.log", "more than one name", "precious\n"},
        {"fifo.log", "not a regular file", ""},
        {"folder.log", "cannot open", ""},
    };
    // The whole check, and the file checks alone in a folder checked once
    // (as every log line after the first does): each refuses the same.
    const std::string real = privateFolder(own.path());
    // The checked folder path that openOwnLogFileIn takes below.
    ASSERT_NE(real, "");
    // false runs openOwnLogFile on the full path, folder check included; true runs
    // openOwnLogFileIn on the folder privateFolder already passed, checking the file alone.
    for (const bool folderCheckedBefore : {false, true}) {
        SCOPED_TRACE(folderCheckedBefore ? "folder checked before" : "whole check");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::string why;
            const int fd =
                folderCheckedBefore ? openOwnLogFileIn(real, c.name, &why) : openOwnLogFile(own.file(c.name), &why);
            if (!c.problem) {
                ASSERT_GE(fd, 0) << why;
                ASSERT_EQ(::write(fd, "line\n", 5), 5);
                struct stat st;
                ASSERT_EQ(::fstat(fd, &st), 0);
                // Every accepted file is mode 0600, the new one as well as the one that already
                // held text.
                EXPECT_EQ(st.st_mode & 07777, 0600u);
                ::close(fd);
                // Appended: the earlier text stays ahead of the new line.
                EXPECT_EQ(readFile(own.file(c.name)), c.before + "line\n");
                ::unlink(own.file(c.name).c_str());
                // Put back as it was so the second pass sees the same files; new.log is only
                // removed.
                if (!c.before.empty())
                    writeFile(own.file(c.name), c.before);
                continue;
            }
            EXPECT_LT(fd, 0);
            if (fd >= 0)
                ::close(fd);
            EXPECT_NE(why.find(c.problem), std::string::npos) << why;
        }
    }
    // Neither the victim, reached by the symbolic and the hard link, nor the other user's file was
    // changed.
    EXPECT_EQ(readFile(place.victim), "precious\n");
    EXPECT_EQ(readFile(own.file("theirs.log")), "their own\n");
}

TEST(UserHome, HomeThenThePasswordEntryThenTheTemporaryFolder)
{
    // The password entry's home, the fallback the cases below expect.
    struct passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    const std::string entry = pw->pw_dir;
    struct Case {
        std::optional<std::string> home;
        std::string expected;
    };
    // A trailing slash is dropped; unset, empty or relative HOME all fall back to the password
    // entry.
    const Case cases[] = {
        {std::string("/home/u"), "/home/u"},
        {std::string("/home/u/"), "/home/u"},
        {std::nullopt, entry},
        {std::string(""), entry},
        {std::string("relative/home"), entry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home.value_or("(unset)"));
        ScopedEnv home("HOME", c.home);
        // XDG_STATE_HOME is unset so that GetLogPath is built from the home.
        ScopedEnv state("XDG_STATE_HOME", std::nullopt);
        EXPECT_EQ(userHomeFolder(), c.expected);
        EXPECT_EQ(GetLogPath(), c.expected + "/.local/state/SELVO/Logs");
    }

    // A user without a password entry and without HOME: the temporary
    // folder, where the log folder must then pass the ownership checks.
    const std::string missing = TestSupport::otherUserUnavailable();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    TempDir tmp;
    // A separate process because setuid cannot be undone; setgid comes first, as after the uid
    // drop the gid could no longer be changed.
    const auto outcome = TestSupport::runIsolated(
        [&]() {
            ::unsetenv("HOME");
            ::setenv("TMPDIR", tmp.path().c_str(), 1);
            // 98 marks that the process could not become uid and gid 54321.
            if (::setgid(54321) != 0 || ::setuid(54321) != 0)
                return 98;
            // 97 marks that 54321 has a password entry, which the check below turns into a skip.
            if (::getpwuid(54321) != nullptr)
                return 97;
            return userHomeFolder() == tmp.path() ? 0 : 1;
        },
        std::chrono::seconds(20));
    // Only a finished, normally exited run with code 97 skips; anything else must be ok.
    if (outcome.finished && outcome.exited && outcome.code == 97)
        GTEST_SKIP() << "uid 54321 has a password entry here";
    EXPECT_TRUE(outcome.ok()) << outcome.describe();
}

TEST(WriteAll, EveryByteOrTheReasonWhyNot)
{
    TempDir dir;
    // A patterned buffer, so any byte lost, repeated or moved shows when the file is read back.
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    const int fd = ::open(dir.file("all").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(writeAllTo(fd, bytes.data(), bytes.size()));
    ::close(fd);
    EXPECT_EQ(readFile(dir.file("all")), bytes);

    // A device that is always full: the write's own reason comes back.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full here";
    // errno is cleared first, so ENOSPC afterwards must have come from the writes to /dev/full.
    errno = 0;
    EXPECT_FALSE(writeAllTo(full, bytes.data(), bytes.size()));
    EXPECT_EQ(errno, ENOSPC);
    ::close(full);
}

TEST(PathParts, FolderAndNameOfAPath)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* leaf;
    };
    // A name with no slash has folder "."; a name at the root has folder "/"; a trailing slash
    // gives an empty name and the path without it as folder.
    const Case cases[] = {
        {"/tmp/SELVO/link_12", "/tmp/SELVO", "link_12"},
        {"/link", "/", "link"},
        {"link", ".", "link"},
        {"sub/link", "sub", "link"},
        {"/tmp/SELVO/", "/tmp/SELVO", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(folderOfPath(c.path), c.folder);
        EXPECT_EQ(leafOfPath(c.path), c.leaf);
    }
}

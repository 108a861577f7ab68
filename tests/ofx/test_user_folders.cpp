// The render program with the real plug-in and filter application, run as
// users run it, in the folders users have: a login of Debian or Ubuntu with
// its private group and umask 002 (folders of mode 0775 under the home),
// a group shared with another user, a user id without a password entry or
// home, settings of another user's planted where ours are looked for. The
// users and groups are real: made with the system's tools in a user
// database of the test's own (see LocalUsers.h).
#include "VelmoraOfxSupport.h"
#include "../support/LocalUsers.h"

#include <QColor>
#include <QImage>

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <optional>

using namespace VelmoraOfxTest;
using TestSupport::entriesOwnedBy;
using TestSupport::makeOwnedFolder;
using TestSupport::treeOf;

namespace {

struct Ran {
    int exit = -1;
    std::string out, err;
    std::string firstLine() const { return out.substr(0, out.find('\n')); }
};

// The render program with the real plug-in and `more` arguments, under the
// calling process's user, with only the environment `env`; its standard
// output and error go to files in `outDir`, which that user can write.
Ran runRenderProgram(const std::vector<std::string> &more, const std::vector<std::string> &env,
                     const std::string &outDir)
{
    std::vector<std::string> args = {VELMORA_OFX_RENDER, "--bundle", VELMORA_OFX_BUNDLE};
    args.insert(args.end(), more.begin(), more.end());
    std::vector<char *> argv, envp;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> vars = env;
    for (std::string &v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string outFile = outDir + "/stdout", errFile = outDir + "/stderr";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    Ran r;
    if (spawned != 0) {
        r.err = std::string("cannot start the render program: ") + std::strerror(spawned);
        return r;
    }
    r.exit = exitWithin(pid, std::chrono::seconds(60));
    r.out = readFile(outFile);
    r.err = readFile(errFile);
    return r;
}

// What a run left in `outDir`.
Ran ranIn(const std::string &outDir)
{
    return Ran{0, readFile(outDir + "/stdout"), readFile(outDir + "/stderr")};
}

// The filter application's log of the first run with the link log folder
// `logs`.
std::string applicationLog(const std::string &logs) { return readFile(logs + "/Selvo_1.log"); }

// The environment of a run: the display, the link's debug lines and the
// application log's lines (so that both logs get some), and `more`.
std::vector<std::string> runEnvironment(const std::vector<std::string> &more)
{
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen", "SELVO_RPC_LOG=1",
                                    "SELVO_LOG_RULES=lib.kernel=debug"};
    env.insert(env.end(), more.begin(), more.end());
    // A sanitizer build's options reach the programs as they reach the test.
    for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char *value = getenv(name))
            env.push_back(std::string(name) + "=" + value);
    return env;
}

bool nonEmptyFile(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

bool exists(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}


// A small PNG frame of one colour at `path`, readable by every user; false
// when it cannot be written.
bool writeFrame(const std::string &path, const QColor &colour)
{
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(colour);
    return picture.save(QString::fromStdString(path), "PNG") && chmod(path.c_str(), 0644) == 0;
}

// A test's folder that other users can reach their folders in.
std::string reachableBy(const Sandbox &box)
{
    chmod(box.dir.c_str(), 0755);
    return box.dir;
}

} // namespace

// A new user of a Debian or Ubuntu machine: a private group of their name,
// umask 002, so the folders made under the home are mode 0775. Their
// settings are saved, the link's log and the application log written. A
// folder on the way whose group holds another user too is still refused,
// with the reason.
TEST(UserFolders, APrivateGroupAndUmask002KeepSettingsAndLogs)
{
    Sandbox box;
    const std::string base = reachableBy(box);
    const std::string frame = base + "/frame.png";
    ASSERT_TRUE(writeFrame(frame, QColor(200, 120, 40)));
    TestSupport::TwoUsers users;
    const TestSupport::LocalUser& me = users.me;
    const gid_t& team = users.team;
    const TestSupport::IsolatedOutcome outcome = TestSupport::runWithLocalUsers(
        base + "/users", [&]() { return users.add("folders"); },
        [&]() -> int {
            const std::string homes = base + "/home";
            if (!makeOwnedFolder(homes, 0, 0, 0755))
                return 1;

            const std::string teamReason = "(its group folders_team also holds user folders_other)";
            struct Row {
                const char *what;
                mode_t mask;
                std::vector<std::string> teamFolders; // under the home, given to folders_team
                bool settingsSaved;
                bool logsWritten;
            };
            const Row rows[] = {
                {"a login's umask 002 in the user's private group", 002, {}, true, true},
                {"umask 022", 022, {}, true, true},
                {"~/.config in a group with a second member", 002, {".config"}, false, true},
                {"~/.local/state in a group with a second member", 002, {".local/state"}, true, false},
            };
            int n = 0;
            for (const Row &row : rows) {
                SCOPED_TRACE(row.what);
                const std::string home = homes + "/" + std::to_string(++n);
                if (!makeOwnedFolder(home, me.uid, me.gid, 0755))
                    return 1;
                // The folders a session makes under the home, with the
                // session's umask; then the rows' groups.
                EXPECT_EQ(me.run(row.mask,
                                 [&]() {
                                     for (const char *sub : {"/.config", "/.local", "/.local/state", "/out"})
                                         if (mkdir((home + sub).c_str(), 0777) != 0)
                                             return 1;
                                     // Qt takes a runtime folder only when it is owner-only.
                                     return mkdir((home + "/run").c_str(), 0700);
                                 }),
                          0);
                for (const std::string &sub : row.teamFolders)
                    EXPECT_EQ(chown((home + "/" + sub).c_str(), me.uid, team), 0);

                const std::vector<std::string> env = runEnvironment(
                    {"HOME=" + home, "SELVO_RPC_DIR=" + home + "/out", "XDG_RUNTIME_DIR=" + home + "/run"});
                const std::string painted = home + "/out/painted";
                const auto paint = [&]() {
                    return runRenderProgram({"--out", painted, frame}, env, home + "/out").exit;
                };
                EXPECT_EQ(me.run(row.mask, paint), 0);
                const Ran r = ranIn(home + "/out");
                const std::string renderLog = readFile(painted + "/render.log");
                EXPECT_TRUE(nonEmptyFile(painted + "/frame.png")) << r.out << r.err;

                const std::string settings = home + "/.config/SELVO/Velmora Video.conf";
                const std::string logs = home + "/.local/state/SELVO/Logs";
                if (row.settingsSaved) {
                    EXPECT_NE(readFile(settings).find("LangNo=en"), std::string::npos) << renderLog;
                    EXPECT_EQ(renderLog.find("Settings not saved"), std::string::npos) << renderLog;
                } else {
                    EXPECT_FALSE(exists(home + "/.config/SELVO")) << "made in a folder that is not the user's own";
                    const std::string said = "Settings not saved to \"" + settings + "\": the folder " + home +
                                             "/.config can be written by other users " + teamReason;
                    EXPECT_NE(renderLog.find(said), std::string::npos) << renderLog;
                    EXPECT_NE(applicationLog(logs).find(said), std::string::npos) << applicationLog(logs);
                }
                if (row.logsWritten) {
                    EXPECT_TRUE(nonEmptyFile(logs + "/SelvoRPC_1.log")) << treeOf(home) << renderLog;
                    EXPECT_NE(applicationLog(logs).find("SelvoApplication ctor"), std::string::npos)
                        << treeOf(home) << renderLog;
                    EXPECT_EQ(renderLog.find("Link logs are off"), std::string::npos) << renderLog;
                    EXPECT_EQ(renderLog.find("initLogFile() FAILED"), std::string::npos) << renderLog;
                } else {
                    EXPECT_NE(renderLog.find("Link logs are off: the folder " + home +
                                             "/.local/state can be written by other users " + teamReason),
                              std::string::npos)
                        << renderLog;
                    // Nothing more is said of a log that is not written, and
                    // nothing is made where it would not be used.
                    EXPECT_EQ(renderLog.find("initLogFile() FAILED"), std::string::npos) << renderLog;
                    EXPECT_EQ(renderLog.find("Thunk log: "), std::string::npos) << renderLog;
                    EXPECT_FALSE(exists(home + "/.local/state/SELVO")) << treeOf(home);
                }
            }
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        std::chrono::seconds(240));
    EXPECT_LOCAL_USERS_OUTCOME(outcome);
}

// A user id without a password entry and without HOME (an arbitrary id in
// a container): the home falls back to the temporary folder, where another
// user made the settings folder first, with German as the language. The
// program neither reads it (the preset names stay English) nor writes
// there.
TEST(UserFolders, NoHomeAndNoPasswordEntryDoNotReadSettingsPlantedInTheTemporaryFolder)
{
    const std::string missing = TestSupport::otherUserUnavailable();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    constexpr uid_t kNoEntry = 54321;
    if (getpwuid(kNoEntry))
        GTEST_SKIP() << "user id " << kNoEntry << " has a password entry here";
    Sandbox box;
    const std::string base = reachableBy(box);
    const std::string tmp = base + "/tmp", own = base + "/own";
    ASSERT_TRUE(makeOwnedFolder(tmp, 0, 0, 01777));
    ASSERT_TRUE(makeOwnedFolder(own, kNoEntry, kNoEntry, 0700));
    const std::string planted = tmp + "/.config/SELVO/Velmora Video.conf";
    ASSERT_EQ(TestSupport::runAsNobody([&]() {
                  for (const char *folder : {"/.config", "/.config/SELVO"})
                      if (mkdir((tmp + folder).c_str(), 0755) != 0)
                          return 1;
                  writeFile(planted, "[General]\nLangNo=de\n");
                  return 0;
              }),
              0);
    const std::string before = treeOf(tmp + "/.config");

    const std::vector<std::string> env =
        runEnvironment({"TMPDIR=" + tmp, "SELVO_RPC_DIR=" + own, "XDG_RUNTIME_DIR=" + own});
    EXPECT_EQ(TestSupport::runAsUser(kNoEntry, kNoEntry, nullptr, 022,
                                     [&]() { return runRenderProgram({"--list"}, env, own).exit; },
                                     std::chrono::seconds(90)),
              0);
    const Ran l = ranIn(own);
    const std::string appLog = applicationLog(tmp + "/.local/state/SELVO/Logs");
    EXPECT_EQ(l.firstLine(), "Default") << "their settings were read: " << l.out << l.err;
    EXPECT_NE(appLog.find("Settings file \"" + planted + "\" skipped: its folder is not the user's own: the folder " +
                         tmp + "/.config/SELVO belongs to user 65534"),
              std::string::npos)
        << appLog;
    EXPECT_EQ(readFile(planted), "[General]\nLangNo=de\n");
    EXPECT_EQ(treeOf(tmp + "/.config"), before) << "nothing of ours in their folders";
}

// A settings folder another user can write (XDG_CONFIG_HOME pointing at a
// shared or another user's folder, as a run as root with a user's
// environment has), with a link planted at the settings' name: the file it
// points at keeps its bytes, and nothing is written in that folder.
TEST(UserFolders, ASettingsLinkPlantedInAFolderAnotherUserCanWriteIsNotWrittenThrough)
{
    const std::string missing = TestSupport::otherUserUnavailable();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    Sandbox box;
    const std::string base = reachableBy(box);
    const std::string mine = base + "/mine", home = base + "/home";
    ASSERT_TRUE(makeOwnedFolder(mine, geteuid(), getegid(), 0700));
    ASSERT_TRUE(makeOwnedFolder(home, geteuid(), getegid(), 0700));
    const std::string victim = mine + "/kept.conf";
    // "LangNo" in capitals: a start that read this file would have a value
    // to save, and so write through the link.
    const std::string words = "; the user's own file\n[General]\nLangNo=DE\n";
    writeFile(victim, words);

    struct Row {
        const char *what;
        const char *folder;
        bool theirs;      // the settings folder is the other user's, else this user's and open to everybody
        const char *reason;
    } const rows[] = {
        {"another user's folder", "theirs", true, "belongs to user 65534"},
        {"a folder everybody may write", "open", false, "(everybody may write there)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string config = base + "/" + row.folder, selvo = config + "/SELVO";
        const std::string name = selvo + "/Velmora Video.conf";
        if (row.theirs) {
            ASSERT_TRUE(makeOwnedFolder(config, TestSupport::kNobodyUid, TestSupport::kNobodyGid, 0755));
            ASSERT_EQ(TestSupport::runAsNobody([&]() { return mkdir(selvo.c_str(), 0755); }), 0);
        } else {
            ASSERT_TRUE(makeOwnedFolder(config, geteuid(), getegid(), 0755));
            ASSERT_TRUE(makeOwnedFolder(selvo, geteuid(), getegid(), 0777));
        }
        ASSERT_EQ(TestSupport::runAsNobody([&]() { return symlink(victim.c_str(), name.c_str()); }), 0);
        const std::string before = treeOf(config);

        const Ran l = runRenderProgram({"--list"},
                                       runEnvironment({"HOME=" + home, "XDG_CONFIG_HOME=" + config,
                                                       "SELVO_RPC_DIR=" + home, "XDG_RUNTIME_DIR=" + home}),
                                       home);
        const std::string appLog = applicationLog(home + "/.local/state/SELVO/Logs");
        EXPECT_EQ(l.exit, 0) << l.err;
        EXPECT_EQ(l.firstLine(), "Default") << "read through their link: " << l.out << l.err;
        EXPECT_EQ(readFile(victim), words) << "written through their link";
        EXPECT_EQ(treeOf(config), before) << "nothing of ours in their folder";
        EXPECT_NE(appLog.find("Settings file \"" + name + "\" skipped: its folder is not the user's own"),
                  std::string::npos)
            << appLog;
        EXPECT_NE(appLog.find(row.reason), std::string::npos) << appLog;
        removeTree(home + "/.local");
    }
}


// Root paints with a user's HOME (root running the render program with
// HOME at that home, as `sudo -E` passes it): nothing is made in that home,
// which would leave folders of root's there that the user can never write
// in again. The run paints, says why its settings and logs are not kept,
// and the user's next run of their own keeps settings and both logs. A
// fresh home, and one whose ~/.config and ~/.local/state the user has
// already; the user's runs under umask 022 and a login's 002.
TEST(UserFolders, ARootRunWithAUsersHomeLeavesNothingThereAndTheUsersNextRunKeepsAll)
{
    Sandbox box;
    const std::string base = reachableBy(box);
    const std::string frame = base + "/frame.png";
    ASSERT_TRUE(writeFrame(frame, QColor(40, 120, 200)));
    TestSupport::LocalUser me;
    const TestSupport::IsolatedOutcome outcome = TestSupport::runWithLocalUsers(
        base + "/users", [&]() { return TestSupport::addLocalUser("roothome_me", &me); },
        [&]() -> int {
            const std::string homes = base + "/home", rootOut = base + "/root";
            if (!makeOwnedFolder(homes, 0, 0, 0755) || !makeOwnedFolder(rootOut, 0, 0, 0700))
                return 1;
            struct Row {
                const char *what;
                std::vector<std::string> own; // the user's folders under the home before
                mode_t mask;                  // of the user's own run
            };
            const Row rows[] = {
                {"a fresh home", {}, 022},
                {"a fresh home, the user's umask 002", {}, 002},
                {"the user's ~/.config and ~/.local/state there", {".config", ".local", ".local/state"}, 022},
            };
            int n = 0;
            for (const Row &row : rows) {
                SCOPED_TRACE(row.what);
                const std::string home = homes + "/" + std::to_string(++n);
                const std::string userOut = base + "/out" + std::to_string(n);
                if (!makeOwnedFolder(home, me.uid, me.gid, 0755) || !makeOwnedFolder(userOut, me.uid, me.gid, 0700))
                    return 1;
                writeFile(home + "/.profile", "umask 022\n");
                if (chown((home + "/.profile").c_str(), me.uid, me.gid) != 0)
                    return 1;
                for (const std::string &sub : row.own)
                    if (!makeOwnedFolder(home + "/" + sub, me.uid, me.gid, 0700))
                        return 1;
                const std::string before = treeOf(home);

                // Root, with the user's HOME and nothing else of theirs.
                const std::string rootPainted = rootOut + "/painted" + std::to_string(n);
                const Ran root =
                    runRenderProgram({"--out", rootPainted, frame},
                                     runEnvironment({"HOME=" + home, "SELVO_RPC_DIR=" + rootOut,
                                                     "XDG_RUNTIME_DIR=" + rootOut}),
                                     rootOut);
                EXPECT_EQ(root.exit, 0) << root.out << root.err;
                EXPECT_TRUE(nonEmptyFile(rootPainted + "/frame.png")) << root.out << root.err;
                EXPECT_EQ(entriesOwnedBy(home, 0), "") << "root's in the user's home";
                EXPECT_EQ(treeOf(home), before);
                const std::string rootLog = readFile(rootPainted + "/render.log");
                const std::string nearest = row.own.empty() ? home : home + "/.config";
                EXPECT_NE(rootLog.find("Settings not saved to \"" + home +
                                       "/.config/SELVO/Velmora Video.conf\": the folder " + nearest +
                                       " belongs to user " + std::to_string(me.uid)),
                          std::string::npos)
                    << rootLog;

                // The user's own run, afterwards.
                const std::string painted = userOut + "/painted";
                EXPECT_EQ(me.run(row.mask,
                                 [&]() {
                                     return runRenderProgram({"--out", painted, frame},
                                                             runEnvironment({"HOME=" + home,
                                                                             "SELVO_RPC_DIR=" + userOut,
                                                                             "XDG_RUNTIME_DIR=" + userOut}),
                                                             userOut)
                                         .exit;
                                 }),
                          0);
                const std::string renderLog = readFile(painted + "/render.log");
                const std::string logs = home + "/.local/state/SELVO/Logs";
                EXPECT_TRUE(nonEmptyFile(painted + "/frame.png")) << renderLog;
                EXPECT_NE(readFile(home + "/.config/SELVO/Velmora Video.conf").find("LangNo=en"), std::string::npos)
                    << renderLog << treeOf(home);
                EXPECT_TRUE(nonEmptyFile(logs + "/SelvoRPC_1.log")) << renderLog << treeOf(home);
                EXPECT_NE(applicationLog(logs).find("SelvoApplication ctor"), std::string::npos) << treeOf(home);
                EXPECT_EQ(renderLog.find("Settings not saved"), std::string::npos) << renderLog;
                EXPECT_EQ(entriesOwnedBy(home, 0), "") << "root's in the user's home";
            }
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        std::chrono::seconds(240));
    EXPECT_LOCAL_USERS_OUTCOME(outcome);
}

// Settings reached through a folder everybody may write, as a real user:
// the settings folder named through a link into such a folder (of root's),
// where a link of the user's leads back into the user's own folder; and a
// settings file that is a link into such a folder (of the user's). Anyone could swap the link or
// the file there after the check, so the file the user keeps keeps its
// bytes and the log says why nothing is saved.
TEST(UserFolders, SettingsReachedThroughAFolderEverybodyMayWriteAreNotWritten)
{
    Sandbox box;
    const std::string base = reachableBy(box);
    TestSupport::LocalUser me;
    const TestSupport::IsolatedOutcome outcome = TestSupport::runWithLocalUsers(
        base + "/users", [&]() { return TestSupport::addLocalUser("linkway_me", &me); },
        [&]() -> int {
            const std::string home = base + "/home", shared = base + "/shared", open = home + "/open";
            if (!makeOwnedFolder(home, me.uid, me.gid, 0700) || !makeOwnedFolder(shared, 0, 0, 0777) ||
                !makeOwnedFolder(open, me.uid, me.gid, 0777))
                return 1;
            // "LangNo" in capitals: a start that read the file would have a
            // value to save, and would write it.
            const std::string words = "; the user's own file\n[General]\nLangNo=DE\n";
            struct Row {
                const char *what;
                std::string config;   // XDG_CONFIG_HOME
                std::string kept;     // the user's file the settings reach
                std::string reason;   // why nothing is saved
            };
            const Row rows[] = {
                {"a folder named through a link into the shared folder and a link there", home + "/x/l1/l2",
                 home + "/mine/SELVO/Velmora Video.conf",
                 "the folder " + shared + " on the way to " + home +
                     "/x/l1/l2/SELVO can be written by other users (everybody may write there)"},
                {"a settings file that is a link into a folder of the user's everybody may write", home + "/.config",
                 open + "/kept.conf",
                 "the folder " + open + " can be written by other users (everybody may write there)"},
            };
            const int made = me.run(022, [&]() {
                bool ok = mkdir((home + "/x").c_str(), 0700) == 0 && mkdir((home + "/mine").c_str(), 0700) == 0 &&
                          mkdir((home + "/mine/SELVO").c_str(), 0700) == 0 &&
                          symlink(shared.c_str(), (home + "/x/l1").c_str()) == 0 &&
                          symlink((home + "/mine").c_str(), (shared + "/l2").c_str()) == 0 &&
                          mkdir((home + "/.config").c_str(), 0700) == 0 &&
                          mkdir((home + "/.config/SELVO").c_str(), 0700) == 0 &&
                          symlink((open + "/kept.conf").c_str(),
                                  (home + "/.config/SELVO/Velmora Video.conf").c_str()) == 0;
                for (const Row &row : rows) {
                    writeFile(row.kept, words);
                    ok = ok && readFile(row.kept) == words;
                }
                return ok ? 0 : 1;
            });
            if (made != 0)
                return 1;
            for (const Row &row : rows) {
                SCOPED_TRACE(row.what);
                const std::string out = base + "/out-" + std::to_string(&row - rows);
                if (!makeOwnedFolder(out, me.uid, me.gid, 0700))
                    return 1;
                EXPECT_EQ(me.run(022,
                                 [&]() {
                                     return runRenderProgram({"--list"},
                                                             runEnvironment({"HOME=" + home,
                                                                             "XDG_CONFIG_HOME=" + row.config,
                                                                             "SELVO_RPC_DIR=" + out,
                                                                             "XDG_RUNTIME_DIR=" + out}),
                                                             out)
                                         .exit;
                                 }),
                          0);
                const Ran l = ranIn(out);
                const std::string appLog = applicationLog(home + "/.local/state/SELVO/Logs");
                EXPECT_EQ(readFile(row.kept), words) << "written through the shared folder";
                EXPECT_NE(appLog.find(row.reason), std::string::npos) << appLog << l.err << l.out;
                EXPECT_EQ(filesIn(shared).size(), 1u) << "nothing of ours in the shared folder";
                EXPECT_EQ(filesIn(open).size(), 1u) << "nothing of ours in the open folder";
                removeTree(home + "/.local");
            }
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        std::chrono::seconds(180));
    EXPECT_LOCAL_USERS_OUTCOME(outcome);
}

#include "TransportTestSupport.h"

#include "VRPC/Platform.h"
#include "VRPC/Pump.h"
#include "VRPC/RpcUtils.h"
#include "VRPC/VThunkChild.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <set>
#include <sstream>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Selvo::VRPC;
using namespace TransportTest;
namespace VThunk = Selvo::VThunk;

namespace {

const std::regex kLeaf("vrpc[0-9a-f]{16}");

// Sets the four variables that choose the mailbox folder.
struct FolderEnv
{
    std::optional<std::string> rpcDir, tmp, temp;
};

// A plug-in bundle whose filter application is the peer program.
class FixtureBundle
{
public:
    FixtureBundle()
        : bundle_(dir_.file("VelmoraVideoOFX.ofx.bundle")),
          record_(dir_.file("child-record.txt")),
          recordEnv_("VRPC_PEER_RECORD", record_),
          rpcDir_("SELVO_RPC_DIR", dir_.path())
    {
        const std::string exe = VThunk::childNameIn(bundle_);
        CreatePath(exe.substr(0, exe.rfind('/')));
        writeFile(exe, readFile(peerPath()), 0755);
        VThunk::setSelfBundleOverride(bundle_);
        VThunk::resetSharedName();
        SetupLogFiles(dir_.file("SelvoRPC_1.log"), dir_.file("Selvo_1.log"));
    }
    ~FixtureBundle()
    {
        VThunk::doneChild();
        VThunk::setSelfBundleOverride("");
        VThunk::resetSharedName();
        ResetLogFiles();
    }
    const std::string& bundle() const { return bundle_; }
    const std::string& record() const { return record_; }
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    std::string bundle_;
    std::string record_;
    ScopedEnv recordEnv_;
    ScopedEnv rpcDir_;
};

std::vector<std::string> recordLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(SharedName, FolderFromTheEnvironment)
{
    const std::string longDir = "/" + std::string(1010, 'd');
    struct Case
    {
        const char* what;
        FolderEnv env;
        std::string folder;
    };
    const Case cases[] = {
        {"SELVO_RPC_DIR without separator", {std::string("/var/rpc"), std::string("/t"), std::nullopt}, "/var/rpc/"},
        {"SELVO_RPC_DIR with '/'", {std::string("/var/rpc/"), std::nullopt, std::nullopt}, "/var/rpc/"},
        {"SELVO_RPC_DIR with '\\'", {std::string("/var/rpc\\"), std::nullopt, std::nullopt}, "/var/rpc\\"},
        {"TMP when SELVO_RPC_DIR is unset", {std::nullopt, std::string("/t"), std::string("/te")}, "/t/"},
        {"TEMP when only it is set", {std::nullopt, std::nullopt, std::string("/te/")}, "/te/"},
        {"/tmp/ when none is set", {std::nullopt, std::nullopt, std::nullopt}, "/tmp/"},
        {"an empty variable counts as unset", {std::string(""), std::string(""), std::string("/te")}, "/te/"},
        {"a folder without room for the name", {longDir, std::nullopt, std::nullopt}, "/tmp/"},
    };
    LinkLogCapture log;
    for (const Case& c : cases) {
        ScopedEnv a("SELVO_RPC_DIR", c.env.rpcDir);
        ScopedEnv b("TMP", c.env.tmp);
        ScopedEnv d("TEMP", c.env.temp);
        VThunk::resetSharedName();
        const std::string name = VThunk::sharedName();
        ASSERT_GT(name.size(), c.folder.size()) << c.what;
        EXPECT_EQ(name.substr(0, c.folder.size()), c.folder) << c.what;
        EXPECT_TRUE(std::regex_match(name.substr(c.folder.size()), kLeaf)) << c.what << ": " << name;
        EXPECT_LT(name.size(), VThunk::kSharedNameBytes) << c.what;
    }
    EXPECT_EQ(countOf(log.text(), "leaves no room for the name, using /tmp/"), 1);
    VThunk::resetSharedName();
}

// A folder too long for the names is not used without a word: standard
// error (a host's log, a render program's render.log) says so once per
// process, however often the name is made anew, with the folder, the
// variable it came from and the longest that fits; one that fits says
// nothing. Each case is a process of its own.
TEST(SharedName, AFolderTooLongForTheNamesIsSaidOnceOnStandardError)
{
    const std::size_t leaf = 20;
    const std::string fits = "/" + std::string(VThunk::kSharedNameBytes - 1 - leaf - 2, 'f');
    const std::string oneOver = fits + "g";
    const std::string withSlash = oneOver + "/";
    struct Case
    {
        const char* what;
        std::vector<std::string> env;
        std::string said; // empty: nothing
    };
    const std::string tail = " is too long for the link's mailbox names: ";
    const Case cases[] = {
        {"SELVO_RPC_DIR one byte too long", {"SELVO_RPC_DIR=" + oneOver, "-TMP", "-TEMP"},
         "the mailbox folder " + oneOver + " (SELVO_RPC_DIR)" + tail + "1003 bytes, at most 1002"},
        {"TMP one byte too long", {"-SELVO_RPC_DIR", "TMP=" + oneOver, "-TEMP"},
         "the mailbox folder " + oneOver + " (TMP)" + tail + "1003 bytes, at most 1002"},
        {"TEMP with its separator, one byte too long", {"-SELVO_RPC_DIR", "-TMP", "TEMP=" + withSlash},
         "the mailbox folder " + withSlash + " (TEMP)" + tail + "1004 bytes, at most 1003"},
        {"a folder that just fits", {"SELVO_RPC_DIR=" + fits, "-TMP", "-TEMP"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string errors = dir.file("stderr");
        ASSERT_EQ(runPeer({"names", "3", dir.file("link.log"), errors}, c.env), 0);
        const std::string err = readFile(errors);
        if (c.said.empty()) {
            EXPECT_EQ(err, "");
            continue;
        }
        const std::vector<std::string> lines = recordLines(errors);
        ASSERT_EQ(lines.size(), 1u) << err;
        EXPECT_NE(lines[0].find(c.said + "; the mailboxes go to /tmp/ instead"), std::string::npos) << err;
    }
}

TEST(SharedName, ABoundaryFolderStillFits)
{
    // Exactly as long as the buffer allows: kept. One byte more: /tmp/.
    const std::size_t leaf = 20;
    const std::string fits = "/" + std::string(VThunk::kSharedNameBytes - 1 - leaf - 2, 'f') + "/";
    const std::string tooLong = "/" + std::string(VThunk::kSharedNameBytes - 1 - leaf - 1, 'f') + "/";
    ScopedEnv a("SELVO_RPC_DIR", fits);
    VThunk::resetSharedName();
    EXPECT_EQ(VThunk::sharedName().size(), VThunk::kSharedNameBytes - 1);
    ScopedEnv b("SELVO_RPC_DIR", tooLong);
    VThunk::resetSharedName();
    EXPECT_EQ(VThunk::sharedName().substr(0, 5), "/tmp/");
    VThunk::resetSharedName();
}

TEST(SharedName, MadeOncePerProcessAndFreshAfterAReset)
{
    VThunk::resetSharedName();
    const std::string first = VThunk::sharedName();
    EXPECT_EQ(VThunk::sharedName(), first);
    std::set<std::string> seen{first};
    for (int i = 0; i < 200; ++i) {
        VThunk::resetSharedName();
        EXPECT_TRUE(seen.insert(VThunk::sharedName()).second);
    }
    VThunk::resetSharedName();
}

// A host killed together with its filter application leaves its mailbox
// pair behind; the next start removes it, and only files that no end of a
// link holds, whatever process numbers their headers carry.
TEST(SharedName, AStartRemovesOnlyMailboxesThatNoLinkEndHolds)
{
    TempDir dir;
    ScopedEnv rpcDir("SELVO_RPC_DIR", dir.path());
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::uint64_t ended = std::uint64_t(child);
    const std::uint64_t running = std::uint64_t(::getpid());
    std::vector<int> held; // descriptors whose shared locks stand for live link ends
    auto mailbox = [&](const std::string& name, std::uint64_t writer, std::uint64_t size, unsigned mode, bool hold) {
        const std::string path = dir.file(name);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
        ASSERT_GE(fd, 0) << name;
        ::fchmod(fd, mode);
        EXPECT_EQ(::ftruncate(fd, off_t(size)), 0);
        if (size >= 24) {
            EXPECT_EQ(::pwrite(fd, &writer, sizeof writer, 16), ssize_t(sizeof writer));
        }
        if (hold) {
            ASSERT_EQ(::flock(fd, LOCK_SH), 0);
            held.push_back(fd);
        } else {
            ::close(fd);
        }
    };
    const std::uint64_t full = mailboxFileSize(kMailboxCapacity);
    struct Case
    {
        const char* what;
        const char* base;
        std::uint64_t host, server, size;
        unsigned mode;
        bool hostHolds, serverHolds, removed;
    };
    const Case cases[] = {
        {"both ended", "vrpc00000000000000a1", ended, ended, full, 0600, false, false, true},
        // A process number reused by an unrelated process.
        {"both ended, their numbers taken by running processes", "vrpc00000000000000a2", running, running, full,
         0600, false, false, true},
        {"host ended before it wrote its number", "vrpc00000000000000a3", 0, 0, full, 0600, false, false, true},
        {"host killed before it sized its files", "vrpc00000000000000a4", 0, 0, 0, 0600, false, false, true},
        // A host in another PID namespace: its number means nothing here.
        {"the host holds them, its number names no process here", "vrpc00000000000000a5", ended, 0, full, 0600,
         true, false, false},
        {"the server holds them after its host ended", "vrpc00000000000000a6", ended, ended, full, 0600, false,
         true, false},
        {"not the size of a mailbox", "vrpc00000000000000a7", ended, ended, 4096, 0600, false, false, false},
        {"readable by others", "vrpc00000000000000a8", ended, ended, full, 0644, false, false, false},
        {"not a name the link makes", "vrpc00000000000000A9", ended, ended, full, 0600, false, false, false},
        {"not a name the link makes", "box", ended, ended, full, 0600, false, false, false},
    };
    for (const Case& c : cases) {
        mailbox(std::string(c.base) + "_m2s", c.host, c.size, c.mode, c.hostHolds || c.serverHolds);
        mailbox(std::string(c.base) + "_s2m", c.server, c.size, c.mode, c.hostHolds || c.serverHolds);
    }
    // A link to someone else's mailbox is never followed, nor removed.
    const std::string target = dir.file("vrpc00000000000000b1_m2s");
    mailbox("vrpc00000000000000b1_m2s", ended, full, 0600, false);
    ASSERT_EQ(::rename(target.c_str(), dir.file("elsewhere").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), target.c_str()), 0);

    VThunk::resetSharedName();
    const std::string name = VThunk::sharedName();
    EXPECT_EQ(name.substr(0, dir.path().size()), dir.path());
    for (const Case& c : cases)
        for (const char* suffix : {"_m2s", "_s2m"})
            EXPECT_EQ(fileExists(dir.file(std::string(c.base) + suffix)), !c.removed) << c.what << suffix;
    struct stat st;
    EXPECT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(fileExists(dir.file("elsewhere")));
    for (int fd : held)
        ::close(fd);
    VThunk::resetSharedName();
}

// Whether no process holds a lock on the file at `path` any more.
bool unheld(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

std::vector<std::string> listFiles(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// Starts `args` through unshare(1); -1 when it cannot be started.
pid_t startUnshared(const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"unshare"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, "unshare", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

int exitOf(pid_t pid)
{
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether this machine lets us start a process in a PID namespace of its
// own (root, or a user namespace that allows it).
bool pidNamespacesWork()
{
    return exitOf(startUnshared({"-p", "-f", "--mount-proc", "true"})) == 0;
}

// Links started in another PID namespace than the host's, in one mailbox
// folder: a start in either namespace leaves the other's live pair alone,
// and the pair of a link whose processes were all killed still goes with the
// next start, whichever namespace it ran in.
TEST(SharedName, StartsInAnotherPidNamespaceKeepLivePairsAndRemoveKilledOnes)
{
    if (!pidNamespacesWork())
        GTEST_SKIP() << "no PID namespace can be made here (unshare -p needs CAP_SYS_ADMIN)";
    TempDir dir;
    ScopedEnv rpcDir("SELVO_RPC_DIR", dir.path());
    auto pairOf = [&](const std::string& name) {
        return fileExists(name + kMasterToSlaveSuffix) && fileExists(name + kSlaveToMasterSuffix);
    };

    // A live link of this process, whose number names no process in the
    // other namespace.
    VThunk::resetSharedName();
    const std::string here = VThunk::sharedName();
    {
        Pump toHost(here + kSlaveToMasterSuffix, kMailboxCapacity, true);
        Pump toServer(here + kMasterToSlaveSuffix, kMailboxCapacity, true);
        toServer.setWriterPid(std::uint64_t(::getpid()));

        // A link started in a namespace of its own (its host is process 1
        // there, a number that names a live process here too), then killed
        // with everything in that namespace.
        // Whatever a failed check leaves running is ended with the test.
        std::vector<pid_t> started;
        struct EndStarted {
            std::vector<pid_t>& pids;
            ~EndStarted()
            {
                for (pid_t p : pids)
                    if (::kill(p, SIGKILL) == 0)
                        ::waitpid(p, nullptr, 0);
            }
        } endStarted{started};
        const std::string ready = dir.file("ready");
        const pid_t there = startUnshared({"-p", "-f", "--kill-child", "--mount-proc", peerPath(), "start", ready});
        ASSERT_GT(there, 0);
        started.push_back(there);
        ASSERT_TRUE(waitUntil([&] { return fileExists(ready) && !readFile(ready).empty(); }));
        const std::string killed = readFile(ready).substr(0, readFile(ready).find('\n'));
        ASSERT_TRUE(pairOf(here)) << "the start in the other namespace removed a live pair";
        ASSERT_TRUE(pairOf(killed));
        ASSERT_EQ(::kill(there, SIGKILL), 0);
        EXPECT_EQ(exitOf(there), -1);
        started.clear();
        // The kill reaches the namespace's processes a moment later; their
        // locks go with them.
        ASSERT_TRUE(waitUntil([&] { return unheld(killed + kMasterToSlaveSuffix); }));

        // The next start in that folder, from yet another namespace.
        const std::string again = dir.file("again");
        const pid_t next = startUnshared({"-p", "-f", "--kill-child", "--mount-proc", peerPath(), "start", again});
        ASSERT_GT(next, 0);
        started.push_back(next);
        ASSERT_TRUE(waitUntil([&] { return fileExists(again) && !readFile(again).empty(); }));
        EXPECT_TRUE(pairOf(here)) << "a start in another namespace removed a live pair";
        EXPECT_FALSE(fileExists(killed + kMasterToSlaveSuffix)) << "the killed link's pair remains";
        EXPECT_FALSE(fileExists(killed + kSlaveToMasterSuffix)) << "the killed link's pair remains";
        const std::string last = readFile(again).substr(0, readFile(again).find('\n'));
        ::kill(next, SIGKILL);
        exitOf(next);
        started.clear();
        ASSERT_TRUE(waitUntil([&] { return unheld(last + kMasterToSlaveSuffix); }));
    }
    // This process's own pair went with its Pumps; the last killed one goes
    // with this start.
    VThunk::resetSharedName();
    VThunk::sharedName();
    for (const std::string& f : listFiles(dir.path()))
        EXPECT_EQ(f.find("vrpc"), std::string::npos) << f << " remains";
    VThunk::resetSharedName();
}

TEST(ChildName, BundleOfAModuleAndTheChildInside)
{
    struct Case
    {
        std::string module;
        std::string bundle;
    };
    const Case cases[] = {
        {"/p/VelmoraVideoOFX.ofx.bundle/Contents/Linux-x86-64/VelmoraVideoOFX.ofx", "/p/VelmoraVideoOFX.ofx.bundle"},
        {"/p/VelmoraVideoAE.plugin/Contents/Linux-x86-64/VelmoraVideoAE.so", "/p/VelmoraVideoAE.plugin"},
        {"/p/B.bundle/Contents/Resources/VelmoraVideoMain.app/Contents/Linux-x86-64/VelmoraVideoMain",
         "/p/B.bundle/Contents/Resources/VelmoraVideoMain.app"},
        {"/usr/lib/libsomething.so", ""},
        {"/Contents/x.so", ""},
        {"relative.so", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VThunk::bundleOfModule(c.module), c.bundle) << c.module;

    EXPECT_EQ(VThunk::childNameIn("/p/B.bundle"),
              "/p/B.bundle/Contents/Resources/VelmoraVideoMain.app/Contents/Linux-x86-64/VelmoraVideoMain");
    EXPECT_EQ(VThunk::childNameIn("/p/B.bundle/"), VThunk::childNameIn("/p/B.bundle"));
    EXPECT_EQ(VThunk::childNameIn(""), "");
    EXPECT_EQ(VThunk::childNameIn("/" + std::string(2100, 'b')), "");
    // This test program is not inside a bundle.
    EXPECT_EQ(VThunk::childName(), "");
}

TEST(ChildProcessManagement, MissingFilterApplicationLaunchesNothing)
{
    TempDir dir;
    VThunk::setSelfBundleOverride(dir.file("Empty.bundle"));
    try {
        VThunk::initChild();
        ADD_FAILURE() << "no error for a missing executable";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Main module '" + VThunk::childNameIn(dir.file("Empty.bundle")) + "' not found!");
    }
    EXPECT_EQ(VThunk::thunkChild.load(), 0u);
    VThunk::setSelfBundleOverride("");
    EXPECT_THROW(VThunk::initChild(), std::runtime_error); // no bundle at all: "Main module '' not found!"
}

TEST(ChildProcessManagement, LaunchOnceWithTheCommandLineThenEnd)
{
    FixtureBundle fixture;
    ASSERT_TRUE(VThunk::initChild());
    const std::int64_t pid = VThunk::getChildPID();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(VThunk::childIsRunning());

    // The command line: shared name, link log, server log; and no host
    // descriptor beyond standard input, output and error.
    ASSERT_TRUE(waitUntil([&] { return fileExists(fixture.record()); }));
    const std::vector<std::string> lines = recordLines(fixture.record());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "3");
    EXPECT_EQ(lines[1], VThunk::sharedName());
    EXPECT_EQ(lines[1].substr(0, fixture.dir().path().size() + 1), fixture.dir().path() + "/");
    EXPECT_EQ(lines[2], fixture.dir().file("SelvoRPC_1.log"));
    EXPECT_EQ(lines[3], fixture.dir().file("Selvo_1.log"));
    EXPECT_EQ(lines[4], "0 1 2 ");

    // A second initChild with a running child launches nothing.
    EXPECT_TRUE(VThunk::initChild());
    EXPECT_EQ(VThunk::getChildPID(), pid);

    // The handshake's number: the same, or another one (the launched child is kept).
    EXPECT_TRUE(VThunk::setChildPID(std::uint64_t(pid)));
    EXPECT_FALSE(VThunk::setChildPID(1));
    EXPECT_EQ(VThunk::getChildPID(), pid);
    EXPECT_TRUE(VThunk::childIsRunning());

    VThunk::doneChild();
    EXPECT_EQ(VThunk::thunkChild.load(), 0u);
    EXPECT_EQ(VThunk::getChildPID(), 0);
    EXPECT_FALSE(VThunk::childIsRunning());
    // Ended and collected: nothing of it remains.
    EXPECT_FALSE(processIsRunningSlave(pid));
    EXPECT_TRUE(::kill(pid_t(pid), 0) != 0 && errno == ESRCH);
}

TEST(ChildProcessManagement, AChildThatEndedByItselfIsNotRelaunchedUntilForgotten)
{
    FixtureBundle fixture;
    ASSERT_TRUE(VThunk::initChild());
    const std::int64_t pid = VThunk::getChildPID();
    ::kill(pid_t(pid), SIGKILL); // the filter application crashes
    EXPECT_TRUE(waitUntil([] { return !VThunk::childIsRunning(); }));
    EXPECT_FALSE(VThunk::initChild());
    EXPECT_EQ(VThunk::getChildPID(), pid);

    VThunk::doneChild();
    ASSERT_TRUE(VThunk::initChild());
    EXPECT_NE(VThunk::getChildPID(), pid);
}

TEST(ChildProcessManagement, DoneChildWithoutAChildOnlyClearsTheHandle)
{
    LinkLogCapture log;
    VThunk::thunkChild = 0;
    VThunk::doneChild();
    EXPECT_EQ(VThunk::thunkChild.load(), 0u);
    EXPECT_FALSE(VThunk::childIsRunning());
    EXPECT_EQ(log.text().find("doneChild: kill"), std::string::npos);
}

TEST(ChildProcessManagement, ProcessNumberAsText)
{
    char expected[16];
    std::snprintf(expected, sizeof expected, "%08X", unsigned(::getpid()));
    EXPECT_EQ(VThunk::pidAsString(), expected);
    EXPECT_TRUE(std::regex_match(VThunk::pidAsString(), std::regex("[0-9A-F]{8}")));
}

TEST(ChildName, AModuleFindsItsOwnBundle)
{
    // A plug-in module inside its bundle finds the bundle and the filter
    // application in it; the filter application finds its own bundle.
    TempDir dir;
    const std::string bundle = dir.file("VelmoraVideoOFX.ofx.bundle");
    const std::string module = bundle + "/Contents/Linux-x86-64/VelmoraVideoOFX.ofx";
    CreatePath(bundle + "/Contents/Linux-x86-64");
    writeFile(module, readFile(VRPC_BUNDLE_PROBE), 0755);
    writeFile(bundle + "/Contents/Info.plist",
              "<plist version=\"1.0\"><dict><key>CFBundleExecutable</key><string>VelmoraVideoOFX</string>"
              "<key>CFBundleVersion</key><string>2.0</string></dict></plist>");

    void* lib = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    using Probe = void (*)(std::string*, std::string*, std::string*);
    auto probe = reinterpret_cast<Probe>(::dlsym(lib, "vrpc_probe"));
    ASSERT_NE(probe, nullptr);
    std::string foundBundle, child, version;
    probe(&foundBundle, &child, &version);
    EXPECT_EQ(foundBundle, bundle);
    EXPECT_EQ(child, bundle + "/Contents/Resources/VelmoraVideoMain.app/Contents/Linux-x86-64/VelmoraVideoMain");
    EXPECT_EQ(version, "[M] Product: \tVelmoraVideoOFX\nVersion: \t\t2.0\n");
    ::dlclose(lib);

    // A program inside the filter application's bundle.
    const std::string app = bundle + "/Contents/Resources/VelmoraVideoMain.app";
    CreatePath(app + "/Contents/Linux-x86-64");
    const std::string program = app + "/Contents/Linux-x86-64/probe";
    writeFile(program, readFile(peerPath()), 0755);
    const std::string out = dir.file("where.txt");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(program.c_str(), program.c_str(), "where", out.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    EXPECT_EQ(waitPeer(pid), 0);
    EXPECT_EQ(readFile(out), app + "\n[M] Product: \t[no info]\nVersion: \t\t[no info]\n");
}

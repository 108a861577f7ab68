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

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
// pair behind; the next start removes it, and only such pairs.
TEST(SharedName, AStartRemovesOnlyMailboxesWhoseProcessesHaveAllEnded)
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
    auto mailbox = [&](const std::string& name, std::uint64_t writer, std::uint64_t size, unsigned mode) {
        const std::string path = dir.file(name);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
        ASSERT_GE(fd, 0) << name;
        ::fchmod(fd, mode);
        EXPECT_EQ(::ftruncate(fd, off_t(size)), 0);
        EXPECT_EQ(::pwrite(fd, &writer, sizeof writer, 16), ssize_t(sizeof writer));
        ::close(fd);
    };
    const std::uint64_t full = mailboxFileSize(kMailboxCapacity);
    struct Case
    {
        const char* what;
        const char* base;
        std::uint64_t host, server, size;
        unsigned mode;
        bool removed;
    };
    const Case cases[] = {
        {"both ended", "vrpc00000000000000a1", ended, ended, full, 0600, true},
        {"host ended before its server wrote", "vrpc00000000000000a2", ended, 0, full, 0600, true},
        {"the server still runs", "vrpc00000000000000a3", ended, running, full, 0600, false},
        {"the host still runs", "vrpc00000000000000a4", running, ended, full, 0600, false},
        {"no host number yet", "vrpc00000000000000a5", 0, 0, full, 0600, false},
        {"not the size of a mailbox", "vrpc00000000000000a6", ended, ended, 4096, 0600, false},
        {"readable by others", "vrpc00000000000000a7", ended, ended, full, 0644, false},
        {"not a name the link makes", "vrpc00000000000000A8", ended, ended, full, 0600, false},
        {"not a name the link makes", "box", ended, ended, full, 0600, false},
    };
    for (const Case& c : cases) {
        mailbox(std::string(c.base) + "_m2s", c.host, c.size, c.mode);
        mailbox(std::string(c.base) + "_s2m", c.server, c.size, c.mode);
    }
    VThunk::resetSharedName();
    const std::string name = VThunk::sharedName();
    EXPECT_EQ(name.substr(0, dir.path().size()), dir.path());
    for (const Case& c : cases)
        for (const char* suffix : {"_m2s", "_s2m"})
            EXPECT_EQ(fileExists(dir.file(std::string(c.base) + suffix)), !c.removed) << c.what << suffix;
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

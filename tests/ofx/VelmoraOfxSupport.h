// Fixtures of the VelmoraVideoOFX tests: a private folder per test for the
// mailboxes and log files, shortened link times (also for the child, which
// inherits the environment), bundle copies with a chosen filter application,
// and the checks that no child process and no mailbox file remain.
#pragma once

#include "OfxHarness.h"
#include "ParamWriteLog.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace VelmoraOfxTest {

using namespace Selvo::OFX::Harness;

inline const char *kFilter = kOfxImageEffectContextFilter;

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline void removeTree(const std::string &path)
{
    if (path.empty())
        return;
    const std::string cmd = "rm -rf '" + path + "'";
    if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", path.c_str());
}

inline std::vector<std::string> filesIn(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

// How often `needle` occurs in `text`, without overlaps.
inline int countOf(const std::string &text, const std::string &needle)
{
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

// Processes whose parent is `parent` (this process by default), zombies
// included.
inline std::vector<pid_t> childProcesses(pid_t parent = getpid())
{
    std::vector<pid_t> kids;
    for (const std::string &name : filesIn("/proc")) {
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = readFile("/proc/" + name + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
            kids.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return kids;
}

// Ends and collects every child process of this one. In a subreaper a
// killed child's own children come to this process only once it is gone,
// so the round is repeated (bounded) until none is left.
inline void killChildProcesses()
{
    for (int round = 0; round < 10; ++round) {
        const std::vector<pid_t> kids = childProcesses();
        if (kids.empty())
            return;
        for (pid_t kid : kids) {
            kill(kid, SIGKILL);
            waitpid(kid, nullptr, 0);
        }
    }
}

inline bool copyFile(const std::string &from, const std::string &to, mode_t mode)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!in || !out)
        return false;
    out << in.rdbuf();
    out.close();
    return chmod(to.c_str(), mode) == 0;
}

// A private folder per test, with the link's environment pointed into it.
class Sandbox {
public:
    Sandbox()
    {
        char tmpl[] = "/tmp/velmora_ofx_XXXXXX";
        const char *made = mkdtemp(tmpl);
        if (!made)
            throw std::runtime_error("mkdtemp failed");
        dir = made;
        rpcDir = dir + "/rpc";
        stateDir = dir + "/state";
        mkdir(rpcDir.c_str(), 0700);
        mkdir(stateDir.c_str(), 0700);
        // Qt's runtime folder for the filter application, which otherwise
        // makes one of its own under /tmp that nothing removes.
        const std::string runtimeDir = stateDir + "/runtime";
        mkdir(runtimeDir.c_str(), 0700);
        setenv("SELVO_RPC_DIR", rpcDir.c_str(), 1);
        setenv("XDG_STATE_HOME", stateDir.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        // Short bounds, so that a dead or silent peer is noticed at once.
        setenv("SELVO_RPC_TIMES", "slot=3000,reader=500,poll=50,watchdog=100,eraser=500,eraser_retry=20,child_exit=500",
               1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    ~Sandbox() { removeTree(dir); }
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    // A bundle at <dir>/<name>/VelmoraVideoOFX.ofx.bundle holding a copy of
    // the built plug-in and, unless `childExe` is empty, that program as its
    // filter application.
    std::string makeBundle(const std::string &name, const std::string &childExe) const
    {
        const std::string bundle = dir + "/" + name + "/VelmoraVideoOFX.ofx.bundle";
        const std::string bin = bundle + "/Contents/Linux-x86-64";
        const std::string app = bundle + "/Contents/Resources/VelmoraVideoMain.app/Contents/Linux-x86-64";
        const std::string mk = "mkdir -p '" + bin + "' '" + app + "'";
        if (std::system(mk.c_str()) != 0)
            throw std::runtime_error("mkdir failed");
        if (!copyFile(std::string(VELMORA_OFX_BUNDLE) + "/Contents/Linux-x86-64/VelmoraVideoOFX.ofx",
                      bin + "/VelmoraVideoOFX.ofx", 0755))
            throw std::runtime_error("copying the plug-in failed");
        copyFile(std::string(VELMORA_OFX_BUNDLE) + "/Contents/Info.plist", bundle + "/Contents/Info.plist", 0644);
        if (!childExe.empty() && symlink(childExe.c_str(), (app + "/VelmoraVideoMain").c_str()) != 0)
            throw std::runtime_error("linking the filter application failed");
        return bundle;
    }

    // The link logs of the plug-in and its child.
    std::string linkLog() const
    {
        std::string all;
        const std::string logs = stateDir + "/SELVO/Logs";
        for (const std::string &f : filesIn(logs))
            if (f.rfind("SelvoRPC_", 0) == 0)
                all += readFile(logs + "/" + f);
        return all;
    }

    // The requests of one type that the plug-in sent, `how` being "sync" or
    // "async"; the link writes these lines only while SELVO_RPC_LOG was set
    // when the plug-in was loaded.
    int requestsSent(const char *how, int type) const
    {
        const std::string mark =
            std::string("send_message_") + how + "() : type = " + std::to_string(type) + " (";
        std::istringstream in(linkLog());
        std::string l;
        int n = 0;
        while (std::getline(in, l))
            if (l.rfind("[M]", 0) == 0 && l.find(mark) != std::string::npos)
                ++n;
        return n;
    }

    std::string dir, rpcDir, stateDir;
};

#ifdef VELMORA_FAKE_APP
// A bundle at <box>/<name> whose filter application is the stand-in,
// describing one parameter.
inline std::string fakeAppBundle(const Sandbox &box, const std::string &name)
{
    const std::string params = box.dir + "/params.txt";
    writeFile(params, "param\n{\n    id 2\n    name \"Amount\"\n    type slider\n    def 25\n}\n");
    setenv("VELMORA_FAKE_PARAMS", params.c_str(), 1);
    return box.makeBundle(name, VELMORA_FAKE_APP);
}
#endif

// Waits (bounded) until `pred` holds; returns whether it did.
template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Starts `all` (a program's path, then its arguments) without waiting for
// it; its standard output and error go to the files `outFile` and
// `errFile` (with an empty `errFile` it starts without a standard error),
// or its standard output to the open descriptor `outFd` when it is not -1.
inline pid_t startWithOutputIn(std::vector<std::string> all, const std::string &outFile, const std::string &errFile,
                               int outFd = -1)
{
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&fa, outFd, 1);
    else
        posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errFile.empty())
        posix_spawn_file_actions_addclose(&fa, 2);
    else
        posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Waits at most `bound` for a started program; its exit status, or -1 when
// it died of a signal or had to be killed (which fails the test).
inline int exitWithin(pid_t pid, std::chrono::milliseconds bound)
{
    int status = 0;
    const bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, bound);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the program did not end within " << bound.count() << " ms";
    }
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// How a program ended and what it wrote.
struct RunResult {
    int exit = -1; // its exit status; -1 when it died of a signal or had to be killed
    std::string out, err;
};

// Runs `program` with `args` to its end; its standard output and error go
// to the files `outFile` and `errFile`.
inline RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                            const std::string &outFile, const std::string &errFile)
{
    std::string cmd = "'" + program + "'";
    for (const std::string &a : args)
        cmd += " '" + a + "'";
    cmd += " >'" + outFile + "' 2>'" + errFile + "'";
    const int rc = std::system(cmd.c_str());
    RunResult r;
    r.exit = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = readFile(outFile);
    r.err = readFile(errFile);
    return r;
}

inline std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line))
        lines.push_back(line);
    return lines;
}

// Waits at most `bound` for a program started with startWithOutputIn, as
// exitWithin does, and reads the files its output went to.
inline RunResult finishWithOutputIn(pid_t pid, const std::string &outFile, const std::string &errFile,
                                    std::chrono::milliseconds bound)
{
    RunResult r;
    r.exit = exitWithin(pid, bound);
    r.out = readFile(outFile);
    r.err = readFile(errFile);
    return r;
}

// A test that starts the render program over the real link. The filter
// application is the render program's child, so once the render program is
// collected it would go to init and out of sight: this process becomes the
// subreaper of what it starts, and the end of each test checks that no
// process of the run is left (and ends any that is) and no mailbox file.
class ProcessesLeftTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }

    void TearDown() override
    {
        // A filter application ends a moment after its host; what is still
        // there after this grace was left behind.
        const bool noChild = eventually([] { return childProcesses().empty(); }, std::chrono::milliseconds(5000));
        killChildProcesses();
        EXPECT_TRUE(noChild) << "a child process remains";
        EXPECT_TRUE(filesIn(box.rpcDir).empty()) << "a mailbox file remains";
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    Sandbox box;
};

// A loaded bundle with a host driving it; the end of each test checks that
// unloading leaves no child process and no mailbox file behind.
class PluginTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        closePlugin();
        EXPECT_TRUE(childProcesses().empty()) << "a child process remains";
        EXPECT_TRUE(filesIn(box.rpcDir).empty()) << "a mailbox file remains";
        // Never leave a stray process, even after a failure above.
        killChildProcesses();
    }

    // The host tells the plug-in of every value it writes as hosts built on
    // the standard's support library do: from inside the write, in a begin,
    // instance-changed and end of its own with the reason "plug-in edited".
    void openPlugin(const std::string &bundle)
    {
        clearRejectedPropertyCalls();
        lib = std::make_unique<Library>(bundle);
        host = std::make_unique<Host>();
        host->editNotification = PluginEditNotification::Synchronous;
        writes = std::make_unique<ParamWriteLog>(*host);
        plugin = std::make_unique<Plugin>(*host, lib->plugin(0));
    }

    // Drops host and plug-in and unloads the binary: this is where the
    // plug-in ends its filter application.
    void closePlugin()
    {
        plugin.reset();
        writes.reset();
        host.reset();
        if (lib) {
            EXPECT_TRUE(lib->unload()) << "the plug-in binary stayed in memory";
        }
        lib.reset();
    }

    // Load, describe and describe in the filter context.
    void start(const std::string &bundle)
    {
        openPlugin(bundle);
        ASSERT_EQ(plugin->load(), kOfxStatOK);
        ASSERT_EQ(plugin->describe(), kOfxStatOK);
        ASSERT_EQ(plugin->describeInContext(kFilter), kOfxStatOK);
    }

    Instance &instance()
    {
        OfxStatus st = kOfxStatFailed;
        Instance &i = plugin->createInstance(kFilter, &st);
        EXPECT_EQ(st, kOfxStatOK);
        return i;
    }

    Sandbox box;
    std::unique_ptr<Library> lib;
    std::unique_ptr<Host> host;
    std::unique_ptr<ParamWriteLog> writes; // what the plug-in wrote into its parameters
    std::unique_ptr<Plugin> plugin;
};

} // namespace VelmoraOfxTest

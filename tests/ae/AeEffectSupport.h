#pragma once
// Shared by the tests of VelmoraVideoAE: a per-process sandbox for the link
// (mailbox folder, log and settings folders, shortened link times), a host
// session on a bundle that always ends with the effect's set-down, and the
// checks that no child process and no mailbox file are left behind.

#include "AeHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace AeTest {

namespace fs = std::filesystem;
using namespace Selvo::AEHarness;

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// One folder per test process, set up before the effect is first loaded:
// the effect (and the children it starts) read the environment once.
class Sandbox {
public:
    static Sandbox &instance()
    {
        static Sandbox s;
        return s;
    }
    const std::string &root() const { return root_; }
    std::string rpcDir() const { return root_ + "/rpc"; }
    std::string logDir() const { return root_ + "/state/SELVO/Logs"; }

    // Every link log line written so far.
    std::string linkLog() const
    {
        std::string all;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(logDir(), ec))
            if (e.path().filename().string().rfind("SelvoRPC_", 0) == 0)
                all += readFile(e.path().string());
        return all;
    }

    // The link log of the most recent effect load (each load numbers a new one).
    std::string newestLinkLog() const
    {
        int best = -1;
        std::string text;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(logDir(), ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("SelvoRPC_", 0) != 0)
                continue;
            const int n = std::atoi(name.c_str() + 9);
            if (n > best) {
                best = n;
                text = readFile(e.path().string());
            }
        }
        return text;
    }

    std::vector<std::string> mailboxFiles() const
    {
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(rpcDir(), ec))
            files.push_back(e.path().filename().string());
        return files;
    }

    ~Sandbox()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

private:
    Sandbox()
    {
        char tmpl[] = "/tmp/velmora-ae-XXXXXX";
        const char *made = mkdtemp(tmpl);
        root_ = made ? made : "/tmp";
        fs::create_directories(rpcDir());
        setenv("SELVO_RPC_DIR", rpcDir().c_str(), 1);
        setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        setenv("HOME", (root_ + "/home").c_str(), 1);
        // Qt's runtime folder for the filter application, which otherwise
        // makes one of its own under /tmp that nothing removes.
        const std::string runtime = root_ + "/runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("SELVO_RPC_LOG", "1", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        unsetenv("SELVO_ABOUT_CLOSE_MS");
        // A dead child is noticed within 100 ms; a stopped child that does
        // not end is killed after half a second.
        setenv("SELVO_RPC_TIMES", "poll=100,watchdog=200,child_exit=500,eraser=500,eraser_retry=20", 1);
    }
    std::string root_;
};

struct ChildProcess {
    pid_t pid;
    char state;
    std::string comm;
};

// Processes whose parent is this test, zombies included.
inline std::vector<ChildProcess> childProcesses()
{
    std::vector<ChildProcess> out;
    DIR *d = opendir("/proc");
    if (!d)
        return out;
    while (dirent *e = readdir(d)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0)
            continue;
        const std::string stat = readFile("/proc/" + std::string(e->d_name) + "/stat");
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
            continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid == static_cast<long>(getpid()))
            out.push_back(ChildProcess{pid, state, stat.substr(open + 1, close - open - 1)});
    }
    closedir(d);
    return out;
}

// The running children (zombies left out: they are no longer running, but
// the checks at the end of a test still count them).
inline std::vector<pid_t> runningChildren()
{
    std::vector<pid_t> pids;
    for (const auto &c : childProcesses())
        if (c.state != 'Z' && c.state != 'X')
            pids.push_back(c.pid);
    return pids;
}

// A child of this process has ended and can be collected (it is left for
// its owner to collect); any other process: it is gone.
inline bool hasEnded(pid_t pid)
{
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return ::kill(pid, 0) != 0;
    return info.si_pid == pid;
}

// Waits (bounded) until the link's leftovers of a stopped session are gone.
inline bool eventually(const std::function<bool()> &done, std::chrono::milliseconds bound = std::chrono::seconds(5))
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A host session on an effect bundle. The end of every test sets the effect
// down (a host's last command) and then checks that nothing is left.
class EffectTest : public ::testing::Test {
protected:
    void SetUp() override { Sandbox::instance(); }

    void load(const std::string &bundle) { host = std::make_unique<Host>(bundle); }

    void TearDown() override
    {
        if (host) {
            host->globalSetdown();
            host.reset();
        }
        EXPECT_TRUE(eventually([] { return childProcesses().empty(); }))
            << "a child process of the effect is left";
        EXPECT_TRUE(eventually([] { return Sandbox::instance().mailboxFiles().empty(); }))
            << "a mailbox file is left";
    }

    void expectBalancedSuites()
    {
        for (const auto &s : host->suiteUse())
            EXPECT_EQ(s.second.acquired, s.second.released) << s.first;
    }

    std::unique_ptr<Host> host;
};

} // namespace AeTest

/*
 * Tests the Linux platform layer of VRPC: launching, watching, ending and collecting child
 * processes, making folders, finding the log folder, showing alerts and the shared globals. A
 * child is started through a handle, watched either by handle or by raw process number, collected
 * with waitProcessMaster and released with freeProcessIdMaster. Several checks read the kernel's
 * own view through /proc or kill(pid, 0), not only the layer's answers. Tests that change signal
 * dispositions, the signal mask or SIGCHLD handling restore them right after the launch, because
 * these settings are process-wide and would reach later tests.
 */
#include "TransportTestSupport.h"

#include "VRPC/Platform.h"
#include "VRPC/RpcUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <iterator>
#include <vector>
#include <fstream>
#include <thread>
#include <cstdint>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Selvo::VRPC;
using namespace TransportTest;

namespace {

// A child of this process that has ended but is not collected yet.
pid_t makeZombie()
{
    // The child leaves with _exit so it runs no atexit handlers or test teardown of the parent's
    // copy.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    // Polls until /proc/<pid>/stat reports state Z, so each caller gets a process that has ended
    // but is not yet collected.
    waitUntil([pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The state comes after the last ')' because the command name in parentheses may itself
        // hold ')' or spaces; in "123 (a) b) Z 1", rfind finds the second ')' and close + 2 is the
        // 'Z'.
        const auto close = line.rfind(')');
        return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
    });
    // The caller must collect this pid with waitpid, or it stays a zombie for the rest of the run.
    return pid;
}

bool pidGoneFromSystem(pid_t pid)
{
    // Signal 0 only probes; ESRCH alone means no such process, while EPERM would mean it exists
    // but belongs to someone else.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Asks the child `h` to end, which it must do by that request (SIGTERM),
// and frees it.
void expectTheEndRequestEnds(ProcessHandle h)
{
    killProcessMaster(h);
    ASSERT_TRUE(waitProcessMaster(h, std::chrono::seconds(20)));
    const int status = processExitStatusMaster(h);
    // The status is a raw wait status, so it is decoded with the W macros.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    freeProcessIdMaster(h);
}

} // namespace

// Numbers that kill(2) treats as groups (0, -1, negatives) must report not running, as must values
// outside pid_t; narrowed to 32 bits, INT_MAX + 1 would become a negative group number.
TEST(ProcessLiveness, ByNumber)
{
    // A process that ran and was collected.
    const pid_t ended = startPeer({"exit", "0"});
    // waitPeer collects the peer, so its number names no process any more.
    ASSERT_EQ(waitPeer(ended), 0);
    const pid_t zombie = makeZombie();

    struct Case
    {
        const char* what;
        std::int64_t number;
        bool running;
    };
    const Case cases[] = {
        {"this process", currentProcessNumber(), true},
        {"pid 0 (would name the process group)", 0, false},
        {"pid -1 (would name every process)", -1, false},
        {"a negative pid", -12345, false},
        {"lowest 64-bit number", INT64_MIN, false},
        {"beyond the pid range", std::int64_t(INT_MAX) + 1, false},
        {"a collected process", ended, false},
        {"a zombie", zombie, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(processIsRunningSlave(c.number), c.running) << c.what;

    // The zombie really still exists for the kernel; only liveness says gone.
    EXPECT_EQ(::kill(zombie, 0), 0);
    ::waitpid(zombie, nullptr, 0);
    // The process's own number is getpid widened to 64 bits.
    EXPECT_EQ(currentProcessNumber(), std::int64_t(::getpid()));
}

// Handle 0 is the empty handle: each query gives a neutral value (not running, number 0, status
// -1), and kill and free must accept it.
TEST(ProcessLiveness, EmptyHandle)
{
    EXPECT_FALSE(processIsRunningMaster(0));
    EXPECT_EQ(processToNumberMaster(0), 0);
    EXPECT_EQ(processExitStatusMaster(0), -1);
    EXPECT_TRUE(processIsEmpty(0));
    killProcessMaster(0);
    freeProcessIdMaster(0);
}

TEST(ChildProcess, LaunchWaitAndReap)
{
    // The peer ends with code 7, which must come back through the wait status.
    const ProcessHandle h = startProcessMaster(peerPath(), {"exit", "7"});
    ASSERT_NE(h, 0u);
    const pid_t pid = pid_t(processToNumberMaster(h));
    EXPECT_GT(pid, 0);
    ASSERT_TRUE(waitProcessMaster(h, std::chrono::seconds(20)));
    EXPECT_FALSE(processIsRunningMaster(h));
    const int status = processExitStatusMaster(h);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    // Collected: no zombie left behind.
    EXPECT_TRUE(pidGoneFromSystem(pid));
    freeProcessIdMaster(h);
}

TEST(ChildProcess, KilledChildIsDetected)
{
    const ProcessHandle h = startProcessMaster(peerPath(), {"sleep"});
    const pid_t pid = pid_t(processToNumberMaster(h));
    EXPECT_TRUE(processIsRunningMaster(h));
    EXPECT_TRUE(processIsRunningSlave(pid));

    // The kill goes around the handle, so the handle must notice an ending it did not cause.
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // Seen by number (the zombie counts as gone) ...
    EXPECT_TRUE(waitUntil([pid] { return !processIsRunningSlave(pid); }));
    // ... and through the handle, which collects it.
    EXPECT_TRUE(waitProcessMaster(h, std::chrono::seconds(20)));
    const int status = processExitStatusMaster(h);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_TRUE(pidGoneFromSystem(pid));
    freeProcessIdMaster(h);
}

// SIG_IGN dispositions and the signal mask survive fork and exec, so the launch itself must reset
// SIGTERM in the child for the end request to work.
TEST(ChildProcess, TerminateRequestEndsAChildEvenWhenTheHostIgnoresIt)
{
    // A host that ignores or blocks SIGTERM must not pass that on.
    struct sigaction old;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGTERM, &ignore, &old);
    sigset_t block, oldMask;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &block, &oldMask);

    // Launched while SIGTERM is both ignored and blocked in this thread.
    const ProcessHandle h = startProcessMaster(peerPath(), {"sleep"});

    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGTERM, &old, nullptr);

    // The handle's end request must still end the child by SIGTERM.
    expectTheEndRequestEnds(h);
}

namespace {

// The signals a process ignores, from the kernel's account of it.
sigset_t ignoredSignalsOf(pid_t pid)
{
    // The SigIgn line is a hex mask in which bit n - 1 stands for signal n; a mask of 0x1 means
    // only signal 1 is ignored.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    unsigned long long mask = 0;
    while (std::getline(status, line))
        if (line.rfind("SigIgn:", 0) == 0)
            mask = std::stoull(line.substr(7), nullptr, 16);
    sigset_t set;
    sigemptyset(&set);
    for (int sig = 1; sig <= 64; ++sig)
        if (mask & (1ull << (sig - 1)))
            sigaddset(&set, sig);
    return set;
}

// An empty handler gives the "caught" disposition; exec resets caught signals to default, which
// the child checks expect.
extern "C" void noteSignal(int) {}

} // namespace

TEST(ChildProcess, ASignalTheHostIgnoresStaysIgnoredButTheEndRequest)
{
    // A host under nohup, or a background job that ignores Ctrl-C, keeps its
    // filter application through the hang-up or interrupt that reaches the
    // whole process group; the end request (SIGTERM) still works, and
    // SIGCHLD keeps its default. A handler of the host is the host's own:
    // the child has the default action.
    enum class Host { Ignores, Catches };
    struct Case {
        int sig;
        Host host;
        bool ignoredInChild;
    };
    const Case cases[] = {
        {SIGHUP, Host::Ignores, true},   {SIGINT, Host::Ignores, true},    {SIGQUIT, Host::Ignores, true},
        {SIGPIPE, Host::Ignores, true},  {SIGTTOU, Host::Ignores, true},   {SIGTERM, Host::Ignores, false},
        {SIGCHLD, Host::Ignores, false}, {SIGUSR1, Host::Catches, false}, {SIGALRM, Host::Catches, false},
    };
    // Each case's previous disposition is kept, so the host is put back exactly as before.
    std::vector<struct sigaction> old(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        struct sigaction sa = {};
        sa.sa_handler = cases[i].host == Host::Ignores ? SIG_IGN : noteSignal;
        sigemptyset(&sa.sa_mask);
        ASSERT_EQ(::sigaction(cases[i].sig, &sa, &old[i]), 0);
    }
    // The launch happens while all nine dispositions are in force.
    const ProcessHandle h = startProcessMaster(peerPath(), {"sleep"});
    std::vector<struct sigaction> after(std::size(cases));
    // Restoring also captures the disposition in force after the launch, so the next loop can
    // check that the launch did not change the host.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        ::sigaction(cases[i].sig, &old[i], &after[i]);

    // The launch left the host's dispositions as they were.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(after[i].sa_handler, cases[i].host == Host::Ignores ? SIG_IGN : noteSignal)
            << strsignal(cases[i].sig);
    // The child's ignored set is read from the kernel while it is still running.
    const sigset_t ignored = ignoredSignalsOf(pid_t(processToNumberMaster(h)));
    for (const Case& c : cases)
        EXPECT_EQ(sigismember(&ignored, c.sig) == 1, c.ignoredInChild) << strsignal(c.sig);
    expectTheEndRequestEnds(h);
}

TEST(ChildProcess, FreeingARunningChildEndsAndCollectsIt)
{
    // Short link timings keep any waiting inside the free brief.
    ScopedLinkTimes times(shortLinkTimes());
    // The same check runs for both peer modes.
    for (const char* mode : {"sleep", "ignore-term"}) {
        const ProcessHandle h = startProcessMaster(peerPath(), {mode});
        const pid_t pid = pid_t(processToNumberMaster(h));
        // Let the peer install its signal disposition.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        freeProcessIdMaster(h);
        EXPECT_TRUE(pidGoneFromSystem(pid)) << mode;
    }
}

TEST(ChildProcess, NoDescriptorOfTheHostLeaksIntoTheChild)
{
    TempDir dir;
    // A descriptor without close-on-exec, as a careless host might hold.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 3);
    const std::string out = dir.file("fds.txt");
    const ProcessHandle h = startProcessMaster(peerPath(), {"fds", out});
    ASSERT_TRUE(waitProcessMaster(h, std::chrono::seconds(20)));
    freeProcessIdMaster(h);
    ::close(leaky);

    // The peer writes the numbers of its open descriptors; only 0, 1 and 2 may appear.
    std::istringstream fds(readFile(out));
    std::vector<int> open;
    for (int fd; fds >> fd;)
        open.push_back(fd);
    EXPECT_FALSE(open.empty());
    for (int fd : open)
        EXPECT_LT(fd, 3) << "descriptor " << fd << " reached the child";
}

// With SIGCHLD ignored the kernel collects ended children itself, so the handle cannot rely on
// reading an exit status and must still report the child as ended.
TEST(ChildProcess, HostThatCollectsEveryChildDoesNotConfuseLiveness)
{
    struct sigaction old;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGCHLD, &ignore, &old); // the kernel collects children itself
    const ProcessHandle h = startProcessMaster(peerPath(), {"exit", "0"});
    const bool ended = waitProcessMaster(h, std::chrono::seconds(20));
    ::sigaction(SIGCHLD, &old, nullptr);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(processIsRunningMaster(h));
    // Once ended, the number may already belong to another process.
    killProcessMaster(h); // must not signal a number that may be reused
    freeProcessIdMaster(h);
}

// Both a missing file and one without execute permission (0600) must fail as an exception from the
// launch call itself.
TEST(ChildProcess, LaunchFailureIsReported)
{
    TempDir dir;
    EXPECT_THROW(startProcessMaster(dir.file("missing"), {}), std::runtime_error);
    writeFile(dir.file("not-executable"), "#!/bin/sh\n", 0600);
    EXPECT_THROW(startProcessMaster(dir.file("not-executable"), {}), std::runtime_error);
}

TEST(ChildProcess, VariadicFormsPassTheirArguments)
{
    // One form takes an argument count before the arguments; the other takes a single argument.
    const ProcessHandle a = startProcessMaster(peerPath().c_str(), 2, "exit", "5");
    const ProcessHandle b = startProcessMaster(peerPath().c_str(), "sleep");
    ASSERT_TRUE(waitProcessMaster(a, std::chrono::seconds(20)));
    EXPECT_EQ(WEXITSTATUS(processExitStatusMaster(a)), 5);
    EXPECT_TRUE(processIsRunningMaster(b));
    freeProcessIdMaster(a);
    // b is still sleeping; freeing a running child ends and collects it.
    freeProcessIdMaster(b);
}

// An existing folder counts as success, repeated or trailing slashes are accepted, a path below a
// regular file fails, and the empty path fails.
TEST(Folders, CreatePath)
{
    TempDir dir;
    writeFile(dir.file("file"), "keep");
    ::mkdir(dir.file("existing").c_str(), 0755);
    writeFile(dir.file("existing/content"), "stays");

    struct Case
    {
        std::string path;
        bool created;
    };
    const Case cases[] = {
        {dir.file("existing"), true},
        {dir.file("a/b/c"), true},
        {dir.file("trailing/slash/"), true},
        {dir.file("double//slash"), true},
        {dir.file("file/below"), false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CreatePath(c.path), c.created) << c.path;
        struct stat st;
        if (c.created) {
            EXPECT_TRUE(::stat(c.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << c.path;
        }
    }
    // Neither the existing folder's content nor the blocking file may be touched.
    EXPECT_EQ(readFile(dir.file("existing/content")), "stays");
    EXPECT_EQ(readFile(dir.file("file")), "keep");
}

// An absolute XDG_STATE_HOME is used with any trailing slash dropped; unset, empty or relative
// values fall back to HOME/.local/state, and SELVO/Logs is appended in every case.
TEST(Folders, LogPathFollowsTheXdgStateFolder)
{
    struct Case
    {
        std::optional<std::string> state;
        std::optional<std::string> home;
        std::string expected;
    };
    const Case cases[] = {
        {std::string("/x/state"), std::string("/home/u"), "/x/state/SELVO/Logs"},
        {std::string("/x/state/"), std::string("/home/u"), "/x/state/SELVO/Logs"},
        {std::nullopt, std::string("/home/u"), "/home/u/.local/state/SELVO/Logs"},
        {std::string(""), std::string("/home/u"), "/home/u/.local/state/SELVO/Logs"},
        // A relative value is invalid by the XDG rules and ignored.
        {std::string("relative/state"), std::string("/home/u"), "/home/u/.local/state/SELVO/Logs"},
    };
    for (const Case& c : cases) {
        // std::nullopt stands for an unset variable, as the trace label shows.
        ScopedEnv state("XDG_STATE_HOME", c.state);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(GetLogPath(), c.expected) << c.state.value_or("(unset)");
    }
}

TEST(Alert, GoesToTheSinkTheLinkLogAndStandardError)
{
    LinkLogCapture log;
    std::vector<std::pair<std::string, std::string>> shown;
    // setAlertSink returns the sink it replaces, so the test can put it back.
    const AlertSink previous = setAlertSink([&shown](const std::string& title, const std::string& text) {
        shown.emplace_back(title, text);
    });
    testing::internal::CaptureStderr();
    // One call must reach three places: the sink (title and text apart), standard error and the
    // link log (both as "VRPC Error: text").
    show_string_to_user("the filter application is gone");
    const std::string err = testing::internal::GetCapturedStderr();
    setAlertSink(previous);

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "VRPC Error");
    EXPECT_EQ(shown[0].second, "the filter application is gone");
    EXPECT_NE(err.find("VRPC Error: the filter application is gone\n"), std::string::npos);
    EXPECT_NE(log.text().find("VRPC Error: the filter application is gone\n"), std::string::npos);

    // The default sink is back: nothing reaches the old one.
    show_string_to_user("second");
    // The capture list did not grow, so the second alert went only to the restored sink.
    EXPECT_EQ(shown.size(), 1u);
}

// At start the shutdown flag is false, host_id is 0 and no broker is set; sbroker reads sbroker_,
// which is written here only under smtx.
TEST(Globals, StartValuesAndBrokerUnderItsMutex)
{
    EXPECT_FALSE(shutdown.load());
    EXPECT_EQ(host_id.load(), 0u);
    EXPECT_EQ(sbroker(), nullptr);
    // Any non-null address serves, since the pointer is only compared.
    Broker* fake = reinterpret_cast<Broker*>(&smtx); // only compared, never used
    {
        std::lock_guard<std::mutex> lock(smtx);
        sbroker_ = fake;
    }
    EXPECT_EQ(sbroker(), fake);
    {
        std::lock_guard<std::mutex> lock(smtx);
        // Reset to null so later tests see the start value again.
        sbroker_ = nullptr;
    }
}

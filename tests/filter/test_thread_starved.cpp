// The engine where threads cannot be started (no memory for their stacks, a
// limit on threads): its pool keeps the threads it got, down to none, and
// every frame paints the bytes it paints with all of them. The failure is
// made real by a preloaded pthread_create that fails after a given number
// of threads. And where memory runs out on the worker threads: the work
// fails with std::bad_alloc on the thread that asked for it, with nothing
// left waiting.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ProbeRun {
    int status = -1;  // the wait status
    std::string out;
};

// Runs the probe with `threadsLeft` threads allowed (negative: no limit)
// and the given argument (none when null); a probe still running after
// `seconds` is ended by SIGALRM.
ProbeRun runProbe(int threadsLeft, const char* argument = nullptr, unsigned seconds = 60)
{
    ProbeRun r;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return r;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        setenv("LD_PRELOAD", THREAD_LIMIT_SHIM, 1);
        // A sanitizer's runtime wants to be the first library; the shim
        // only passes calls on, so it may come first.
        const char* asan = getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
        if (threadsLeft >= 0)
            setenv("VELMORA_THREADS_LEFT", std::to_string(threadsLeft).c_str(), 1);
        else
            unsetenv("VELMORA_THREADS_LEFT");
        alarm(seconds);
        execl(STARVED_PROBE, STARVED_PROBE, argument, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    char buf[4096];
    for (;;) {
        const ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n > 0)
            r.out.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(pipeFds[0]);
    waitpid(pid, &r.status, 0);
    return r;
}

std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

std::string afterFirstLine(const std::string& text)
{
    const std::size_t nl = text.find('\n');
    return nl == std::string::npos ? std::string() : text.substr(nl + 1);
}

} // namespace

TEST(StarvedThreads, ThePoolKeepsTheThreadsItGotAndPaintsTheSameBytes)
{
    const ProbeRun all = runProbe(-1);
    ASSERT_TRUE(WIFEXITED(all.status) && WEXITSTATUS(all.status) == 0) << all.status << "\n" << all.out;
    int workers = 0;
    ASSERT_EQ(std::sscanf(all.out.c_str(), "workers %d", &workers), 1) << all.out;
    if (workers < 3)
        GTEST_SKIP() << "this machine gives the pool " << workers << " workers; a starved pool needs more to show";
    const std::string paintings = afterFirstLine(all.out);
    ASSERT_NE(paintings.find(" 1 "), std::string::npos) << all.out;
    ASSERT_EQ(paintings.find(" 0 "), std::string::npos) << "a frame was refused:\n" << all.out;

    // No thread at all, and fewer than asked for: the work runs on the
    // threads there are, to the same bytes.
    for (const int left : {0, 2}) {
        SCOPED_TRACE(left);
        const ProbeRun starved = runProbe(left);
        ASSERT_TRUE(WIFEXITED(starved.status) && WEXITSTATUS(starved.status) == 0)
            << "wait status " << starved.status << "\n" << starved.out;
        EXPECT_EQ(firstLine(starved.out), "workers " + std::to_string(left));
        EXPECT_EQ(afterFirstLine(starved.out), paintings);
    }
}

// Memory that runs out on the solver's helpers, whether they solve planes
// side by side or sweep one plane as a wavefront, fails the solve with
// std::bad_alloc: no helper's failure ends the process, and no thread waits
// for a task or a diagonal that will never be finished. The engine solves
// again once memory is back.
TEST(StarvedThreads, MemoryRunningOutOnTheWorkersFailsTheSolve)
{
    const ProbeRun r = runProbe(-1, "--failing-workers");
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << "wait status " << r.status << "\n" << r.out;
    int workers = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "workers %d", &workers), 1) << r.out;
    if (workers == 0)
        GTEST_SKIP() << "this machine gives the pool no workers";
    EXPECT_EQ(afterFirstLine(r.out), "failed\nsolved\nfailed\nsolved\n");
}

// Memory that runs out while a worker paints a stroke fails the strokes'
// run, and with it the frame, with std::bad_alloc on the thread that queued
// them: the failed stroke counts as finished, so nothing waits for it for
// ever. The queue paints again once memory is back.
TEST(StarvedThreads, MemoryRunningOutInAStrokeFailsTheStrokes)
{
    const ProbeRun r = runProbe(-1, "--failing-strokes", 20);
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0)
        << "wait status " << r.status << " (" << (WIFSIGNALED(r.status) ? strsignal(WTERMSIG(r.status)) : "exited")
        << ")\n" << r.out;
    int workers = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "workers %d", &workers), 1) << r.out;
    if (workers == 0)
        GTEST_SKIP() << "this machine gives the pool no workers";
    EXPECT_EQ(afterFirstLine(r.out), "failed\npainted\n");
}

// Runs part of a test in a process of its own (forked from the test), so
// that a host frozen or crashed by a plug-in becomes a test failure instead
// of taking the whole test program with it: the part's process is waited for
// within a limit and killed when it overruns.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <thread>

namespace TestSupport {

struct IsolatedOutcome {
    bool finished = false; // ended within the limit
    bool exited = false;   // ended by returning (not by a signal)
    int code = -1;         // what the part returned
    int signal = 0;        // the signal that ended it
    bool ok() const { return finished && exited && code == 0; }
    std::string describe() const
    {
        if (!finished)
            return "still running at the limit (a hang)";
        if (!exited)
            return "ended by signal " + std::to_string(signal);
        return "returned " + std::to_string(code);
    }
};

// Runs `part` in a forked process that ends with the code it returns (an
// exception gives 99) and waits at most `limit` for it.
inline IsolatedOutcome runIsolated(const std::function<int()> &part, std::chrono::milliseconds limit)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return IsolatedOutcome{};
    if (pid == 0) {
        int code = 99;
        try {
            code = part();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "isolated part failed: %s\n", e.what());
        } catch (...) {
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    IsolatedOutcome out;
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            out.finished = true;
            break;
        }
        if (got < 0 || std::chrono::steady_clock::now() >= end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return out;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    out.exited = WIFEXITED(status);
    out.code = out.exited ? WEXITSTATUS(status) : -1;
    out.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return out;
}

} // namespace TestSupport

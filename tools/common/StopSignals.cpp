#include "StopSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace Selvo {
namespace Tools {

namespace {

volatile std::sig_atomic_t gSignal = 0;
int gWakeRead = -1;
std::atomic<int> gWakeWrite{-1};

extern "C" void onStopSignal(int sig)
{
    if (gSignal == 0)
        gSignal = sig;
    const int saved = errno;
    const int fd = gWakeWrite.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const char c = 's';
        // A full pipe already holds a wake-up.
        if (::write(fd, &c, 1) < 0) {
        }
    }
    errno = saved;
}

extern "C" void onClosedPipe(int) {}
extern "C" void onFileSizeLimit(int) {}

// Wakes the thread waiting in waitUntil() to look at its condition again.
void wakeWaiter()
{
    const int fd = gWakeWrite.load();
    if (fd >= 0) {
        const char c = 'w';
        if (::write(fd, &c, 1) < 0) {
        }
    }
}

// Blocks until `done()` holds (checked on every wake-up) or a stop signal
// has come; true when `done()` holds.
bool waitUntil(const std::function<bool()> &done)
{
    for (;;) {
        if (done())
            return true;
        if (stopSignal() != 0)
            return false;
        if (gWakeRead < 0) {
            // No pipe: look again now and then.
            ::usleep(20000);
            continue;
        }
        pollfd p{gWakeRead, POLLIN, 0};
        if (::poll(&p, 1, -1) > 0) {
            char buf[64];
            while (::read(gWakeRead, buf, sizeof buf) > 0) {
            }
        }
    }
}

// Sends `sig` to `handler` from now on, unless it was ignored when the
// program started (a run in the background with nohup, say).
void catchUnlessIgnored(int sig, void (*handler)(int))
{
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
        return;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // Interrupted system calls of the other threads carry on.
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
}

} // namespace

bool installStopSignals()
{
    if (gWakeRead >= 0)
        return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    gWakeRead = fds[0];
    gWakeWrite = fds[1];
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        catchUnlessIgnored(sig, onStopSignal);
    return true;
}

void outliveClosedOutput()
{
    catchUnlessIgnored(SIGPIPE, onClosedPipe);
}

void keepStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free number: this one, the lower ones being open.
            const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != fd)
                ::close(null);
        }
}

void outliveFileSizeLimit()
{
    catchUnlessIgnored(SIGXFSZ, onFileSizeLimit);
}

int stopSignal()
{
    return gSignal;
}

int stopStatus(int signal)
{
    return 128 + signal;
}

std::string signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(signal);
    }
}

std::string stopReport(std::size_t painted, std::size_t total)
{
    return "stopped by " + signalName(stopSignal()) + "; " + std::to_string(painted) + " of " + std::to_string(total) +
           " frames painted";
}

StoppableWork::StoppableWork(std::function<void()> work) : state_(std::make_shared<State>())
{
    std::thread([state = state_, work = std::move(work)] {
        // A failure of the work (no memory for a large frame) is the
        // waiter's to report; escaping this thread it would end the process.
        try {
            work();
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        wakeWaiter();
    }).detach();
}

bool StoppableWork::wait() const
{
    if (!waitUntil([this] { return done(); }))
        return false;
    if (state_->error)
        std::rethrow_exception(state_->error);
    return true;
}

void printProblem(std::FILE *to, const char *program, const char *format, std::va_list ap)
{
    std::fprintf(to, "%s: ", program);
    std::vfprintf(to, format, ap);
    std::fputc('\n', to);
    std::fflush(to);
}

} // namespace Tools
} // namespace Selvo

// Ending a painting tool cleanly when it is told to stop (Ctrl-C in the
// terminal, SIGTERM, a closed terminal's SIGHUP).
//
// The handler only notes the first signal and writes a byte to a pipe; all
// waiting and every clean-up happen on the thread that waits for a
// StoppableWork. Long work (a frame being painted) runs on a thread of its
// own, so that the caller can leave the wait as soon as a signal comes.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace Selvo {
namespace Tools {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP. A signal that was
// ignored when the program started (a run in the background with nohup,
// say) stays ignored. False when the wake-up pipe cannot be made.
bool installStopSignals();

// A closed output (a pipe whose reader has gone, as with `| head -1`) does
// not end the run: the lines are a report and the pictures the job.
// SIGPIPE gets a handler that does nothing, so that a write to such a pipe
// fails instead of killing the process (a program started from here gets
// the default action back). A SIGPIPE ignored at the start stays ignored.
void outliveClosedOutput();

// A standard input, output or error that the program was started without
// (`2>&-`) gets /dev/null in its place, so that no file the program opens
// later takes its number and receives what is meant for the terminal (nor
// becomes the standard error of a program it starts). Called first thing
// in main.
void keepStandardStreams();

// A write past the file-size limit (`ulimit -f`) fails with EFBIG ("File
// too large") like any other failed write, instead of killing the process
// with SIGXFSZ: that picture fails with its reason and the run goes on.
// As with SIGPIPE the handler does nothing, and a program started from
// here gets the default action back.
void outliveFileSizeLimit();

// The first stop signal received, or 0.
int stopSignal();

// The exit status of a program ended by `signal` (128 + its number: 130 for
// SIGINT, 143 for SIGTERM, 129 for SIGHUP).
int stopStatus(int signal);

// "SIGINT", "SIGTERM", "SIGHUP" (or "signal <n>").
std::string signalName(int signal);

// How far a run got when the stop signal came, as the painting tools end
// with it: "stopped by SIGINT; 2 of 5 frames painted".
std::string stopReport(std::size_t painted, std::size_t total);

// Work on a thread of its own (detached), so that a stop signal need not
// wait for it. After a stop the work goes on: what it writes must outlive
// it, or the caller must wait for done() before it goes, or leave the
// process. A thread that cannot be started throws std::system_error from
// the constructor; nothing runs then.
class StoppableWork {
public:
    explicit StoppableWork(std::function<void()> work);

    // Blocks until the work has ended (true) or a stop signal has come
    // (false). Work that ended with an exception (no memory, say) throws it
    // here.
    bool wait() const;
    // Whether the work has ended.
    bool done() const { return state_->done.load(); }

private:
    struct State {
        std::atomic<bool> done{false};
        std::exception_ptr error; // set before done
    };
    std::shared_ptr<State> state_;
};

// One line "<program>: <formatted text>" on `to`, flushed at once: how the
// painting tools say what went wrong.
void printProblem(std::FILE *to, const char *program, const char *format, std::va_list ap);

} // namespace Tools
} // namespace Selvo

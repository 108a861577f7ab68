#pragma once
// The link's operating-system services behind one thin seam: launching,
// watching and ending processes, the user-facing "VRPC Error" alert, folders
// and the log folder, plus the process-wide globals the link shares with the
// filter application's main loop. Everything else in the link goes through
// these operations only.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Selvo {
namespace VRPC {

class Broker;

// ---------------------------------------------------------------------------
// Process-wide globals of the link.

// The link of this process is shut down; every loop and wait of the link ends
// on it, and so does the filter application's main loop. Building a link end
// clears it; the shutdown of the newest link end sets it (an older end that
// goes away later leaves a newer link running).
extern std::atomic<bool> shutdown;
// Process number of the host (0 until known).
extern std::atomic<std::uint64_t> host_id;
// Host kind received with the parameter set-up request.
extern std::atomic<int> host;
// The filter application's broker (null in the plug-ins); guarded by smtx.
extern Broker* sbroker_;
extern std::mutex smtx;
// The After Effects plug-in's parameter count.
extern std::atomic<int> num_params;

// sbroker_, read under smtx.
Broker* sbroker();

// ---------------------------------------------------------------------------
// Master side: a launched child, identified by a 64-bit handle (0 = none).
// The handle owns the child's bookkeeping until freeProcessIdMaster().

using ProcessHandle = std::uint64_t;

// Launches the executable at `path` with `args` (UTF-8 texts) through
// posix_spawn, safe inside a multi-threaded host: the child gets the host's
// environment and working folder, an empty signal mask and no descriptor of
// the host other than 0, 1 and 2. A signal the host ignores stays ignored
// in the child (a hang-up that a run under nohup ignores must not end its
// filter application), except SIGTERM, the end request, and SIGCHLD, which
// the child gets with their default actions; every other signal has its
// default action. The host's own signal handling is never changed. Throws
// std::runtime_error when the launch fails.
ProcessHandle startProcessMaster(const std::string& path, const std::vector<std::string>& args);
// C-style form: `count` const char* arguments follow.
ProcessHandle startProcessMaster(const char* path, int count, ...);
// The same with a single argument.
ProcessHandle startProcessMaster(const char* path, const char* arg);

// Whether the child still runs (false for 0). A child found ended is reaped
// here, so it never lingers as a zombie.
bool processIsRunningMaster(ProcessHandle handle);
// Asks the child to terminate (SIGTERM); nothing once it has been reaped.
void killProcessMaster(ProcessHandle handle);
// The child's process id, 0 for 0.
std::int64_t processToNumberMaster(ProcessHandle handle);
// The child's exit status as waitpid() reported it, -1 while unknown.
int processExitStatusMaster(ProcessHandle handle);
// Waits until the child has ended or `timeout` has passed (reaping it);
// returns whether it has ended.
bool waitProcessMaster(ProcessHandle handle, std::chrono::milliseconds timeout);
// Releases the handle. A child that still runs is terminated first (SIGTERM,
// then SIGKILL after linkTimes().childExit) and reaped, so no zombie and no
// untracked process remains.
void freeProcessIdMaster(ProcessHandle handle);

// ---------------------------------------------------------------------------
// Slave side and common: processes by number.

// Whether a process with this id exists and has not ended: false for ids of
// 0 or less, ids out of range, ids that do not exist and zombies.
bool processIsRunningSlave(std::int64_t number);
inline std::int64_t processToNumberSlave(std::int64_t number) { return number; }
inline std::int64_t processFromNumberSlave(std::int64_t number) { return number; }
// This process's id.
std::int64_t currentProcessNumber();
inline bool processIsEmpty(ProcessHandle handle) { return handle == 0; }

// ---------------------------------------------------------------------------
// The user-facing alert.

// Receives every alert: title "VRPC Error" and the text. The sink must not
// block on a user: a link thread calls it (a GUI sink queues the text to its
// own thread). The default sink does nothing more than the standard error
// line that every alert gets anyway.
using AlertSink = std::function<void(const std::string& title, const std::string& text)>;
// Installs `sink` (an empty function restores the default); returns the
// previous one.
AlertSink setAlertSink(AlertSink sink);

// Debug line "Show string to user: ...", then the alert: a line on the link
// log and on standard error, and the alert sink.
void show_string_to_user(const std::string& text);

namespace Detail {
// The alert without a link log line of its own (the caller has logged it):
// standard error, then the alert sink.
void presentAlert(const std::string& text);
} // namespace Detail

// ---------------------------------------------------------------------------
// Folders.

// Creates `path` with every missing parent folder (mode 0700 for new ones);
// true when the folder exists afterwards. An existing folder is left alone.
bool CreatePath(const std::string& path);
// The link's log folder: $XDG_STATE_HOME (when absolute), else
// .local/state in userHomeFolder() (UserFolders.h), followed by
// "/SELVO/Logs".
std::string GetLogPath();

// ---------------------------------------------------------------------------
// Scope object kept for the shape of the filter application's main; there is
// no autorelease pool to manage here.
class AutoreleasePool
{
public:
    AutoreleasePool() = default;
    ~AutoreleasePool() = default;
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;
};

// System-log hook of the link's log lines: does nothing.
inline void write_string_to_system_log(const char*) {}
// Window helpers without a use on this platform.
inline void* createWindow() { return nullptr; }
inline void deleteWindow(void*) {}
inline void bringProcessToFrontByNumber(std::int64_t) {}
inline void bringCurrentProcessToFront() {}

} // namespace VRPC
} // namespace Selvo

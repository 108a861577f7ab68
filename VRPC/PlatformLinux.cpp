// The platform layer on Linux: POSIX processes, XDG folders and an alert that
// goes to standard error and a replaceable sink.

#include "Platform.h"

#include "LinkTimes.h"
#include "RpcUtils.h"
#include "UserFolders.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Selvo {
namespace VRPC {

std::atomic<bool> shutdown{false};
std::atomic<std::uint64_t> host_id{0};
std::atomic<int> host{0};
Broker* sbroker_ = nullptr;
std::mutex smtx;
std::atomic<int> num_params{0};

Broker* sbroker()
{
    std::lock_guard<std::mutex> lock(smtx);
    return sbroker_;
}

// ---------------------------------------------------------------------------
// Launched children.

namespace {

// What a handle points to: the child's id and whether it has been reaped.
// Once reaped the id may belong to another process, so it is never signalled
// again.
struct ChildTask
{
    std::mutex mutex;
    pid_t pid = 0;
    bool reaped = false;
    int status = -1;
};

ChildTask* taskOf(ProcessHandle handle)
{
    return reinterpret_cast<ChildTask*>(static_cast<std::uintptr_t>(handle));
}

// Collects the child's end if it has come; the task's mutex is held.
// `block` waits for it.
void reapLocked(ChildTask& task, bool block)
{
    while (!task.reaped) {
        int status = 0;
        const pid_t r = ::waitpid(task.pid, &status, block ? 0 : WNOHANG);
        if (r == task.pid) {
            task.reaped = true;
            task.status = status;
        } else if (r == 0) {
            return; // still running
        } else if (errno == EINTR) {
            continue;
        } else {
            // ECHILD: someone else in this process collected it (a host that
            // reaps every child, or SIGCHLD set to be ignored). It is gone.
            task.reaped = true;
        }
    }
}

// The signals that the child gets with their default action although the
// host ignores them. Every other signal the host ignores stays ignored in
// the child: a run under nohup, or a background job that ignores Ctrl-C,
// must not lose its filter application to the hang-up or the interrupt
// that reaches the whole process group. Two are reset all the same:
// SIGTERM, the plug-in's own request to end its child, which must work
// whatever the host does with it; and SIGCHLD, whose default action
// discards it anyway, while ignoring it would change how the child's own
// children are collected. The host's dispositions are only read.
sigset_t childSignalDefaults()
{
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGCHLD);
    return defaults;
}

} // namespace

ProcessHandle startProcessMaster(const std::string& path, const std::vector<std::string>& args)
{
    writeDebugLog("startProcess:%s with: %d parameters\n", path.c_str(), int(args.size()));
    for (std::size_t i = 0; i < args.size(); ++i)
        writeDebugLog(" #%d: %s\n", int(i), args[i].c_str());

    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0)
        throw std::runtime_error("startProcessMaster: cannot prepare the launch");
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        throw std::runtime_error("startProcessMaster: cannot prepare the launch");
    }
    // The child keeps standard input, output and error and nothing else of
    // the host's descriptors.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The child starts with an empty signal mask, and with the host's
    // dispositions as an exec leaves them (handlers become defaults), with
    // two changes of its own: see childSignalDefaults().
    sigset_t none;
    sigemptyset(&none);
    const sigset_t defaults = childSignalDefaults();
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        writeError("startProcessMaster: can't launch %s: %s\n", path.c_str(), std::strerror(rc));
        throw std::runtime_error("startProcessMaster: can't launch '" + path + "': " + std::strerror(rc));
    }

    auto* task = new ChildTask;
    task->pid = pid;
    writeDebugLog("startProcessMaster. process:%p retainCount:%d\n", static_cast<void*>(task), 1);
    return static_cast<ProcessHandle>(reinterpret_cast<std::uintptr_t>(task));
}

ProcessHandle startProcessMaster(const char* path, int count, ...)
{
    std::vector<std::string> args;
    va_list ap;
    va_start(ap, count);
    for (int i = 0; i < count; ++i) {
        const char* a = va_arg(ap, const char*);
        args.emplace_back(a ? a : "");
    }
    va_end(ap);
    return startProcessMaster(std::string(path ? path : ""), args);
}

ProcessHandle startProcessMaster(const char* path, const char* arg)
{
    writeDebugLog("startProcess:%s args:%s\n", path ? path : "", arg ? arg : "");
    return startProcessMaster(std::string(path ? path : ""), std::vector<std::string>{arg ? arg : ""});
}

bool processIsRunningMaster(ProcessHandle handle)
{
    if (handle == 0)
        return false;
    ChildTask& task = *taskOf(handle);
    std::lock_guard<std::mutex> lock(task.mutex);
    reapLocked(task, false);
    return !task.reaped;
}

void killProcessMaster(ProcessHandle handle)
{
    if (handle == 0)
        return;
    ChildTask& task = *taskOf(handle);
    std::lock_guard<std::mutex> lock(task.mutex);
    reapLocked(task, false);
    if (!task.reaped)
        ::kill(task.pid, SIGTERM);
}

std::int64_t processToNumberMaster(ProcessHandle handle)
{
    if (handle == 0)
        return 0;
    return taskOf(handle)->pid;
}

int processExitStatusMaster(ProcessHandle handle)
{
    if (handle == 0)
        return -1;
    ChildTask& task = *taskOf(handle);
    std::lock_guard<std::mutex> lock(task.mutex);
    reapLocked(task, false);
    return task.reaped ? task.status : -1;
}

bool waitProcessMaster(ProcessHandle handle, std::chrono::milliseconds timeout)
{
    if (handle == 0)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (!processIsRunningMaster(handle))
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

void freeProcessIdMaster(ProcessHandle handle)
{
    if (handle == 0)
        return;
    ChildTask* task = taskOf(handle);
    if (processIsRunningMaster(handle)) {
        killProcessMaster(handle);
        if (!waitProcessMaster(handle, linkTimes().childExit)) {
            std::lock_guard<std::mutex> lock(task->mutex);
            reapLocked(*task, false);
            if (!task->reaped) {
                writeError("freeProcessIdMaster: child %d ignored the end request, killing it\n", int(task->pid));
                ::kill(task->pid, SIGKILL);
                reapLocked(*task, true);
            }
        }
    }
    delete task;
}

// ---------------------------------------------------------------------------
// Processes by number.

bool processIsRunningSlave(std::int64_t number)
{
    if (number <= 0 || number > INT_MAX)
        return false;
    const pid_t pid = static_cast<pid_t>(number);
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return false;
    // The process exists; a zombie (ended, not yet collected by its parent)
    // counts as gone.
    char statPath[64];
    std::snprintf(statPath, sizeof statPath, "/proc/%d/stat", int(pid));
    std::ifstream stat(statPath);
    std::string line;
    if (!stat || !std::getline(stat, line))
        return ::kill(pid, 0) == 0 || errno == EPERM;
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return true;
    const char state = line[close + 2];
    return state != 'Z' && state != 'X' && state != 'x';
}

std::int64_t currentProcessNumber()
{
    return ::getpid();
}

// ---------------------------------------------------------------------------
// Alert.

namespace {

std::mutex& sinkMutex()
{
    static std::mutex m;
    return m;
}

AlertSink& sinkSlot()
{
    static AlertSink sink;
    return sink;
}

} // namespace

AlertSink setAlertSink(AlertSink sink)
{
    std::lock_guard<std::mutex> lock(sinkMutex());
    AlertSink previous = std::move(sinkSlot());
    sinkSlot() = std::move(sink);
    return previous;
}

namespace Detail {

void presentAlert(const std::string& text)
{
    std::string line = "VRPC Error: " + text;
    if (line.empty() || line.back() != '\n')
        line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);

    AlertSink sink;
    {
        std::lock_guard<std::mutex> lock(sinkMutex());
        sink = sinkSlot();
    }
    if (sink)
        sink("VRPC Error", text);
}

} // namespace Detail

void show_string_to_user(const std::string& text)
{
    writeDebugLog("Show string to user: %s\n", text.c_str());
    writeError("VRPC Error: %s\n", text.c_str());
    Detail::presentAlert(text);
}

// ---------------------------------------------------------------------------
// Folders.

namespace {

bool isFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool CreatePath(const std::string& path)
{
    if (path.empty())
        return false;
    if (isFolder(path))
        return true;
    // Create each missing component from the top down.
    std::string partial;
    std::size_t pos = 0;
    if (path[0] == '/') {
        partial = "/";
        pos = 1;
    }
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        if (next > pos) {
            if (!partial.empty() && partial.back() != '/')
                partial += '/';
            partial.append(path, pos, next - pos);
            if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
        pos = next + 1;
    }
    return isFolder(path);
}

std::string GetLogPath()
{
    std::string base;
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        base = state;
    else
        base = userHomeFolder() + "/.local/state";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/SELVO/Logs";
}

} // namespace VRPC
} // namespace Selvo

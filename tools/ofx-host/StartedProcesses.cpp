#include "StartedProcesses.h"

#include "VRPC/Pump.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace Selvo {
namespace Tools {

namespace {

const char *const kMailboxSuffixes[] = {VRPC::kMasterToSlaveSuffix, VRPC::kSlaveToMasterSuffix};
constexpr std::chrono::milliseconds kEndPoll{5};

bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool isMailbox(const std::string &path)
{
    for (const char *suffix : kMailboxSuffixes)
        if (endsWith(path, suffix))
            return true;
    return false;
}

// Waits up to `bound` until the child `pid` has ended and collects its
// exit; a child that another thread collected first has ended too.
void collect(pid_t pid, std::chrono::steady_clock::time_point end)
{
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR))
            return;
        if (std::chrono::steady_clock::now() >= end)
            return;
        std::this_thread::sleep_for(kEndPoll);
    }
}

} // namespace

std::vector<pid_t> runningChildren()
{
    std::vector<pid_t> children;
    const pid_t self = ::getpid();
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return children;
    while (dirent *e = ::readdir(proc)) {
        const std::string name = e->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in("/proc/" + name + "/stat");
        std::string stat;
        std::getline(in, stat);
        // The command name in parentheses may hold anything; the state and
        // the parent follow its closing parenthesis.
        const auto close = stat.rfind(')');
        char state = 0;
        int ppid = 0;
        if (close != std::string::npos && std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
            ppid == self && state != 'Z')
            children.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    ::closedir(proc);
    return children;
}

void signalChildren(int sig)
{
    for (pid_t child : runningChildren())
        ::kill(child, sig);
}

void killChildren(std::chrono::milliseconds bound)
{
    const std::vector<pid_t> children = runningChildren();
    for (pid_t child : children)
        ::kill(child, SIGKILL);
    const auto end = std::chrono::steady_clock::now() + bound;
    for (pid_t child : children)
        collect(child, end);
}

void removeMappedMailboxes()
{
    // A line of /proc/self/maps: address range, permissions, offset,
    // device (major:minor in hex), inode, then the path (with " (deleted)"
    // once its name is gone).
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> removed;
    std::string line;
    while (std::getline(maps, line)) {
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        int pathAt = 0;
        if (std::sscanf(line.c_str(), "%*s %*s %*s %x:%x %llu %n", &major, &minor, &inode, &pathAt) != 3 ||
            pathAt <= 0)
            continue;
        const std::string path = line.substr(static_cast<std::size_t>(pathAt));
        if (path.empty() || path[0] != '/' || !isMailbox(path) || removed.count(path))
            continue;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || st.st_ino != inode || ::major(st.st_dev) != major ||
            ::minor(st.st_dev) != minor)
            continue;
        if (::unlink(path.c_str()) == 0)
            removed.insert(path);
    }
}

} // namespace Tools
} // namespace Selvo

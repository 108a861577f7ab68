/*
 * Helpers for the transport tests: scoped temporary folders, environment variables, link time
 * bounds and link log redirection, small file utilities, and starting the peer program with an
 * edited copy of this process's environment, then reaping it. SELVO_RPC_LOG is set during static
 * initialisation without overwriting a value already there, so the link's debug lines are on
 * before any test runs.
 */
#include "TransportTestSupport.h"

#include "VRPC/RpcUtils.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, which startPeer copies as the base for the peer's environment.
extern char** environ;

namespace TransportTest {

namespace {
// The tests read the link's debug lines, which are written only when
// SELVO_RPC_LOG is set; set it before anything of the link looks at it, so
// that the program also runs that way outside CTest.
const bool debugLinesOn = ::setenv("SELVO_RPC_LOG", "1", 0) == 0;
} // namespace

// mkdtemp rewrites the pattern in place; a failure throws, so a TempDir never exists without its
// folder.
TempDir::TempDir()
{
    char pattern[] = "/tmp/vrpc_transport_XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// chmod comes first in case a test took away the owner's rights. FTW_DEPTH visits contents before
// their folder so remove() finds folders empty, FTW_PHYS removes links without following them, and
// the callback returns 0 so one failure does not end the walk.
TempDir::~TempDir()
{
    ::chmod(path_.c_str(), 0700);
    ::nftw(
        path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p) == 0 ? 0 : 0; },
        16, FTW_DEPTH | FTW_PHYS);
}

// The old value is copied before setenv or unsetenv can change what getenv pointed at.
ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
{
    if (const char* old = std::getenv(name))
        old_ = old;
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

// A variable that was unset before is unset again.
ScopedEnv::~ScopedEnv()
{
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

ScopedLinkTimes::ScopedLinkTimes(const Selvo::VRPC::LinkTimes& times) : old_(Selvo::VRPC::linkTimes())
{
    Selvo::VRPC::setLinkTimes(times);
}

ScopedLinkTimes::~ScopedLinkTimes()
{
    Selvo::VRPC::setLinkTimes(old_);
}

Selvo::VRPC::LinkTimes shortLinkTimes()
{
    using std::chrono::milliseconds;
    Selvo::VRPC::LinkTimes t;
    t.slotWait = milliseconds(2000);
    t.readerWait = milliseconds(200);
    t.syncPoll = milliseconds(100);
    t.watchdog = milliseconds(100);
    t.eraser = milliseconds(600);
    t.eraserRetry = milliseconds(20);
    t.childExit = milliseconds(500);
    return t;
}

// dir_ is declared before path_, so the folder exists when path_ is built from it.
LinkLogCapture::LinkLogCapture() : path_(dir_.file("link.log"))
{
    Selvo::VRPC::SetupLogFiles(path_, dir_.file("app.log"));
}

// The destructor body runs before dir_ is destroyed, so logging stops before the folder is
// removed.
LinkLogCapture::~LinkLogCapture()
{
    Selvo::VRPC::ResetLogFiles();
}

std::string LinkLogCapture::text() const
{
    return readFile(path_);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// open's mode applies only on creation and is reduced by the umask, while fchmod sets the mode
// exactly either way. An empty text writes nothing, and a short write throws.
void writeFile(const std::string& path, const std::string& text, unsigned mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0)
        throw std::runtime_error("cannot write " + path);
    if (!text.empty() && ::write(fd, text.data(), text.size()) != ssize_t(text.size())) {
        ::close(fd);
        throw std::runtime_error("short write to " + path);
    }
    ::fchmod(fd, mode);
    ::close(fd);
}

// lstat is used, so a symbolic link counts by itself, even one that points nowhere.
bool fileExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Counts matches that do not overlap: each search resumes past the last match, so "aa" occurs
// twice in "aaaa".
int countOf(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + needle.size()))
        ++n;
    return n;
}

// Polls every 2 ms; once past the deadline, done is asked once more, so a state reached during the
// last sleep still counts.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string peerPath()
{
    return VRPC_TRANSPORT_PEER;
}

pid_t startPeer(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    const std::string path = peerPath();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
        envStore.emplace_back(*e);
    for (const std::string& e : env) {
        // "-NAME" removes NAME; "NAME=value" sets it.
        const std::string name = e[0] == '-' ? e.substr(1) : e.substr(0, e.find('='));
        for (auto it = envStore.begin(); it != envStore.end();)
            it = it->compare(0, name.size() + 1, name + "=") == 0 ? envStore.erase(it) : it + 1;
        if (e[0] != '-')
            envStore.push_back(e);
    }
    // envStore does not change after this point, so these pointers stay valid through posix_spawn.
    std::vector<char*> envp;
    for (std::string& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn reports failure through its result, not through errno.
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start the peer");
    return pid;
}

int waitPeer(pid_t pid)
{
    int status = 0;
    // Retried when a signal interrupts the wait; an exit by signal gives 128 plus the signal
    // number, so SIGKILL gives 137.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

int runPeer(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    return waitPeer(startPeer(args, env));
}

// Skips every name that starts with a dot, "." and ".." included.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

} // namespace TransportTest

#include "VThunkChild.h"

#include "Pump.h"
#include "RpcUtils.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Selvo {
namespace VThunk {

const char* const bundle_id = "com.selvo.velmoravideo";
const char* const child_name = "Contents/Resources/VelmoraVideoMain.app";
const char* const child_executable = "Contents/Linux-x86-64/VelmoraVideoMain";
const char* const effect_name = "SELVO Velmora Video";
const char* const product_name = "Velmora Video";
const char* const app_name = "VelmoraVideo";

std::atomic<VRPC::ProcessHandle> thunkChild{0};

namespace {

std::mutex& nameMutex()
{
    static std::mutex m;
    return m;
}

std::string& sharedNameBuffer()
{
    static std::string buffer;
    return buffer;
}

std::mutex& bundleMutex()
{
    static std::mutex m;
    return m;
}

std::string& bundleOverride()
{
    static std::string path;
    return path;
}

// Serialises launching and ending the child.
std::mutex& childMutex()
{
    static std::mutex m;
    return m;
}

// The mailbox folder from the environment: the first of SELVO_RPC_DIR, TMP
// and TEMP that is set and not empty, that variable's name in `from`.
std::string folderFromEnvironment(const char** from)
{
    for (const char* name : {"SELVO_RPC_DIR", "TMP", "TEMP"}) {
        const char* value = std::getenv(name);
        if (value && value[0] != '\0') {
            *from = name;
            return value;
        }
    }
    *from = nullptr;
    return "/tmp/";
}

// Says on standard error (where a host's user looks, a render program's
// log) that the folder the user chose is not used, once per process
// however often the name is made anew.
void sayFolderTooLong(const char* from, const std::string& folder, std::size_t longest)
{
    static std::atomic<bool> said{false};
    if (said.exchange(true))
        return;
    std::fprintf(stderr,
                 "Velmora Video: the mailbox folder %s (%s) is too long for the link's mailbox names: %zu bytes, "
                 "at most %zu; the mailboxes go to /tmp/ instead\n",
                 folder.c_str(), from ? from : "the default", folder.size(), longest);
    std::fflush(stderr);
}

// A leaf: this prefix, then the random bytes as lower-case hexadecimal.
constexpr char kLeafPrefix[] = "vrpc";
constexpr std::size_t kLeafPrefixBytes = sizeof kLeafPrefix - 1;
constexpr std::size_t kLeafRandomBytes = 8;
constexpr std::size_t kLeafBytes = kLeafPrefixBytes + 2 * kLeafRandomBytes;

// A fresh leaf nobody can guess: its random bytes come from the kernel's
// random source.
std::string freshLeaf()
{
    unsigned char bytes[kLeafRandomBytes] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("sharedName(): no random source");
        }
        got += std::size_t(n);
    }
    std::string leaf = kLeafPrefix;
    for (unsigned char b : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        leaf += hex;
    }
    return leaf;
}

// Whether `name` is a leaf made by freshLeaf() followed by `suffix`.
bool isMailboxName(const std::string& name, const char* suffix)
{
    const std::string tail = suffix;
    return name.size() == kLeafBytes + tail.size() && name.compare(0, kLeafPrefixBytes, kLeafPrefix) == 0 &&
           name.find_first_not_of("0123456789abcdef", kLeafPrefixBytes) == kLeafBytes &&
           name.compare(kLeafBytes, tail.size(), tail) == 0;
}

// Removes the mailbox files in `folder` that no link holds any more: a host
// killed together with its filter application (a whole job killed, say)
// leaves its pair behind, and no one else would ever remove it. Whether a
// file is in use is the lock its ends hold on it (removeUnusedMailbox()),
// never a process number, which another PID namespace or a reused number
// would make say the wrong thing.
void removeAbandonedMailboxes(const std::string& folder)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> paths;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (isMailboxName(name, VRPC::kMasterToSlaveSuffix) || isMailboxName(name, VRPC::kSlaveToMasterSuffix))
            paths.push_back(folder + name);
    }
    ::closedir(dir);
    for (const std::string& path : paths)
        if (VRPC::removeUnusedMailbox(path, VRPC::kMailboxCapacity))
            VRPC::writeDebugLog("sharedName(): removed the abandoned mailbox %s\n", path.c_str());
}

std::string withSeparator(std::string folder)
{
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder;
}

// The file mapped at `address`, from the kernel's list of this process's
// mappings: an absolute, resolved path whatever path the module was loaded
// through and wherever the working folder has moved since.
std::string mappedFileAt(const void* address)
{
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return std::string();
    const auto where = reinterpret_cast<std::uintptr_t>(address);
    std::string found;
    char line[4096 + 256];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long long start = 0, end = 0;
        int pathAt = 0;
        if (std::sscanf(line, "%llx-%llx %*s %*s %*s %*s %n", &start, &end, &pathAt) < 2 || pathAt <= 0)
            continue;
        if (where < start || where >= end)
            continue;
        std::string path = line + pathAt;
        while (!path.empty() && (path.back() == '\n' || path.back() == ' '))
            path.pop_back();
        const std::string deleted = " (deleted)";
        if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        if (!path.empty() && path[0] == '/')
            found = path;
        break;
    }
    std::fclose(maps);
    return found;
}

// The file of the module that holds this code (the plug-in, or the program),
// always as an absolute path.
std::string findOwnModule()
{
    const void* self = reinterpret_cast<const void*>(&mappedFileAt);
    std::string path = mappedFileAt(self);
    if (!path.empty())
        return path;
    // Without the mapping list: the loader's name for the module, resolved
    // against the working folder when it is relative.
    Dl_info info{};
    if (::dladdr(self, &info) != 0 && info.dli_fname && info.dli_fname[0] != '\0') {
        char resolved[PATH_MAX];
        if (::realpath(info.dli_fname, resolved))
            return resolved;
    }
    // The program itself.
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return std::string();
    return std::string(exe, std::size_t(n));
}

// Looked up once. The look-up may need the loader's lock, which a library
// being unloaded holds while it waits for the link's threads: it must never
// first happen on one of those threads (primeSelfBundle()).
const std::string& ownModulePath()
{
    static const std::string path = findOwnModule();
    return path;
}

} // namespace

std::string sharedName()
{
    std::string name;
    {
        std::lock_guard<std::mutex> lock(nameMutex());
        std::string& buffer = sharedNameBuffer();
        if (buffer.empty()) {
            const char* from = nullptr;
            const std::string given = folderFromEnvironment(&from);
            std::string folder = withSeparator(given);
            const std::string leaf = freshLeaf();
            if (folder.size() + leaf.size() + 1 > kSharedNameBytes) {
                VRPC::writeError("sharedName(): folder '%.200s...' leaves no room for the name, using /tmp/\n",
                                 folder.c_str());
                // The longest folder as it is given: the separator that is
                // added to one without it takes a byte of the room.
                const std::size_t added = folder.size() - given.size();
                sayFolderTooLong(from, given, kSharedNameBytes - 1 - leaf.size() - added);
                folder = "/tmp/";
            }
            buffer = folder + leaf;
            removeAbandonedMailboxes(folder);
        }
        name = buffer;
    }
    VRPC::writeDebugLog("sharedName() == %s\n", name.c_str());
    return name;
}

void resetSharedName()
{
    std::lock_guard<std::mutex> lock(nameMutex());
    sharedNameBuffer().clear();
}

std::string bundleOfModule(const std::string& modulePath)
{
    // Walk up from the module's folder to the nearest "Contents" folder; the
    // bundle is the folder that holds it.
    std::string path = modulePath;
    for (;;) {
        const auto slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return std::string();
        path.resize(slash);
        const auto parentSlash = path.find_last_of('/');
        const std::string component = path.substr(parentSlash == std::string::npos ? 0 : parentSlash + 1);
        if (component == "Contents") {
            if (parentSlash == std::string::npos || parentSlash == 0)
                return std::string();
            return path.substr(0, parentSlash);
        }
    }
}

void primeSelfBundle()
{
    ownModulePath();
}

void setSelfBundleOverride(const std::string& bundlePath)
{
    std::lock_guard<std::mutex> lock(bundleMutex());
    bundleOverride() = bundlePath;
}

std::string SelfBundle()
{
    VRPC::writeDebugLog("SelfBundle() : bundle_id = %s\n", bundle_id);
    {
        std::lock_guard<std::mutex> lock(bundleMutex());
        if (!bundleOverride().empty())
            return bundleOverride();
    }
    return bundleOfModule(ownModulePath());
}

std::string childNameIn(const std::string& bundlePath)
{
    if (bundlePath.empty())
        return std::string();
    std::string path = bundlePath;
    if (path.back() != '/')
        path += '/';
    path += child_name;
    path += '/';
    path += child_executable;
    if (path.size() >= kChildPathBytes)
        return std::string();
    return path;
}

std::string childName()
{
    const std::string path = childNameIn(SelfBundle());
    if (path.empty())
        VRPC::writeDebugLog("*** PathFormUrl failed ***");
    return path;
}

bool initChild()
{
    std::lock_guard<std::mutex> lock(childMutex());
    if (const VRPC::ProcessHandle known = thunkChild.load())
        return VRPC::processIsRunningMaster(known);

    const std::string path = childName();
    const std::string name = sharedName();
    VRPC::writeDebugLog("Init child:%s shared file:%s\n", path.c_str(), name.c_str());

    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        throw std::runtime_error("Main module '" + path + "' not found!");

    const VRPC::ProcessHandle child =
        VRPC::startProcessMaster(path, {name, VRPC::GetThunkLogPath(), VRPC::GetSlaveLogPath()});
    thunkChild.store(child);

    const bool result = VRPC::processIsRunningMaster(child);
    VRPC::writeDebugLog("initChild() result: %d\n", int(result));
    return result;
}

bool childIsRunning()
{
    // Under the child's mutex: doneChild() must not free the handle while it
    // is looked at.
    std::lock_guard<std::mutex> lock(childMutex());
    return VRPC::processIsRunningMaster(thunkChild.load());
}

void doneChild()
{
    std::lock_guard<std::mutex> lock(childMutex());
    const VRPC::ProcessHandle child = thunkChild.exchange(0);
    if (child == 0)
        return;
    if (VRPC::processIsRunningMaster(child)) {
        VRPC::writeDebugLog("### doneChild: kill child process\n");
        VRPC::killProcessMaster(child);
    }
    // Collects the child (killing it should it ignore the request), so it
    // never remains as a zombie or a stray process.
    VRPC::freeProcessIdMaster(child);
}

bool setChildPID(std::uint64_t pid)
{
    std::lock_guard<std::mutex> lock(childMutex());
    const VRPC::ProcessHandle child = thunkChild.load();
    VRPC::writeDebugLog("setChildPID: old thunkChild = %016llX\n", static_cast<unsigned long long>(child));
    const std::int64_t launched = VRPC::processToNumberMaster(child);
    if (launched > 0 && std::uint64_t(launched) == pid) {
        VRPC::writeDebugLog("setChildPID: same process\n");
        return true;
    }
    VRPC::writeDebugLog("setChildPID( %d ), was %d\n", int(pid), int(launched));
    // There is no adopting a process by its number: keep the launched child.
    VRPC::writeError("setChildPID: the handshake names process %llu, the launched child is %lld; "
                     "keeping the launched child\n",
                     static_cast<unsigned long long>(pid), static_cast<long long>(launched));
    return false;
}

std::int64_t getChildPID()
{
    std::lock_guard<std::mutex> lock(childMutex());
    return VRPC::processToNumberMaster(thunkChild.load());
}

int childExitStatus()
{
    std::lock_guard<std::mutex> lock(childMutex());
    return VRPC::processExitStatusMaster(thunkChild.load());
}

std::string childEndInWords()
{
    const int status = childExitStatus(); // collects a child that has ended
    if (status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        return std::string();
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = ::sigabbrev_np(sig);
        return "killed by signal " + std::to_string(sig) + (name ? std::string(" (SIG") + name + ")" : std::string());
    }
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    return "wait status " + std::to_string(status);
}

std::string pidAsString()
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(VRPC::currentProcessNumber()));
    return text;
}

} // namespace VThunk
} // namespace Selvo

/*
 * Collects machine and process facts from POSIX calls and Linux /proc files; each function stands
 * alone and returns a fallback (empty, 0 or 1) when its source fails.
 */
#include "SystemInfo.h"

#include <fstream>
#include <climits>

#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace Selvo {
namespace SystemInfo {

namespace {

// Value of the first "key : value" line of /proc/cpuinfo whose key is `key`.
std::string cpuinfoField(std::string const& key)
{
    // If the file cannot be opened, getline fails at once and the function returns an empty
    // string.
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::string::size_type const colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        // Blanks before the colon are trimmed: "model name\t: X" gives the key "model name".
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        if (name != key)
            continue;
        std::string value = line.substr(colon + 1);
        std::string::size_type const first = value.find_first_not_of(" \t");
        // A value made only of blanks gives an empty string.
        return first == std::string::npos ? std::string() : value.substr(first);
    }
    return std::string();
}

} // namespace

std::string osText()
{
    struct utsname u {};
    if (uname(&u) != 0)
        return "Linux (x86_64)";
    return std::string(u.sysname) + " " + u.release + " (" + u.machine + ")";
}

long processorCount()
{
    long const n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? n : 1;
}

long long physicalMemoryMb()
{
    long const pages = sysconf(_SC_PHYS_PAGES);
    long const pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // The shift by 20 turns bytes into MiB: 4194304 pages of 4096 bytes give 16384.
    return (static_cast<long long>(pages) * pageSize) >> 20;
}

std::string cpuBrand() { return cpuinfoField("model name"); }

std::string cpuFeatures() { return cpuinfoField("flags"); }

std::string executablePath()
{
    char buf[PATH_MAX + 1];
    // readlink writes no terminator, so only the n bytes it returns are used.
    ssize_t const n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0)
        return std::string();
    return std::string(buf, static_cast<std::size_t>(n));
}

long currentThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

} // namespace SystemInfo
} // namespace Selvo

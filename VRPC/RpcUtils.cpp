#include "RpcUtils.h"

#include "Platform.h"
#include "UserFolders.h"
#include "VThunkChild.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

namespace Selvo {
namespace VThunk {

std::atomic<char> appSym{'S'};

} // namespace VThunk

namespace VRPC {

namespace {

// Both log paths; set by SetupLogFiles, read by every log line of any thread.
struct LogPaths
{
    std::mutex mutex;
    std::string thunkLogFile;
    std::string slaveLogFile;
    // The thunk log's folder as privateFolder() resolved and accepted it;
    // empty until a check has passed. Checked once, not on every line: no
    // other user can change a folder that passed.
    std::string thunkLogFolder;
    // The pair was chosen with the logs off (their folder is not the user's
    // own, or cannot be read): both paths stay empty, lines go to no file,
    // and no line says more than the one notice that said why.
    bool off = false;
};

// The thunk log's folder, resolved once it is known to be private (empty
// when it is not, or not yet reachable). Call with the mutex held.
void checkThunkLogFolder(LogPaths& paths, std::string* why = nullptr)
{
    paths.thunkLogFolder.clear();
    if (!paths.thunkLogFile.empty())
        paths.thunkLogFolder = privateFolder(folderOfPath(paths.thunkLogFile), why);
}

LogPaths& logPaths()
{
    static LogPaths paths;
    return paths;
}

std::string capPath(const std::string& path)
{
    return path.size() < kLogPathBytes ? path : path.substr(0, kLogPathBytes - 1);
}

// The side prefix and the formatted text, cut to the line buffer.
std::string formatLine(const char* format, va_list ap)
{
    char buffer[kLogLineBytes];
    std::snprintf(buffer, 6, "[%c]: ", VThunk::appSym.load());
    std::vsnprintf(buffer + 5, kLogLineBytes - 5, format, ap);
    return std::string(buffer);
}

// One line to the link log: a locked open-append-close, so that lines of both
// processes interleave whole.
void appendToLinkLog(const std::string& text)
{
    std::string path;
    std::string folder;
    bool off = false;
    {
        LogPaths& paths = logPaths();
        std::lock_guard<std::mutex> lock(paths.mutex);
        off = paths.off;
        // A folder that could not be reached at set-up may have been made
        // since; one that was refused stays refused until it is private.
        if (!off && paths.thunkLogFolder.empty())
            checkThunkLogFolder(paths);
        path = paths.thunkLogFile;
        folder = paths.thunkLogFolder;
    }
    write_string_to_system_log(text.c_str());
    if (off)
        return;
    if (path.empty()) {
        static const char warning[] = "!!! Log file for thunk is not set !!!\n";
        std::fwrite(warning, 1, sizeof warning - 1, stderr);
        return;
    }
    // Only into the user's own file in the user's own folder: the folder may
    // be a fallback in a shared temporary folder that someone else made.
    if (folder.empty())
        return; // the line is dropped
    const int fd = openOwnLogFileIn(folder, leafOfPath(path));
    if (fd < 0)
        return; // the line is dropped
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    writeAllTo(fd, text.data(), text.size()); // a line that cannot be written is dropped
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

// The budget of peer-caused lines. Plain members only: it must stay usable
// from the destructors that run while a library is unloaded.
struct PeerLineBudget
{
    std::mutex mutex;
    std::chrono::steady_clock::time_point windowStart{};
    int written = 0;
    long long leftOut = 0;
};

PeerLineBudget peerBudget;

// Whether a peer-caused line may be written now; `summary` receives the
// count of lines left out in the window that has just ended (0 for none).
bool peerLineBudget(long long& summary)
{
    summary = 0;
    std::lock_guard<std::mutex> lock(peerBudget.mutex);
    const auto now = std::chrono::steady_clock::now();
    if (peerBudget.written == 0 || now - peerBudget.windowStart >= kPeerLineWindow) {
        summary = peerBudget.leftOut;
        peerBudget.leftOut = 0;
        peerBudget.written = 0;
        peerBudget.windowStart = now;
    }
    if (peerBudget.written < kPeerLinesPerWindow) {
        ++peerBudget.written;
        return true;
    }
    ++peerBudget.leftOut;
    return false;
}

void writeLeftOut(long long count)
{
    if (count > 0)
        writeError("%lld more error lines caused by the peer were left out\n", count);
}

// Writes the count of the lines left out so far, if any; with `newWindow`
// the next peer-caused line starts a window with the whole budget.
void sumUpLeftOut(bool newWindow)
{
    long long count = 0;
    {
        std::lock_guard<std::mutex> lock(peerBudget.mutex);
        count = peerBudget.leftOut;
        peerBudget.leftOut = 0;
        if (newWindow)
            peerBudget.written = 0;
    }
    writeLeftOut(count);
}

// Whether a peer-caused line may be written now, after the count of the
// lines left out in a window that has just ended.
bool peerLineAllowed()
{
    long long summary = 0;
    const bool allowed = peerLineBudget(summary);
    writeLeftOut(summary);
    return allowed;
}

bool startsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

bool validUtf8(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        std::size_t len = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (std::size_t(end - p) < len)
            return false;
        for (std::size_t i = 1; i < len; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        const std::uint32_t least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += len;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Log files.

namespace {

// The number of the next log pair in `folder` (a folder already known to
// be the user's own), after pruning it to kKeptLogFiles numbered files; -1
// with the reason in `why` when the folder cannot be read.
int pickLogNumber(const std::string& folder, std::string& why)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        why = "the folder " + folder + " cannot be read: " + std::strerror(errno);
        return -1;
    }
    std::set<std::pair<long, std::string>> logs;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < 11)
            continue;
        std::size_t prefix = 0;
        if (startsWith(name, "Selvo_"))
            prefix = 6;
        else if (startsWith(name, "SelvoRPC_"))
            prefix = 9;
        else
            continue;
        // The decimal number after the prefix; exactly four characters (the
        // extension) must follow it. Numbers too large for a log number are
        // not ours.
        std::size_t end = prefix;
        long number = 0;
        bool tooLarge = false;
        while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) {
            // Past the largest log number the digits are only skipped, so a
            // long run of them cannot overflow the count.
            if (!tooLarge)
                number = number * 10 + (name[end] - '0');
            if (number > 999999999L)
                tooLarge = true;
            ++end;
        }
        if (end == prefix || tooLarge || name.size() - end != 4)
            continue;
        logs.emplace(number, name);
    }
    ::closedir(dir);

    while (logs.size() > kKeptLogFiles) {
        const std::string victim = folder + "/" + logs.begin()->second;
        ::unlink(victim.c_str());
        logs.erase(logs.begin());
    }
    return logs.empty() ? 1 : int(logs.rbegin()->first + 1);
}

} // namespace

void SetupLogFilesIn(const std::string& folder)
{
    LogPaths& paths = logPaths();
    std::string thunk;
    std::string slave;
    std::string refused;
    {
        std::lock_guard<std::mutex> lock(paths.mutex);
        if (paths.off || (!paths.thunkLogFile.empty() && !paths.slaveLogFile.empty()))
            return;
        // A folder that is not the user's own gets no log lines, and is
        // neither counted nor pruned; nor does one that cannot be read. No
        // file is named then: the user hears once that the logs are off,
        // and why. Its missing folders are made only in the user's own, and
        // only when the pair is chosen, not on every host call.
        makePrivateFolder(folder);
        const std::string real = privateFolder(folder, &refused);
        const int number = real.empty() ? -1 : pickLogNumber(folder, refused);
        if (number < 0) {
            paths.off = true;
            paths.thunkLogFile.clear();
            paths.slaveLogFile.clear();
            paths.thunkLogFolder.clear();
        } else {
            const std::string n = std::to_string(number);
            const std::string thunkLog = folder + "/SelvoRPC_" + n + ".log";
            paths.thunkLogFile = capPath(thunkLog);
            paths.slaveLogFile = capPath(folder + "/Selvo_" + n + ".log");
            if (paths.thunkLogFile == thunkLog)
                paths.thunkLogFolder = real;
            else
                checkThunkLogFolder(paths); // cut short: its folder is another
        }
        thunk = paths.thunkLogFile;
        slave = paths.slaveLogFile;
    }
    // Said when the pair is chosen, not on each of the many host calls
    // that keep it.
    if (!refused.empty()) {
        std::fprintf(stderr, "Link logs are off: %s\n", refused.c_str());
        return;
    }
    std::fprintf(stderr, "\n* * *\nThunk log: %s\nAppLog: %s\n* * *\n", thunk.c_str(), slave.c_str());
}

void SetupLogFiles()
{
    SetupLogFilesIn(GetLogPath());
}

void SetupLogFiles(const std::string& thunkLog, const std::string& slaveLog)
{
    // The budget of peer-caused lines is the link log's: the lines left
    // out of the log that is left are summed up in it, and another log
    // starts with the whole budget, whatever the one before had spent.
    if (capPath(thunkLog) != GetThunkLogPath())
        sumUpLeftOut(true);
    LogPaths& paths = logPaths();
    std::lock_guard<std::mutex> lock(paths.mutex);
    paths.thunkLogFile = capPath(thunkLog);
    paths.slaveLogFile = capPath(slaveLog);
    // A master whose logs are off hands on no path at all.
    paths.off = thunkLog.empty() && slaveLog.empty();
    checkThunkLogFolder(paths);
}

void ResetLogFiles()
{
    LogPaths& paths = logPaths();
    std::lock_guard<std::mutex> lock(paths.mutex);
    paths.thunkLogFile.clear();
    paths.slaveLogFile.clear();
    paths.thunkLogFolder.clear();
    paths.off = false;
}

std::string GetThunkLogPath()
{
    LogPaths& paths = logPaths();
    std::lock_guard<std::mutex> lock(paths.mutex);
    return paths.thunkLogFile;
}

std::string GetSlaveLogPath()
{
    LogPaths& paths = logPaths();
    std::lock_guard<std::mutex> lock(paths.mutex);
    return paths.slaveLogFile;
}

// ---------------------------------------------------------------------------
// Writers.

bool needLog()
{
    static const bool need = std::getenv("SELVO_RPC_LOG") != nullptr;
    return need;
}

void writeDebugLog(const char* format, ...)
{
    if (!needLog())
        return;
    va_list ap;
    va_start(ap, format);
    const std::string line = formatLine(format, ap);
    va_end(ap);
    appendToLinkLog(line);
}

void writeError(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const std::string line = formatLine(format, ap);
    va_end(ap);
    appendToLinkLog(line);
}

void showErrorToUser(const char* format, ...)
{
    constexpr std::size_t kTextBytes = 4093;
    char message[kLogLineBytes];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(message, sizeof message, format, ap);
    va_end(ap);

    std::string text = VThunk::GetVersionInfo() + "\n" + message;
    if (text.size() > kTextBytes)
        text.resize(kTextBytes);
    appendToLinkLog(text + "\n");

    writeDebugLog("Show string to user: %s\n", text.c_str());
    Detail::presentAlert(text);
}

void writePeerError(const char* format, ...)
{
    if (!peerLineAllowed())
        return;
    va_list ap;
    va_start(ap, format);
    const std::string line = formatLine(format, ap);
    va_end(ap);
    appendToLinkLog(line);
}

void showPeerErrorToUser(const char* format, ...)
{
    if (!peerLineAllowed())
        return;
    char message[kLogLineBytes];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    showErrorToUser("%s", message);
}

void flushPeerErrors()
{
    sumUpLeftOut(false);
}

// ---------------------------------------------------------------------------
// Text conversions (UTF-8 is the host encoding here).

std::string utf8ToHost(const std::string& text)
{
    if (text.empty())
        return text;
    if (!validUtf8(text))
        throw std::runtime_error("utf8ToHost() : CFStringGetBytes() failed\n");
    return text;
}

std::string hostToUtf8(const std::string& text)
{
    if (text.empty())
        return text;
    if (!validUtf8(text))
        throw std::runtime_error("hostToUtf8() : CFStringGetBytes() failed\n");
    return text;
}

// ---------------------------------------------------------------------------
// Small utilities.

std::string unsigned_constant(std::uint32_t code)
{
    char bytes[4];
    bool printable = true;
    for (int i = 0; i < 4; ++i) {
        bytes[i] = char((code >> (24 - 8 * i)) & 0xFF);
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        printable = printable && b >= 0x20 && b < 0x7F;
    }
    if (printable)
        return "'" + std::string(bytes, 4) + "'";
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", code);
    return hex;
}

std::uint32_t code_from_string(const std::string& text)
{
    if (text.size() == 4) {
        std::uint32_t code = 0;
        for (char c : text)
            code = (code << 8) | static_cast<unsigned char>(c);
        return code;
    }
    if (startsWith(text, "0x")) {
        unsigned int value = 0;
        if (std::sscanf(text.c_str(), "%x", &value) == 1)
            return value;
        return 0;
    }
    writeDebugLog("code_from_string : unexpected parameter '%s'\n", text.c_str());
    return 0;
}

std::string code_as_string(std::uint32_t code)
{
    char bytes[4];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = char((code >> (24 - 8 * i)) & 0xFF);
        if (static_cast<unsigned char>(bytes[i]) < 0x20) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", code);
            return hex;
        }
    }
    return std::string(bytes, 4);
}

std::string memory_as_hex(const void* data, std::size_t length, std::size_t limit)
{
    const std::size_t count = std::min({length, limit, std::size_t(128)});
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    char hex[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        if (i > 0)
            out += ' ';
        out += hex;
    }
    return out;
}

void copyStr255(unsigned char* destination, const unsigned char* source)
{
    const std::size_t length = source[0];
    std::memcpy(destination, source, length + 1);
    if (length < 255)
        destination[length + 1] = 0;
}

} // namespace VRPC

// ---------------------------------------------------------------------------
// Bundle values and time.

namespace VThunk {

std::string CopyBundleInfo(const std::string& bundlePath, const std::string& key)
{
    if (bundlePath.empty())
        return "[no bundle]";
    namespace pt = boost::property_tree;
    pt::ptree plist;
    try {
        pt::read_xml(bundlePath + "/Contents/Info.plist", plist);
    } catch (const pt::ptree_error&) {
        return "[no info]";
    }
    const auto dict = plist.get_child_optional("plist.dict");
    if (!dict)
        return "[no info]";
    // A dictionary is a run of <key> elements, each followed by its value.
    bool matched = false;
    for (const auto& child : *dict) {
        if (child.first == "<xmlattr>" || child.first == "<xmlcomment>")
            continue;
        if (matched) {
            if (child.first != "string")
                return "[not a string]";
            const std::string value = child.second.data();
            if (value.empty())
                break;
            try {
                return VRPC::hostToUtf8(value);
            } catch (const std::runtime_error&) {
                return "[not a string]";
            }
        }
        if (child.first == "key" && child.second.data() == key)
            matched = true;
    }
    return "[No value for " + key + "]";
}

std::string GetVersionInfo()
{
    const std::string bundle = SelfBundle();
    return "[M] Product: \t" + CopyBundleInfo(bundle, "CFBundleExecutable") + "\nVersion: \t\t" +
           CopyBundleInfo(bundle, "CFBundleVersion") + "\n";
}

std::string CurrentTime()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto tenThousandths =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000 / 100;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d.%02d.%02d - %02d:%02d:%04d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, int(tenThousandths));
    return text;
}

} // namespace VThunk
} // namespace Selvo

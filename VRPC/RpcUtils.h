#pragma once
// The link's log files and error reporting.
//
// Both sides of a link append to one plain-text link log, every line marked
// with the writer's side letter ("[M]: " in a plug-in, "[S]: " in the filter
// application). Each line is one locked open-append-close, so lines of the two
// processes interleave whole, never in parts.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#define SELVO_PRINTF_LIKE(fmt, first) __attribute__((format(printf, fmt, first)))

namespace Selvo {
namespace VThunk {

// Side letter of every link log line: 'S' until a plug-in sets 'M'.
extern std::atomic<char> appSym;

// The version header of user-facing errors:
// "[M] Product: \t<CFBundleExecutable>\nVersion: \t\t<CFBundleVersion>\n",
// the values read from the Info.plist of this module's bundle.
std::string GetVersionInfo();

// One value of a bundle's "Contents/Info.plist" (an XML property list).
// "[no bundle]" for an empty bundle path, "[no info]" when the bundle has no
// readable property list, "[No value for <key>]" for a key that is absent or
// empty, "[not a string]" for a value of another type.
std::string CopyBundleInfo(const std::string& bundlePath, const std::string& key);

// The current time as "YYYY.MM.dd - HH:mm:SSSS" (local time; the last field
// is the fraction of the second in 1/10000 s).
std::string CurrentTime();

} // namespace VThunk

namespace VRPC {

// Most bytes of a debug or error line, prefix and terminating zero included.
constexpr std::size_t kLogLineBytes = 4096;
// Most bytes of a log path.
constexpr std::size_t kLogPathBytes = 2048;
// Numbered log files that remain from earlier runs when a process picks its
// number (its new pair is added to them).
constexpr std::size_t kKeptLogFiles = 49;

// Master: chooses both log paths (numbered pair "SelvoRPC_<n>.log" and
// "Selvo_<n>.log" in GetLogPath(), pruning old ones) when either is still
// empty, and then prints both paths to standard error; a call that keeps
// the pair prints nothing. A folder that is not the user's own, or cannot
// be read, turns the logs off instead: both paths stay empty, one line
// "Link logs are off: <why>" is printed, and later calls print nothing.
void SetupLogFiles();
// Slave: takes the two paths received on the command line; both empty (a
// master whose logs are off) turns the logs off here too.
void SetupLogFiles(const std::string& thunkLog, const std::string& slaveLog);
// Master logic on an explicit folder (used by SetupLogFiles(); tests use it
// with a folder of their own).
void SetupLogFilesIn(const std::string& folder);
// Forgets both paths, and that the logs were off (the next SetupLogFiles()
// picks a new pair).
void ResetLogFiles();

std::string GetThunkLogPath();
std::string GetSlaveLogPath();

// Whether SELVO_RPC_LOG is set (computed once per process).
bool needLog();

// Debug line, written only when SELVO_RPC_LOG is set.
void writeDebugLog(const char* format, ...) SELVO_PRINTF_LIKE(1, 2);
// Error line, always written.
void writeError(const char* format, ...) SELVO_PRINTF_LIKE(1, 2);
// The version header and the text to the link log, then the "VRPC Error"
// alert (standard error and the alert sink, see Platform.h). Never blocks on
// a user.
void showErrorToUser(const char* format, ...) SELVO_PRINTF_LIKE(1, 2);

// Lines whose cause is the peer (what it sent, or failed to send): a peer
// gone wrong must not fill the host's disk. At most kPeerLinesPerWindow of
// them per kPeerLineWindow in this process's link log; the rest are counted
// and one summary line tells how many were left out (written with the next
// line let through, or by flushPeerErrors(), or into the log that is left
// when the link log changes: another log starts with the whole budget).
constexpr int kPeerLinesPerWindow = 20;
constexpr std::chrono::milliseconds kPeerLineWindow{10000};
// writeError for a line caused by the peer.
void writePeerError(const char* format, ...) SELVO_PRINTF_LIKE(1, 2);
// showErrorToUser for an alert caused by the peer.
void showPeerErrorToUser(const char* format, ...) SELVO_PRINTF_LIKE(1, 2);
// Writes the summary of the lines left out so far, if any.
void flushPeerErrors();

// Text conversion between UTF-8 and the host's text encoding, which is UTF-8
// here: the text comes back unchanged when it is valid UTF-8; otherwise
// std::runtime_error "utf8ToHost() : CFStringGetBytes() failed\n" (or
// "hostToUtf8() : ...").
std::string utf8ToHost(const std::string& text);
std::string hostToUtf8(const std::string& text);

// Small text utilities for diagnostics.
std::string unsigned_constant(std::uint32_t code);
std::uint32_t code_from_string(const std::string& text);
std::string code_as_string(std::uint32_t code);
std::string memory_as_hex(const void* data, std::size_t length, std::size_t limit);
// Copies a length-prefixed text (length byte + up to 255 bytes) and, when it
// is shorter than 255, ends it with a zero byte. `destination` holds 256 bytes.
void copyStr255(unsigned char* destination, const unsigned char* source);

} // namespace VRPC
} // namespace Selvo

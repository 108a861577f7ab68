#pragma once
// Fixtures shared by the transport tests: temporary folders, environment and
// time-bound overrides, a captured link log and the peer program.

#include "VRPC/LinkTimes.h"

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

namespace TransportTest {

// A fresh folder under /tmp, removed with everything in it.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets (or, with nullopt, unsets) an environment variable for one scope.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Short link time bounds for one scope.
class ScopedLinkTimes
{
public:
    explicit ScopedLinkTimes(const Selvo::VRPC::LinkTimes& times);
    ~ScopedLinkTimes();

private:
    Selvo::VRPC::LinkTimes old_;
};
Selvo::VRPC::LinkTimes shortLinkTimes();

// Points the link log of this process at a file of its own for one scope.
class LinkLogCapture
{
public:
    LinkLogCapture();
    ~LinkLogCapture();
    std::string text() const;
    const std::string& path() const { return path_; }

private:
    TempDir dir_;
    std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text, unsigned mode = 0600);
bool fileExists(const std::string& path);
int countOf(const std::string& text, const std::string& needle);
// The names in `folder` that do not start with a dot; none when it cannot be
// read.
std::set<std::string> namesIn(const std::string& folder);

// Polls `done` until it holds or `timeout` passes; returns its last value.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The peer program.
std::string peerPath();
// Starts the peer with `args`; `env` entries "NAME=value" set a variable,
// "-NAME" removes one.
pid_t startPeer(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
// Waits for a started peer; its exit code, or 128 + signal.
int waitPeer(pid_t pid);
// Runs the peer to its end.
int runPeer(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

} // namespace TransportTest

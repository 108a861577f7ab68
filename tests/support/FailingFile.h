// Programs under test that meet a file whose calls fail with EIO: the
// failing-file shim (FailingFileShim.c) preloaded into them. A test target
// that includes this names the shim: FAILING_FILE_SHIM="$<TARGET_FILE:
// velmora_failing_file>", with the shim among its dependencies.
#pragma once

#ifndef FAILING_FILE_SHIM
#error "FAILING_FILE_SHIM must name the failing-file shim (velmora_failing_file)"
#endif

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

// The environment that preloads the failing-file shim into a program, as
// NAME=VALUE words for env(1): `calls` on `file` (or, ending in '*', on
// every file whose path begins with what precedes it) fail with EIO.
inline std::vector<std::string> failingFileEnvironment(const std::string& file, const std::string& calls)
{
    // A sanitizer's runtime wants to be the first library; the shim only
    // passes calls on, so it may come first.
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {std::string("LD_PRELOAD=") + FAILING_FILE_SHIM,
            "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0",
            "VELMORA_FAILING_FILE=" + file, "VELMORA_FAILING_CALLS=" + calls};
}

// NAME=VALUE words set in this process's environment while it lives, for
// the programs started meanwhile; what was there before comes back after.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<std::string>& words)
    {
        for (const std::string& word : words) {
            const std::string::size_type equals = word.find('=');
            const std::string name = word.substr(0, equals);
            const char* before = std::getenv(name.c_str());
            m_before.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
            ::setenv(name.c_str(), word.substr(equals + 1).c_str(), 1);
        }
    }
    ~ScopedEnvironment()
    {
        for (auto it = m_before.rbegin(); it != m_before.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_before;
};

} // namespace TestSupport

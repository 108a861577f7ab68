// Environment variables set for the programs a test starts, and given back
// afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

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

// The words that preload `shim` into the programs started: a sanitizer's
// runtime wants to be the first library, and a shim that only passes calls
// on may come before it.
inline std::vector<std::string> preloadEnvironment(const std::string& shim)
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {"LD_PRELOAD=" + shim, "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"};
}

} // namespace TestSupport

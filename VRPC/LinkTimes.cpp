/*
 * Holds the process-wide link time bounds as one static copy, built from the defaults plus
 * SELVO_RPC_TIMES on first use. That copy is read and replaced under one mutex. One key table is
 * walked by both the parser and the formatter, so formatLinkTimes output reads back through
 * parseLinkTimes unchanged.
 */
#include "LinkTimes.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sstream>

namespace Selvo {
namespace VRPC {

namespace {

struct TimeKey
{
    const char* name;
    std::chrono::milliseconds LinkTimes::*field;
};

// Pairs each text key with the LinkTimes member it sets; a field listed here is both parsed and
// formatted.
const TimeKey kKeys[] = {
    {"slot", &LinkTimes::slotWait},
    {"reader", &LinkTimes::readerWait},
    {"poll", &LinkTimes::syncPoll},
    {"watchdog", &LinkTimes::watchdog},
    {"eraser", &LinkTimes::eraser},
    {"eraser_retry", &LinkTimes::eraserRetry},
    {"child_exit", &LinkTimes::childExit},
    {"reply", &LinkTimes::replyWait},
    {"quit", &LinkTimes::quitWait},
    {"child_check", &LinkTimes::childCheck},
};

std::mutex& timesMutex()
{
    static std::mutex m;
    return m;
}

LinkTimes& timesInForce()
{
    // Built on first use: the defaults, then the environment.
    static LinkTimes times = [] {
        LinkTimes t = defaultLinkTimes();
        if (const char* env = std::getenv("SELVO_RPC_TIMES"))
            parseLinkTimes(env, t);
        return t;
    }();
    return times;
}

} // namespace

LinkTimes defaultLinkTimes()
{
    return LinkTimes{};
}

LinkTimes linkTimes()
{
    std::lock_guard<std::mutex> lock(timesMutex());
    return timesInForce();
}

void setLinkTimes(const LinkTimes& times)
{
    std::lock_guard<std::mutex> lock(timesMutex());
    timesInForce() = times;
}

bool parseLinkTimes(const std::string& text, LinkTimes& base)
{
    bool clean = true;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        // Empty items, as from a trailing or doubled comma, are skipped and do not make the result
        // false.
        if (item.empty())
            continue;
        const auto eq = item.find('=');
        if (eq == std::string::npos) {
            clean = false;
            continue;
        }
        const std::string key = item.substr(0, eq);
        const std::string value = item.substr(eq + 1);
        char* end = nullptr;
        errno = 0;
        const long long ms = std::strtoll(value.c_str(), &end, 10);
        // The whole value must be decimal digits: "slot=", "slot=5s", "slot=-1" and out-of-range
        // numbers are ignored and leave the field unchanged.
        if (value.empty() || *end != '\0' || errno != 0 || ms < 0) {
            clean = false;
            continue;
        }
        bool known = false;
        // There is no break, so a repeated key's last value wins: "slot=5,slot=9" leaves 9.
        // "slot=200,foo=5" sets slotWait to 200 and returns false.
        for (const TimeKey& k : kKeys) {
            if (key == k.name) {
                base.*(k.field) = std::chrono::milliseconds(ms);
                known = true;
            }
        }
        clean = clean && known;
    }
    return clean;
}

std::string formatLinkTimes(const LinkTimes& times)
{
    std::string text;
    for (const TimeKey& k : kKeys) {
        if (!text.empty())
            text += ',';
        text += k.name;
        text += '=';
        text += std::to_string((times.*(k.field)).count());
    }
    return text;
}

} // namespace VRPC
} // namespace Selvo

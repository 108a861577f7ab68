// A stand-in for the filter application that the effect's tests put into a
// bundle of their own. It speaks the real link (slave side, real mailboxes)
// and answers each request as a script file tells it, re-read for every
// message, so a test can make it fail in ways the real application never
// does on purpose: no answer, a short image, an error status, an exit in
// the middle of a render. Every request it receives is recorded to a folder.
//
// Script (VELMORA_SCRIPT, "key=value" lines):
//   handshake = reply | wrongtype | exit
//   describe  = <file with the INFO description>   (default: one slider)
//   setup     = reply | exit | hold (answer, then keep the request slot)
//   render    = invert | status:<n> | short | exit | silent (no answer) |
//               badtoken (answered with a token nobody sent) | counter
//               (a counter set out of range instead of an answer)
//   pid       = other: another process named in the mailbox header
//   mailbox   = folder: a folder put where a mailbox file was
//   flood     = <code>  sent to the master without end, from the handshake on
//   change    = <file with the INFO change list>   (default: empty)
//   update    = <file with the INFO change list>   (default: empty)
//   unexpected = <code>  sent to the master, as a request, after the handshake
// Records (VELMORA_RECORD): "<n>-<type>" files holding each payload.

#include "VRPC/Broker.h"
#include "VRPC/Messages.h"
#include "VRPC/Platform.h"
#include "VRPC/RpcUtils.h"

#include "../../support/MisbehavingPeer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using namespace Selvo::VRPC;

std::mutex g_mtx;
Broker *g_broker = nullptr;
std::atomic<int> g_seq{0};
std::string g_sharedName;
std::thread g_flood;

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::map<std::string, std::string> script()
{
    std::map<std::string, std::string> s;
    const char *path = std::getenv("VELMORA_SCRIPT");
    if (!path)
        return s;
    std::istringstream in(readFile(path));
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        auto trim = [](std::string t) {
            const auto a = t.find_first_not_of(" \t\r");
            const auto b = t.find_last_not_of(" \t\r");
            return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
        };
        s[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    return s;
}

std::string get(const std::map<std::string, std::string> &s, const char *key, const char *fallback)
{
    const auto it = s.find(key);
    return it == s.end() ? fallback : it->second;
}

void record(const Message &m)
{
    const char *dir = std::getenv("VELMORA_RECORD");
    if (!dir)
        return;
    const int n = ++g_seq;
    char name[64];
    std::snprintf(name, sizeof name, "/%04d-%d", n, m.type);
    std::ofstream out(std::string(dir) + name, std::ios::binary);
    out.write(m.data(), static_cast<std::streamsize>(m.length()));
}

void reply(std::int32_t type, std::int64_t slot, const void *data, std::size_t len)
{
    std::lock_guard<std::mutex> lock(g_mtx);
    if (g_broker)
        g_broker->send_message_async(type, slot, data, static_cast<std::int64_t>(len));
}

void replyText(std::int32_t type, std::int64_t slot, const std::string &text)
{
    reply(type, slot, text.data(), text.size());
}

void handler(Message &m)
{
    record(m);
    const auto s = script();
    switch (m.type) {
    case M2S_Handshake: {
        const std::string mode = get(s, "handshake", "reply");
        if (mode == "exit")
            _exit(3);
        const std::vector<char> r = encode_handshake_reply(static_cast<std::uint64_t>(getpid()));
        reply(mode == "wrongtype" ? S2M_Quit : S2M_Handshake, m.reply_slot, r.data(), r.size());
        const std::string unexpected = get(s, "unexpected", "");
        if (!unexpected.empty())
            reply(std::atoi(unexpected.c_str()), 0, nullptr, 0);
        std::lock_guard<std::mutex> lock(g_mtx);
        if (get(s, "pid", "") == "other" && g_broker)
            g_broker->set_this_pid(TestSupport::kAnotherRunningProcess);
        if (get(s, "mailbox", "") == "folder")
            TestSupport::mailboxBecomesFolder(g_sharedName);
        const std::string flood = get(s, "flood", "");
        if (!flood.empty() && g_broker && !g_flood.joinable())
            g_flood = TestSupport::floodWithMessages(g_broker, std::atoi(flood.c_str()));
        break;
    }
    case M2S_Quit:
        reply(S2M_Quit, m.reply_slot, nullptr, 0);
        {
            std::lock_guard<std::mutex> lock(g_mtx);
            if (g_broker)
                g_broker->shutdown();
        }
        break;
    case M2S_ParamsSetup: {
        if (get(s, "setup", "reply") == "exit")
            _exit(3);
        const std::string file = get(s, "describe", "");
        const std::string text = file.empty() ? std::string("param\n{\n    id 4\n    name Factor\n    type slider\n"
                                                            "    def 5\n    min 0\n    max 10\n    value 5\n}\n")
                                              : readFile(file);
        replyText(S2M_ParamStr, m.reply_slot, text);
        if (get(s, "setup", "reply") == "hold")
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        break;
    }
    case M2S_DoDialog:
        reply(S2M_DialogDone, m.reply_slot, nullptr, 0);
        break;
    case M2S_Render: {
        const std::string mode = get(s, "render", "invert");
        if (mode == "exit")
            _exit(3);
        if (mode == "silent")
            break;
        if (mode == "counter") {
            TestSupport::corruptReplyCounter(g_sharedName);
            break;
        }
        if (mode.rfind("status:", 0) == 0) {
            char header[8];
            write_render_reply_header(header, static_cast<std::uint32_t>(std::atoi(mode.c_str() + 7)));
            reply(S2M_Image, m.reply_slot, header, sizeof header);
            break;
        }
        RenderRequestView view{};
        if (!validate_render_request(m.data(), m.length(), view)) {
            char header[8];
            write_render_reply_header(header, 516);
            reply(S2M_Image, m.reply_slot, header, sizeof header);
            break;
        }
        std::vector<char> out(8 + view.pixel_bytes);
        write_render_reply_header(out.data(), 0);
        // Colour channels inverted, alpha kept: a result the test can tell
        // apart from its input, row by row.
        for (std::size_t i = 0; i < view.pixel_bytes; ++i)
            out[8 + i] = static_cast<char>(i % 4 == 0 ? view.pixels[i] : 255 - view.pixels[i]);
        if (mode == "short")
            out.resize(out.size() - 1);
        reply(S2M_Image, m.reply_slot + (mode == "badtoken" ? 1000 : 0), out.data(), out.size());
        break;
    }
    case M2S_ParamChanged:
    case M2S_UpdateUI: {
        const std::string file = get(s, m.type == M2S_ParamChanged ? "change" : "update", "");
        replyText(S2M_ChangeStr, m.reply_slot, file.empty() ? std::string() : readFile(file));
        break;
    }
    default:
        break;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return 1;
    SetupLogFiles(argv[2], argv[3]);
    g_sharedName = argv[1];
    {
        std::lock_guard<std::mutex> lock(g_mtx);
        g_broker = new Broker(argv[1], false, MessageHandler(&handler));
    }
    while (!Selvo::VRPC::shutdown.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (g_flood.joinable())
        g_flood.join();
    Broker *b = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mtx);
        std::swap(b, g_broker);
    }
    delete b;
    return 0;
}

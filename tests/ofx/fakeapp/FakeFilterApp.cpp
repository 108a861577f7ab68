// A stand-in for the filter application, started by the OpenFX plug-in from
// a test bundle: it speaks the slave side of the real link, writes every
// request it receives to a journal, and answers as the test asks, so tests
// can see exactly what the plug-in sends and how it treats answers the real
// application never gives.
//
// Command line: as the real application (shared name, link log, app log).
// Environment:
//   VELMORA_FAKE_JOURNAL  file that gets one line per event (appended)
//   VELMORA_FAKE_MODE     "ok" (default), "nohandshake" (exit at once),
//                         "short", "wrongtype", "status", "noroom" (render
//                         replies), "nomemory" (renders answered with the
//                         status header alone, out of memory, as the
//                         application answers a frame that does not fit),
//                         "silent" (renders never answered), "badtoken"
//                         (renders answered with a token nobody sent),
//                         "otherpid" (another process named in the mailbox
//                         header, then the first render ends the process),
//                         "counter" (a render answered by a counter set out
//                         of range), "flood" (messages nobody asked for from
//                         the handshake on), "folder" (a folder put where a
//                         mailbox file was), "hold" (the handshake's handler
//                         keeps the request slot for ever), "stubborn"
//                         (renders never answered, SIGINT, SIGTERM and
//                         SIGHUP ignored, and the process stays after the
//                         link has ended: only SIGKILL ends it)
//   VELMORA_FAKE_RENDER_MS  each render is answered that many ms after it
//                         came, from a thread of its own
//   VELMORA_FAKE_PARAMS   file whose text answers M2S_ParamsSetup
//   VELMORA_FAKE_CHANGES  file whose text answers M2S_ParamChanged
#include "VRPC/Broker.h"
#include "VRPC/Messages.h"
#include "VRPC/Platform.h"
#include "VRPC/RenderFailure.h"
#include "VRPC/RpcUtils.h"

#include "../../support/MisbehavingPeer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace Selvo::VRPC;

namespace {

// Set once the broker is built; the receiver may deliver the handshake
// before that.
std::atomic<Broker*> gBroker{nullptr};
std::mutex gJournalMutex;
std::string gSharedName;
std::thread gFlood;

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string fileText(const std::string& path)
{
    if (path.empty())
        return std::string();
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Newlines and backslashes escaped, so each event stays on one line.
std::string escaped(const char* data, std::size_t len)
{
    std::string out;
    for (std::size_t i = 0; i < len; ++i) {
        if (data[i] == '\n')
            out += "\\n";
        else if (data[i] == '\\')
            out += "\\\\";
        else
            out += data[i];
    }
    return out;
}

void journal(const std::string& line)
{
    const std::string path = env("VELMORA_FAKE_JOURNAL");
    if (path.empty())
        return;
    std::lock_guard<std::mutex> lock(gJournalMutex);
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

void reply(std::int32_t type, std::int64_t slot, const void* data, std::size_t len)
{
    while (!gBroker.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    gBroker.load()->send_message_async(type, slot, data, static_cast<std::int64_t>(len));
}

void onRender(const Message& m)
{
    RenderRequestView view{};
    std::string why;
    if (!validate_render_request(m.data(), m.length(), view, &why)) {
        journal("render invalid " + why);
        const std::uint32_t status = 516;
        std::vector<char> r(8, 0);
        std::memcpy(r.data(), &status, 4);
        reply(S2M_Image, m.reply_slot, r.data(), r.size());
        return;
    }
    const std::string misbehaviour = env("VELMORA_FAKE_MODE");
    if (misbehaviour == "silent" || misbehaviour == "stubborn") {
        journal("render unanswered");
        return;
    }
    if (misbehaviour == "otherpid") {
        journal("render exit");
        _exit(3);
    }
    if (misbehaviour == "nomemory") {
        journal("render nomemory");
        char header[8];
        write_render_reply_header(header, 4);
        reply(S2M_Image, m.reply_slot, header, sizeof header);
        return;
    }
    if (misbehaviour == "counter") {
        journal("render counter");
        TestSupport::corruptReplyCounter(gSharedName);
        return;
    }
    const RenderRequestHeader& h = view.header;
    std::ostringstream line;
    line << "render len=" << m.length() << " w=" << h.width << " h=" << h.height << " time=" << h.time
         << " step=" << h.time_step << " bpc=" << int(h.bytes_per_channel) << " sx=" << h.sample_x.num << "/"
         << h.sample_x.den;
    if (view.pixel_bytes >= 4)
        line << " first=" << int(view.pixels[0]) << "," << int(view.pixels[1]) << "," << int(view.pixels[2]) << ","
             << int(view.pixels[3]);
    line << " text=" << escaped(view.params, view.params_len);
    journal(line.str());

    // Echo with the colour channels inverted, so a test sees the reply.
    std::vector<char> out(8 + view.pixel_bytes, 0);
    for (std::size_t i = 0; i < view.pixel_bytes; ++i)
        out[8 + i] = static_cast<char>(i % 4 == 0 ? view.pixels[i] : 255 - view.pixels[i]);
    const std::string mode = env("VELMORA_FAKE_MODE");
    if (mode == "short") {
        out.resize(out.size() > 9 ? out.size() - 1 : 4);
    } else if (mode == "status") {
        const std::uint32_t status = 512;
        std::memcpy(out.data(), &status, 4);
    } else if (mode == "noroom") {
        // What the real application answers when its painted frame finds
        // no room in the mailbox folder.
        out.resize(8);
        std::memcpy(out.data(), &kRenderStatusNoRoom, 4);
    } else if (mode == "wrongtype") {
        reply(S2M_ChangeStr, m.reply_slot, out.data(), out.size());
        return;
    } else if (mode == "badtoken") {
        reply(S2M_Image, m.reply_slot + 1000, out.data(), out.size());
        return;
    }
    const int delay = std::atoi(env("VELMORA_FAKE_RENDER_MS").c_str());
    if (delay > 0) {
        // The slot is freed at once, as the real application's render
        // thread frees it.
        const std::int64_t slot = m.reply_slot;
        std::thread([slot, delay, out] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            reply(S2M_Image, slot, out.data(), out.size());
        }).detach();
        return;
    }
    reply(S2M_Image, m.reply_slot, out.data(), out.size());
}

void handler(Message& m)
{
    switch (m.type) {
    case M2S_Handshake: {
        journal("handshake");
        const std::vector<char> r = encode_handshake_reply(static_cast<std::uint64_t>(currentProcessNumber()));
        reply(S2M_Handshake, m.reply_slot, r.data(), r.size());
        const std::string mode = env("VELMORA_FAKE_MODE");
        if (mode == "otherpid")
            gBroker.load()->set_this_pid(TestSupport::kAnotherRunningProcess);
        else if (mode == "flood")
            gFlood = TestSupport::floodWithMessages(gBroker.load(), 300);
        else if (mode == "folder")
            TestSupport::mailboxBecomesFolder(gSharedName);
        else if (mode == "hold")
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        break;
    }
    case M2S_Quit:
        journal("quit");
        reply(S2M_Quit, m.reply_slot, nullptr, 0);
        gBroker.load()->shutdown();
        break;
    case M2S_ParamsSetup: {
        std::int32_t kind = -1;
        decode_params_setup(m.data(), m.length(), kind);
        journal("paramssetup kind=" + std::to_string(kind) + " len=" + std::to_string(m.length()));
        const std::string text = fileText(env("VELMORA_FAKE_PARAMS"));
        reply(S2M_ParamStr, m.reply_slot, text.data(), text.size());
        break;
    }
    case M2S_DoDialog:
        journal("dialog");
        reply(S2M_DialogDone, m.reply_slot, nullptr, 0);
        break;
    case M2S_Render:
        onRender(m);
        break;
    case M2S_ParamChanged: {
        ParamChangedView v{};
        if (!decode_param_changed(m.data(), m.length(), v)) {
            journal("changed invalid");
        } else {
            const bool zeros = v.width == 0 && v.height == 0;
            journal("changed id=" + std::to_string(v.id) + " zeros=" + (zeros ? "1" : "0") +
                    " text=" + escaped(v.values, v.values_len));
        }
        const std::string text = fileText(env("VELMORA_FAKE_CHANGES"));
        reply(S2M_ChangeStr, m.reply_slot, text.data(), text.size());
        break;
    }
    default:
        journal("other type=" + std::to_string(m.type));
        break;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 1;
    journal("start pid=" + std::to_string(::getpid()));
    if (env("VELMORA_FAKE_MODE") == "nohandshake")
        return 0;
    if (env("VELMORA_FAKE_MODE") == "stubborn")
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            std::signal(sig, SIG_IGN);
    SetupLogFiles(argv[2], argv[3]);
    gSharedName = argv[1];
    Broker broker(argv[1], false, &handler);
    gBroker = &broker;
    while (broker.running() || env("VELMORA_FAKE_MODE") == "stubborn")
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (gFlood.joinable())
        gFlood.join();
    gBroker = nullptr;
    journal("end");
    return 0;
}

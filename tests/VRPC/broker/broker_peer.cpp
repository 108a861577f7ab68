// The far end of the broker tests: a small program that plays the filter
// application's side of the link (slave mode) or a host's side (master
// mode), with a few extra message types that make it misbehave on request.
//
//   broker_peer slave  <basename> <link log>
//   broker_peer master <basename> <link log> <pid file> <this program>
//
// Time bounds come from SELVO_RPC_TIMES, which the tests set.

#include "PeerProtocol.h"

#include "VRPC/Broker.h"
#include "VRPC/Messages.h"
#include "VRPC/Platform.h"
#include "VRPC/Pump.h"
#include "VRPC/RpcUtils.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace VRPC = Selvo::VRPC;
using namespace std::chrono_literals;

namespace {

std::string g_basename;
std::atomic<int> g_jobs{0};

VRPC::Broker* broker()
{
    return VRPC::sbroker();
}

// Replies leave from a thread of their own, as the filter application's
// render jobs do, so that the slot is freed before the reply is written.
template <class F>
void detached(F f)
{
    ++g_jobs;
    std::thread([f]() mutable {
        try {
            f();
        } catch (const std::exception& e) {
            VRPC::writeError("broker_peer: reply failed: %s\n", e.what());
        }
        --g_jobs;
    }).detach();
}

void reply(std::int32_t type, std::int64_t slot, const std::vector<char>& data)
{
    if (VRPC::Broker* b = broker())
        b->send_message_async(type, slot, data.data(), static_cast<std::int64_t>(data.size()));
}

std::int32_t int_at(const VRPC::Message& m, std::size_t off)
{
    std::int32_t v = 0;
    if (m.length() >= off + 4)
        std::memcpy(&v, m.data() + off, 4);
    return v;
}

// Writes a message header straight into the slave-to-master mailbox, as a
// broken or hostile peer would, bypassing every check of the broker.
void write_raw_header(std::int32_t size)
{
    VRPC::Pump raw(g_basename + "_s2m", VRPC::kMailboxCapacity, false);
    if (raw.waitEmptyFor(5s) != VRPC::SlotWait::Taken)
        return;
    VRPC::MailboxHeader* h = raw.header();
    h->type = PeerProtocol::kHostileType;
    h->waiter = 0;
    h->reply_slot = 0;
    h->size = size;
    raw.postFull();
}

// Sets one mailbox counter far out of range, as a broken or hostile peer
// would, and wakes whoever waits on it.
void corrupt_counter(std::int32_t which)
{
    const bool reply_full = which == PeerProtocol::kCounterReplyFull;
    VRPC::Pump raw(g_basename + (reply_full ? "_s2m" : "_m2s"), VRPC::kMailboxCapacity, false);
    VRPC::MailboxCounter& c = reply_full ? raw.header()->s_full : raw.header()->s_empty;
    c.init(0x40000000u);
    c.post();
}

void render(VRPC::Message& m, bool bench)
{
    VRPC::RenderRequestView req{};
    std::string why;
    const std::int64_t slot = m.reply_slot;
    if (!VRPC::validate_render_request(m.data(), m.length(), req, &why)) {
        VRPC::writeError("broker_peer: refused render request: %s\n", why.c_str());
        std::vector<char> out(sizeof(VRPC::RenderReplyHeader));
        VRPC::write_render_reply_header(out.data(), 1);
        detached([slot, out] { reply(VRPC::S2M_Image, slot, out); });
        return;
    }
    if (bench) {
        // Link overhead only: a reply buffer of the right size is kept per
        // frame size and only its first row is taken from the request, so
        // that no render work is timed.
        static std::vector<char> out;
        const std::size_t n = sizeof(VRPC::RenderReplyHeader) + req.pixel_bytes;
        if (out.size() != n)
            out.assign(n, 0);
        VRPC::write_render_reply_header(out.data(), 0);
        std::memcpy(out.data() + 8, req.pixels, std::min(req.stride, req.pixel_bytes));
        // Bench replies leave from the receiver thread: one request is in
        // flight at a time and the buffer is reused.
        reply(VRPC::S2M_Image, slot, out);
        return;
    }
    // The stand-in render: every byte inverted, after `time` milliseconds.
    const int delay_ms = req.header.time;
    auto payload = std::make_shared<std::vector<char>>(std::move(m.payload));
    detached([slot, payload, delay_ms] {
        if (delay_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        VRPC::RenderRequestView r{};
        VRPC::validate_render_request(payload->data(), payload->size(), r);
        std::vector<char> out(sizeof(VRPC::RenderReplyHeader) + r.pixel_bytes);
        VRPC::write_render_reply_header(out.data(), 0);
        for (std::size_t i = 0; i < r.pixel_bytes; ++i)
            out[8 + i] = static_cast<char>(~r.pixels[i]);
        reply(VRPC::S2M_Image, slot, out);
    });
}

void handle(VRPC::Message& m, bool bench)
{
    using namespace PeerProtocol;
    const std::int64_t slot = m.reply_slot;
    switch (m.type) {
    case VRPC::M2S_Handshake: {
        VRPC::host_id = VRPC::decode_handshake_request(m.data(), m.length());
        reply(VRPC::S2M_Handshake, slot,
              VRPC::encode_handshake_reply(static_cast<std::uint64_t>(getpid())));
        break;
    }
    case VRPC::M2S_Quit:
        reply(VRPC::S2M_Quit, slot, {});
        broker()->shutdown();
        break;
    case VRPC::M2S_Render:
        render(m, bench);
        break;
    case kEcho: {
        std::vector<char> data(m.payload);
        detached([slot, data] { reply(kEcho + kReplyOffset, slot, data); });
        break;
    }
    case kDelayed: {
        std::vector<char> data(m.payload);
        const int ms = int_at(m, 0);
        detached([slot, data, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            reply(kDelayed + kReplyOffset, slot, data);
        });
        break;
    }
    case kSilent:
        break;
    case kShutdownInHandler:
        broker()->shutdown();
        break;
    case kThrow:
        throw std::runtime_error("peer handler fails on purpose");
    case kHostileHeader:
        write_raw_header(int_at(m, 0));
        break;
    case kUnknownToken:
        reply(VRPC::S2M_ChangeStr, 0x5EED0000 + slot, {'x'});
        reply(kEcho + kReplyOffset, slot, m.payload);
        break;
    case kWaiterless:
        reply(VRPC::S2M_Quit, 0, {});
        reply(kUnexpectedType, 0, {'u'});
        reply(kEcho + kReplyOffset, slot, m.payload);
        break;
    case kCorruptCounter: {
        const std::int32_t which = int_at(m, 0);
        std::vector<char> data(m.payload);
        if (which == kCounterRequestEmpty)
            reply(kEcho + kReplyOffset, slot, data);
        corrupt_counter(which);
        break;
    }
    case kFlood: {
        const int n = int_at(m, 0);
        std::vector<char> data(m.payload);
        detached([slot, data, n] {
            for (int i = 0; i < n; ++i)
                reply(kUnexpectedType, 0, {'u'});
            reply(kEcho + kReplyOffset, slot, data);
        });
        break;
    }
    case kDie:
        _exit(3);
    case kHoldSlot:
        while (broker()->running())
            std::this_thread::sleep_for(10ms);
        break;
    default:
        VRPC::writeError("broker_peer: unknown request %d\n", m.type);
        break;
    }
}

int run_slave(bool bench)
{
    {
        std::lock_guard<std::mutex> lk(VRPC::smtx);
        VRPC::sbroker_ =
            new VRPC::Broker(g_basename, false, [bench](VRPC::Message& m) { handle(m, bench); });
    }
    while (!VRPC::shutdown.load())
        std::this_thread::sleep_for(5ms);
    // Let reply threads finish before the broker goes away.
    for (int i = 0; i < 400 && g_jobs.load() > 0; ++i)
        std::this_thread::sleep_for(5ms);
    VRPC::Broker* b = nullptr;
    {
        std::lock_guard<std::mutex> lk(VRPC::smtx);
        b = VRPC::sbroker_;
        VRPC::sbroker_ = nullptr;
    }
    delete b;
    return 0;
}

// A host that starts a slave, shakes hands, tells the test the slave's
// number and then waits to be killed.
int run_master(const std::string& pid_file, const std::string& self)
{
    VRPC::Broker b(g_basename, true, VRPC::MessageHandler());
    const VRPC::ProcessHandle child =
        VRPC::startProcessMaster(self, {"slave", g_basename, VRPC::GetThunkLogPath()});
    const std::vector<char> me = VRPC::encode_handshake_request(static_cast<std::uint32_t>(getpid()));
    VRPC::Message r;
    b.send_message_sync(VRPC::M2S_Handshake, 0, me.data(), 4, r, 30);
    if (r.type != VRPC::S2M_Handshake)
        return 2;
    {
        std::ofstream f(pid_file + ".tmp");
        f << VRPC::processToNumberMaster(child) << "\n";
    }
    std::rename((pid_file + ".tmp").c_str(), pid_file.c_str());
    for (;;)
        std::this_thread::sleep_for(1s);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s slave|bench|master <basename> <link log> ...\n", argv[0]);
        return 64;
    }
    const std::string mode = argv[1];
    g_basename = argv[2];
    VRPC::SetupLogFiles(argv[3], std::string());
    if (mode == "slave")
        return run_slave(false);
    if (mode == "bench")
        return run_slave(true);
    if (mode == "master" && argc >= 6) {
        Selvo::VThunk::appSym = 'M';
        return run_master(argv[4], argv[5]);
    }
    return 64;
}

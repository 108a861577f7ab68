// The broker between two real processes: this test process is the master
// (a host plug-in) and the peer program is the slave (the filter
// application), over real mailbox files. Time bounds are shortened so the
// suite stays fast; no test waits for a product-length bound.

#include "PeerProtocol.h"

#include "VRPC/Broker.h"
#include "VRPC/LinkTimes.h"
#include "VRPC/Messages.h"
#include "VRPC/Platform.h"
#include "VRPC/Pump.h"
#include "VRPC/RpcUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace VRPC = Selvo::VRPC;
using namespace PeerProtocol;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

VRPC::LinkTimes short_times()
{
    VRPC::LinkTimes t = VRPC::defaultLinkTimes();
    t.slotWait = 1500ms;
    t.readerWait = 300ms;
    t.syncPoll = 150ms;
    t.watchdog = 100ms;
    t.eraser = 500ms;
    t.eraserRetry = 20ms;
    t.childExit = 500ms;
    return t;
}

std::vector<char> bytes(const std::string& s)
{
    return std::vector<char>(s.begin(), s.end());
}

std::vector<char> int_payload(std::int32_t v)
{
    std::vector<char> out(4);
    std::memcpy(out.data(), &v, 4);
    return out;
}

template <class Pred>
bool wait_for(Pred pred, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    while (!pred()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class BrokerLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        VRPC::setLinkTimes(short_times());
        ::setenv("SELVO_RPC_TIMES", VRPC::formatLinkTimes(short_times()).c_str(), 1);
        char tmpl[] = "/tmp/velmora_broker_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        log_ = dir_ + "/link.log";
        VRPC::SetupLogFiles(log_, dir_ + "/app.log");
        VRPC::host_id = 0;
    }

    void TearDown() override
    {
        broker_.reset();
        for (VRPC::ProcessHandle h : children_)
            VRPC::freeProcessIdMaster(h);
        VRPC::ResetLogFiles();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string basename() const { return dir_ + "/link"; }

    // Builds the master end, launches the peer and shakes hands.
    void connect(const std::string& mode = "slave")
    {
        broker_ = std::make_unique<VRPC::Broker>(basename(), true, [this](VRPC::Message& m) {
            {
                std::lock_guard<std::mutex> lk(seen_mtx_);
                seen_.push_back(m.type);
            }
            if (on_message_)
                on_message_(m);
        });
        child_ = VRPC::startProcessMaster(BROKER_PEER_PATH, {mode, basename(), log_});
        children_.push_back(child_);
        const std::vector<char> me =
            VRPC::encode_handshake_request(static_cast<std::uint32_t>(::getpid()));
        VRPC::Message r;
        broker_->send_message_sync(VRPC::M2S_Handshake, 0, me.data(), 4, r,
                                   VRPC::kHandshakeTimeoutSeconds);
        ASSERT_EQ(r.type, VRPC::S2M_Handshake);
        ASSERT_EQ(static_cast<std::int64_t>(VRPC::decode_handshake_reply(r.data(), r.length())),
                  VRPC::processToNumberMaster(child_));
    }

    VRPC::Message send(std::int32_t type, const std::vector<char>& payload, int seconds = 0)
    {
        VRPC::Message r;
        broker_->send_message_sync(type, 0, payload.data(),
                                   static_cast<std::int64_t>(payload.size()), r, seconds);
        return r;
    }

    std::string link_log() const
    {
        std::ifstream f(log_);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    bool log_has(const std::string& text) const
    {
        return link_log().find(text) != std::string::npos;
    }

    // The peer ends on its own once its link end is shut down.
    void expect_peer_exits(int code = 0)
    {
        ASSERT_TRUE(VRPC::waitProcessMaster(child_, 10s)) << "the peer did not end";
        const int st = VRPC::processExitStatusMaster(child_);
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), code);
    }

    // With the product's own times: the host does `before`, then the child
    // is killed while `blocked` (a send that waits on it) runs.
    void expect_a_killed_child_releases_soon(const std::function<void()>& before,
                                             const std::function<VRPC::Message()>& blocked)
    {
        const VRPC::LinkTimes product = VRPC::defaultLinkTimes();
        VRPC::setLinkTimes(product);
        ::setenv("SELVO_RPC_TIMES", VRPC::formatLinkTimes(product).c_str(), 1);
        connect();
        before();
        const pid_t peer = static_cast<pid_t>(VRPC::processToNumberMaster(child_));
        Clock::time_point killed;
        std::thread killer([&] {
            std::this_thread::sleep_for(300ms);
            killed = Clock::now();
            ::kill(peer, SIGKILL);
        });
        VRPC::Message r = blocked();
        const auto released = Clock::now();
        killer.join();
        EXPECT_EQ(r.type, 0);
        EXPECT_FALSE(broker_->running());
        EXPECT_TRUE(log_has("has ended"));
        const auto afterKill = std::chrono::duration_cast<std::chrono::milliseconds>(released - killed);
        EXPECT_LT(afterKill.count(), (product.syncPoll / 2).count()) << "milliseconds from the kill to the release";
    }

    std::vector<std::int32_t> seen()
    {
        std::lock_guard<std::mutex> lk(seen_mtx_);
        return seen_;
    }

    std::string dir_;
    std::string log_;
    std::unique_ptr<VRPC::Broker> broker_;
    VRPC::ProcessHandle child_ = 0;
    std::vector<VRPC::ProcessHandle> children_;
    std::function<void(VRPC::Message&)> on_message_;
    std::mutex seen_mtx_;
    std::vector<std::int32_t> seen_;
};

} // namespace

TEST_F(BrokerLink, HandshakeThenQuitEndsThePeer)
{
    connect();
    EXPECT_EQ(broker_->other_pid(), static_cast<std::uint64_t>(VRPC::processToNumberMaster(child_)));
    EXPECT_EQ(broker_->this_pid(), static_cast<std::uint64_t>(::getpid()));

    broker_->send_message_async(VRPC::M2S_Quit, 0, nullptr, 0);
    // The peer answers the quit without a waiter and then shuts the link.
    EXPECT_TRUE(wait_for([&] { return !broker_->running(); }, 5s));
    expect_peer_exits(0);
    // The answer to an asynchronous quit is expected: no handler call.
    EXPECT_TRUE(seen().empty());
}

TEST_F(BrokerLink, SynchronousRequestsGetTheirReplies)
{
    connect();
    const std::vector<char> text = bytes("param { id 5 }");
    VRPC::Message r = send(kEcho, text);
    EXPECT_EQ(r.type, kEcho + kReplyOffset);
    EXPECT_EQ(r.payload, text);
    EXPECT_EQ(r.size, static_cast<std::int32_t>(text.size()));

    // With a time-out, a reply that comes in time is returned, also when it
    // comes close to the end and the sender has been woken in between.
    std::vector<char> delayed = int_payload(1200);
    r = send(kDelayed, delayed, 2);
    EXPECT_EQ(r.type, kDelayed + kReplyOffset);
    EXPECT_EQ(r.payload, delayed);

    // An empty request and an empty reply.
    r = send(kEcho, {});
    EXPECT_EQ(r.type, kEcho + kReplyOffset);
    EXPECT_TRUE(r.payload.empty());
    EXPECT_TRUE(broker_->running());
}

TEST_F(BrokerLink, RenderRequestSentInPiecesComesBackWhole)
{
    connect();
    for (auto [w, h] : {std::pair<int, int>{1, 1}, {64, 33}, {0, 0}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const std::string params = "param\n{\n    id 3\n    value 7\n}\n";
        VRPC::RenderRequestHeader hdr =
            VRPC::make_render_header(w, h, static_cast<std::int32_t>(params.size()));
        std::vector<unsigned char> pixels(VRPC::render_pixel_bytes(hdr));
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 7 + 3);
        const VRPC::Chunk parts[] = {
            {&hdr, sizeof hdr}, {params.data(), params.size()}, {pixels.data(), pixels.size()}};
        VRPC::Message r;
        broker_->send_message_sync_parts(VRPC::M2S_Render, 0, parts, 3, r, 0);
        VRPC::RenderReplyView v{};
        std::string why;
        ASSERT_TRUE(VRPC::validate_render_reply(r.type, r.data(), r.length(), hdr, v, &why)) << why;
        EXPECT_EQ(v.status, 0u);
        ASSERT_EQ(v.pixel_bytes, pixels.size());
        for (std::size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(v.pixels[i], static_cast<unsigned char>(~pixels[i])) << i;
    }
}

// Several host threads render at once: each must get the reply to its own
// request, whatever order the replies leave in. More requests are in flight
// than the broker's semaphore would admit if it counted.
TEST_F(BrokerLink, ManyThreadsEachGetTheirOwnReply)
{
    connect();
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::atomic<int> wrong{0};
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                if (i % 4 == 0) {
                    // A render whose reply is held back a little.
                    VRPC::RenderRequestHeader hdr = VRPC::make_render_header(3, 2, 0);
                    hdr.time = 20 + (t * 7 + i) % 30;
                    std::vector<unsigned char> px(24, static_cast<unsigned char>(t * 16 + i));
                    const VRPC::Chunk parts[] = {{&hdr, sizeof hdr}, {px.data(), px.size()}};
                    VRPC::Message r;
                    broker_->send_message_sync_parts(VRPC::M2S_Render, 0, parts, 2, r, 0);
                    VRPC::RenderReplyView v{};
                    const bool ok = VRPC::validate_render_reply(r.type, r.data(), r.length(), hdr, v) &&
                                    v.pixels[0] == static_cast<unsigned char>(~px[0]);
                    (ok ? right : wrong)++;
                    continue;
                }
                const std::string tag = "thread " + std::to_string(t) + " round " + std::to_string(i);
                std::vector<char> payload = int_payload((t + i) % 5);
                payload.insert(payload.end(), tag.begin(), tag.end());
                VRPC::Message r;
                broker_->send_message_sync(i % 2 ? kDelayed : kEcho, 0, payload.data(),
                                           static_cast<std::int64_t>(payload.size()), r, 0);
                const bool ok = r.payload == payload &&
                                r.type == (i % 2 ? kDelayed : kEcho) + kReplyOffset;
                (ok ? right : wrong)++;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(right.load(), kThreads * kRounds);
    EXPECT_TRUE(broker_->running());
}

TEST_F(BrokerLink, TimeOutShutsTheLinkDown)
{
    connect();
    const auto t0 = Clock::now();
    VRPC::Message r = send(kSilent, bytes("anyone?"), 1);
    const auto waited = Clock::now() - t0;
    EXPECT_EQ(r.type, 0);
    EXPECT_TRUE(r.payload.empty());
    EXPECT_GE(waited, 1s);
    EXPECT_FALSE(broker_->running());
    EXPECT_TRUE(log_has("send_message_sync() timeout (1 seconds), msg 102"));

    // The peer sees the shut link and ends; a later send returns at once
    // with an empty reply and writes nothing.
    expect_peer_exits(0);
    r = send(kEcho, bytes("late"));
    EXPECT_EQ(r.type, 0);
    // Destroying the broker after the time-out has joined its receiver.
    broker_.reset();
}

TEST_F(BrokerLink, PeerShuttingDownInItsHandlerReleasesTheSender)
{
    connect();
    const auto t0 = Clock::now();
    VRPC::Message r = send(kShutdownInHandler, {}, 0);
    EXPECT_EQ(r.type, 0);
    // Woken by the shutdown itself, well before the poll period would
    // matter with product bounds.
    EXPECT_LT(Clock::now() - t0, 5s);
    EXPECT_FALSE(broker_->running());
    expect_peer_exits(0);
}

TEST_F(BrokerLink, ShutdownFromOwnHandlerReturnsAndEndsTheReceiver)
{
    std::atomic<bool> returned{false};
    on_message_ = [&](VRPC::Message& m) {
        if (m.type == kUnexpectedType) {
            broker_->shutdown();
            returned = true;
        }
    };
    connect();
    VRPC::Message r = send(kWaiterless, bytes("ping"), 0);
    // The shutdown wakes this sender while the handler is still returning.
    EXPECT_TRUE(wait_for([&] { return returned.load(); }, 5s));
    EXPECT_FALSE(broker_->running());
    EXPECT_EQ(r.type, 0); // the link went down before the echo
    expect_peer_exits(0);
    broker_.reset();
}

TEST_F(BrokerLink, WaiterlessQuitAnswerIsDroppedOthersReachTheHandler)
{
    connect();
    VRPC::Message r = send(kWaiterless, bytes("ping"), 0);
    EXPECT_EQ(r.type, kEcho + kReplyOffset);
    // Messages are handled in order, so both waiter-less ones came first.
    EXPECT_EQ(seen(), std::vector<std::int32_t>{kUnexpectedType});
    EXPECT_TRUE(broker_->running());
}

TEST_F(BrokerLink, ThrowingHandlersLeaveBothReceiversRunning)
{
    on_message_ = [](VRPC::Message&) { throw std::runtime_error("host handler fails"); };
    connect();
    // The peer's handler throws; its receiver must live on.
    broker_->send_message_async(kThrow, 0, nullptr, 0);
    VRPC::Message r = send(kEcho, bytes("still there?"));
    EXPECT_EQ(r.type, kEcho + kReplyOffset);
    EXPECT_TRUE(log_has("handler failed on message type 104: peer handler fails on purpose"));

    // Our own handler throws on the waiter-less message; the reply behind it
    // is still delivered.
    r = send(kWaiterless, bytes("again"));
    EXPECT_EQ(r.type, kEcho + kReplyOffset);
    EXPECT_TRUE(log_has("handler failed on message type 300: host handler fails"));
    EXPECT_TRUE(broker_->running());
    EXPECT_TRUE(VRPC::processIsRunningMaster(child_));
}

// Every request of a running link waits for its reply, so a reply that
// matches none of them means the peer has lost track: the request it should
// have answered is released at once, and the link goes down.
TEST_F(BrokerLink, AReplyMatchingNoRequestShutsTheLinkAndReleasesTheSender)
{
    connect();
    VRPC::LinkTimes t = short_times();
    t.replyWait = 60s; // far beyond the test: the release must not come from it
    VRPC::setLinkTimes(t);
    const auto t0 = Clock::now();
    VRPC::Message r = send(kUnknownToken, bytes("who?"));
    EXPECT_EQ(r.type, 0);
    EXPECT_LT(Clock::now() - t0, 30s);
    EXPECT_TRUE(log_has("reply with unknown token"));
    EXPECT_FALSE(log_has("no reply within"));
    EXPECT_TRUE(seen().empty());
    EXPECT_FALSE(broker_->running());
    expect_peer_exits(0);
}

// A request without a time-out of its own is still bounded: a peer that
// lives on and never answers counts as hung once the reply bound passes.
TEST_F(BrokerLink, AnUntimedRequestEndsAtTheReplyBound)
{
    connect();
    VRPC::LinkTimes t = short_times();
    t.replyWait = 400ms;
    VRPC::setLinkTimes(t);
    const auto t0 = Clock::now();
    VRPC::Message r = send(kSilent, bytes("anyone?"), 0);
    EXPECT_EQ(r.type, 0);
    EXPECT_GE(Clock::now() - t0, 400ms);
    EXPECT_FALSE(broker_->running());
    EXPECT_TRUE(log_has("no reply within 400 ms, msg 102"));
    expect_peer_exits(0);

    // A reply that takes less than the bound is returned as before.
    broker_.reset();
    connect();
    t.replyWait = 5s;
    VRPC::setLinkTimes(t);
    VRPC::Message late = send(kDelayed, int_payload(300), 0);
    EXPECT_EQ(late.type, kDelayed + kReplyOffset);
    EXPECT_TRUE(broker_->running());
}

// A peer that writes into a mailbox counter: the side that takes from it
// shuts the link with one line instead of taking "messages" for ever.
TEST_F(BrokerLink, ACounterOutOfRangeShutsTheLinkWithOneLine)
{
    for (const std::int32_t which : {kCounterReplyFull, kCounterRequestEmpty}) {
        SCOPED_TRACE(which);
        if (broker_) {
            broker_.reset();
            VRPC::freeProcessIdMaster(child_);
            children_.clear();
        }
        std::ofstream(log_, std::ios::trunc).close();
        connect();
        if (HasFatalFailure())
            return;
        VRPC::Message r = send(kCorruptCounter, int_payload(which), 0);
        if (which == kCounterRequestEmpty) {
            // The counter is seen when this side next takes the slot.
            EXPECT_EQ(r.type, kEcho + kReplyOffset);
            r = send(kEcho, bytes("next"), 0);
        }
        EXPECT_EQ(r.type, 0);
        EXPECT_TRUE(wait_for([&] { return !broker_->running(); }, 5s));
        const std::string counter = which == kCounterReplyFull ? "s_full" : "s_empty";
        EXPECT_TRUE(log_has("Pump: counter " + counter + " out of range")) << link_log();
        // A handful of lines, not one per spin of a receiver.
        const std::string text = link_log();
        EXPECT_LT(std::count(text.begin(), text.end(), '\n'), 40) << text.substr(0, 2000);
        expect_peer_exits(0);
    }
}

// The quit of a set-down or an unload waits a short bound for the slot, not
// the full slot wait, when the peer holds it.
TEST_F(BrokerLink, ABoundedSendGivesUpQuietlyWhenThePeerHoldsTheSlot)
{
    connect();
    broker_->send_message_async(kHoldSlot, 0, nullptr, 0);
    const auto t0 = Clock::now();
    EXPECT_FALSE(broker_->send_message_async_within(VRPC::M2S_Quit, 0, nullptr, 0, 200ms));
    const auto waited = Clock::now() - t0;
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, short_times().slotWait);
    EXPECT_FALSE(broker_->running());
    EXPECT_TRUE(log_has("Writer: no free slot within 200 ms, message 2 not sent"));
    EXPECT_FALSE(log_has("Writer: s_empty.timed_wait() failed"));
    expect_peer_exits(0);

    // With the slot free it is an ordinary send.
    broker_.reset();
    connect();
    EXPECT_TRUE(broker_->send_message_async_within(VRPC::M2S_Quit, 0, nullptr, 0, 200ms));
    expect_peer_exits(0);
}

// A peer that floods the link with messages nobody asked for: the alerts
// they cause are cut to a budget, with one summary of what was left out.
TEST_F(BrokerLink, AFloodOfUnexpectedMessagesWritesABudgetOfLines)
{
    on_message_ = [](VRPC::Message& m) {
        VRPC::showPeerErrorToUser("Unexpected message from slave, id: %d", m.type);
    };
    connect();
    VRPC::Message r = send(kFlood, int_payload(500), 0);
    EXPECT_EQ(r.type, kEcho + kReplyOffset);
    EXPECT_EQ(seen().size(), 500u);
    EXPECT_TRUE(broker_->running());
    broker_.reset(); // a link end that goes away says what it left out
    const std::string text = link_log();
    std::size_t alerts = 0;
    for (std::size_t at = text.find("Unexpected message from slave"); at != std::string::npos;
         at = text.find("Unexpected message from slave", at + 1))
        ++alerts;
    EXPECT_EQ(alerts, static_cast<std::size_t>(VRPC::kPeerLinesPerWindow));
    EXPECT_TRUE(log_has(std::to_string(500 - VRPC::kPeerLinesPerWindow) +
                        " more error lines caused by the peer were left out"));
}

// A hostile or broken peer writes a header whose size does not fit the
// mailbox: no crash, the link shuts down, the waiting sender returns.
TEST_F(BrokerLink, CorruptHeadersShutTheLink)
{
    const std::int32_t sizes[] = {-1, -5, INT_MIN, VRPC::kMaxPayload + 1, INT_MAX};
    for (std::int32_t size : sizes) {
        SCOPED_TRACE(size);
        if (broker_) {
            broker_.reset();
            VRPC::freeProcessIdMaster(child_);
            children_.clear();
        }
        connect();
        if (HasFatalFailure())
            return;
        VRPC::Message r = send(kHostileHeader, int_payload(size), 0);
        EXPECT_EQ(r.type, 0);
        EXPECT_FALSE(broker_->running());
        EXPECT_TRUE(log_has("bad message size " + std::to_string(size)));
        expect_peer_exits(0);
    }
}

TEST_F(BrokerLink, DeadPeerReleasesAnUntimedSender)
{
    connect();
    VRPC::Message r = send(kDie, {}, 0);
    EXPECT_EQ(r.type, 0);
    EXPECT_FALSE(broker_->running());
    EXPECT_TRUE(log_has("has ended"));
    ASSERT_TRUE(VRPC::waitProcessMaster(child_, 5s));
    const int st = VRPC::processExitStatusMaster(child_);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 3);
}

// With the product's own times (every other test here shortens them), a
// host waiting on a child that is killed is released by its child check,
// long before the next periodic wake-up of an untimed wait.
TEST_F(BrokerLink, AKilledChildReleasesItsHostSoonWithTheDefaultTimes)
{
    expect_a_killed_child_releases_soon([] {}, [this] { return send(kSilent, {}, 0); });
}

// The same for a host that waits for the slot the child holds.
TEST_F(BrokerLink, AKilledChildReleasesAHostWaitingForTheSlotSoonWithTheDefaultTimes)
{
    expect_a_killed_child_releases_soon(
        [this] { broker_->send_message_async(kHoldSlot, 0, nullptr, 0); },
        [this] { return send(kEcho, bytes("blocked"), 0); });
}

TEST_F(BrokerLink, PeerHoldingTheSlotFailsTheWriterAfterTheSlotWait)
{
    connect();
    broker_->send_message_async(kHoldSlot, 0, nullptr, 0);
    const auto t0 = Clock::now();
    VRPC::Message r = send(kEcho, bytes("blocked"), 0);
    EXPECT_EQ(r.type, 0);
    EXPECT_GE(Clock::now() - t0, short_times().slotWait);
    EXPECT_FALSE(broker_->running());
    EXPECT_TRUE(log_has("Writer: s_empty.timed_wait() failed"));
    // The failed send wrote nothing: the slot still holds the request that
    // kept it busy.
    {
        VRPC::Pump m2s(basename() + "_m2s", VRPC::kMailboxCapacity, false);
        EXPECT_EQ(m2s.header()->type, kHoldSlot);
    }
    expect_peer_exits(0);
}

// A sender blocked without time-out is released by a shutdown of its own
// link end at once, not at its next periodic wake-up.
TEST_F(BrokerLink, ShutdownWakesABlockedSenderAtOnce)
{
    VRPC::LinkTimes slow = short_times();
    slow.syncPoll = 60s;
    VRPC::setLinkTimes(slow);
    connect();
    std::atomic<bool> done{false};
    VRPC::Message r;
    std::thread sender([&] {
        r = send(kSilent, bytes("waiting"), 0);
        done = true;
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(done.load());
    const auto t0 = Clock::now();
    broker_->shutdown();
    EXPECT_TRUE(wait_for([&] { return done.load(); }, 10s));
    EXPECT_LT(Clock::now() - t0, 10s);
    sender.join();
    EXPECT_EQ(r.type, 0);
    expect_peer_exits(0);
}

TEST_F(BrokerLink, BadSendsAreRefusedWithoutTouchingTheLink)
{
    connect();
    VRPC::Message r;
    const std::int64_t too_big = VRPC::kMaxPayload + 1;
    static char one;
    EXPECT_THROW(
        {
            try {
                broker_->send_message_sync(kEcho, 0, &one, too_big, r, 0);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "send_message_sync -- too big data");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(broker_->send_message_async(kEcho, 0, &one, too_big), std::runtime_error);
    EXPECT_THROW(
        {
            try {
                broker_->send_message_sync(kEcho, 0, nullptr, 5, r, 0);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "send_message_sync() - extra is NULL");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(broker_->send_message_async(kEcho, 0, nullptr, 5), std::runtime_error);
    EXPECT_THROW(broker_->send_message_sync(kEcho, 0, &one, -1, r, 0), std::runtime_error);
    EXPECT_TRUE(log_has("send_message_sync( 100 ) - extra is NULL, xlen = 5"));

    // Nothing was sent: the link still answers normally.
    r = send(kEcho, bytes("fine"));
    EXPECT_EQ(r.type, kEcho + kReplyOffset);
    EXPECT_EQ(r.payload, bytes("fine"));
}

TEST(BrokerNull, NullBrokerSendsThrowTheirTexts)
{
    VRPC::Message r;
    try {
        VRPC::send_message_sync(nullptr, VRPC::M2S_ParamsSetup, 0, nullptr, 0, r, 0);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "send_message_sync() - this is NULL");
    }
    try {
        VRPC::send_message_async(nullptr, VRPC::M2S_Quit, 0, nullptr, 0);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "send_message_async() - this is NULL");
    }
}

// The largest payload fits the mailbox and travels whole; the same test
// crosses the one-byte-over limit.
TEST_F(BrokerLink, LargestPayloadTravels)
{
    connect();
    std::vector<char> big(static_cast<std::size_t>(VRPC::kMaxPayload));
    for (std::size_t i = 0; i < big.size(); i += 4096)
        big[i] = static_cast<char>(i / 4096);
    big.back() = 'z';
    VRPC::Message r = send(kEcho, big);
    ASSERT_EQ(r.type, kEcho + kReplyOffset);
    EXPECT_EQ(r.size, VRPC::kMaxPayload);
    EXPECT_TRUE(r.payload == big);
}

// After a link is shut down, a new broker in the same process starts live
// and talks to a new peer (a reconnect).
TEST_F(BrokerLink, SecondBrokerAfterShutdownWorks)
{
    connect();
    broker_->send_message_async(VRPC::M2S_Quit, 0, nullptr, 0);
    expect_peer_exits(0);
    EXPECT_TRUE(VRPC::shutdown.load());
    broker_.reset();

    connect();
    EXPECT_FALSE(VRPC::shutdown.load());
    VRPC::Message r = send(kEcho, bytes("again"));
    EXPECT_EQ(r.type, kEcho + kReplyOffset);
}

// The slave side: a master process starts a slave and is then killed; the
// slave's watchdog notices and the slave process ends by itself.
TEST_F(BrokerLink, WatchdogEndsTheSlaveWhenTheMasterIsKilled)
{
    const std::string pid_file = dir_ + "/slave.pid";
    const VRPC::ProcessHandle master = VRPC::startProcessMaster(
        BROKER_PEER_PATH, {"master", basename(), log_, pid_file, BROKER_PEER_PATH});
    children_.push_back(master);
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(pid_file); }, 20s));
    std::int64_t slave = 0;
    std::ifstream(pid_file) >> slave;
    ASSERT_GT(slave, 0);
    ASSERT_TRUE(VRPC::processIsRunningSlave(slave));

    ASSERT_EQ(::kill(static_cast<pid_t>(VRPC::processToNumberMaster(master)), SIGKILL), 0);
    ASSERT_TRUE(VRPC::waitProcessMaster(master, 5s));
    EXPECT_TRUE(wait_for([&] { return !VRPC::processIsRunningSlave(slave); }, 10s))
        << "the slave outlived its host";
}

// Both ends in this process: the slave learns its host's process number from
// the mailbox the master created, before any message, and a new broker
// starts live even after an earlier link of the process was shut down.
TEST(BrokerInProcess, SlaveKnowsItsHostBeforeTheHandshake)
{
    VRPC::setLinkTimes(short_times());
    char tmpl[] = "/tmp/velmora_broker_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string base = std::string(tmpl) + "/link";
    VRPC::host_id = 0;
    VRPC::shutdown = true;
    {
        VRPC::Broker master(base, true, VRPC::MessageHandler());
        EXPECT_FALSE(VRPC::shutdown.load());
        VRPC::Broker slave(base, false, [&](VRPC::Message& m) {
            slave.send_message_async(kEcho + kReplyOffset, m.reply_slot, m.data(),
                                     static_cast<std::int64_t>(m.length()));
        });
        EXPECT_EQ(VRPC::host_id.load(), static_cast<std::uint64_t>(::getpid()));
        EXPECT_EQ(master.other_pid(), static_cast<std::uint64_t>(::getpid()));

        VRPC::Message r;
        const std::vector<char> hello = bytes("hello");
        master.send_message_sync(kEcho, 0, hello.data(), 5, r, 5);
        EXPECT_EQ(r.type, kEcho + kReplyOffset);
        EXPECT_EQ(r.payload, hello);
    }
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
}

// A host may let go of an old link end only after a new link is up (a request
// that was still waiting on the old link keeps it until it returns). The old
// end going away then must not end the new link.
TEST(BrokerInProcess, AnOldLinkEndGoingAwayLeavesTheNewLinkRunning)
{
    VRPC::setLinkTimes(short_times());
    char tmpl[] = "/tmp/velmora_broker_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    VRPC::host_id = 0;

    // An in-process slave that echoes every request.
    auto make_slave = [](const std::string& base, std::unique_ptr<VRPC::Broker>& self) {
        self = std::make_unique<VRPC::Broker>(base, false, [&self](VRPC::Message& m) {
            self->send_message_async(kEcho + kReplyOffset, m.reply_slot, m.data(),
                                     static_cast<std::int64_t>(m.length()));
        });
    };

    auto old_master = std::make_unique<VRPC::Broker>(dir + "/old", true, VRPC::MessageHandler());
    std::unique_ptr<VRPC::Broker> old_slave;
    make_slave(dir + "/old", old_slave);
    // The old link is retired, but one of its holders lets go only later.
    old_master->shutdown();
    old_slave.reset();

    auto new_master = std::make_unique<VRPC::Broker>(dir + "/new", true, VRPC::MessageHandler());
    std::unique_ptr<VRPC::Broker> new_slave;
    make_slave(dir + "/new", new_slave);
    EXPECT_FALSE(VRPC::shutdown.load());

    old_master.reset(); // the late release
    EXPECT_FALSE(VRPC::shutdown.load());
    EXPECT_TRUE(new_master->running());
    EXPECT_TRUE(new_slave->running());

    VRPC::Message r;
    const std::vector<char> hello = bytes("still here");
    new_master->send_message_sync(kEcho, 0, hello.data(), static_cast<std::int64_t>(hello.size()), r, 5);
    EXPECT_EQ(r.type, kEcho + kReplyOffset);
    EXPECT_EQ(r.payload, hello);

    // The newest link still owns the process-wide flag: its shutdown sets it
    // (here through the slave end, the newest, which sees the master's).
    new_master->shutdown();
    EXPECT_TRUE(wait_for([] { return VRPC::shutdown.load(); }, 5s));
    new_slave.reset();
    new_master.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// The receiver copies each payload out of the mailbox; a host short of memory
// may refuse that copy. The host must not go down with it: the link is shut
// (neither side can go on without the message) and the sender returns empty.
TEST(BrokerInProcessDeathTest, NoMemoryForAPayloadShutsTheLinkInsteadOfTheHost)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            VRPC::setLinkTimes(short_times());
            char tmpl[] = "/tmp/velmora_broker_XXXXXX";
            if (!::mkdtemp(tmpl))
                std::_Exit(10);
            const std::string base = std::string(tmpl) + "/link";
            int code = 11;
            {
                VRPC::Broker master(base, true, VRPC::MessageHandler());
                VRPC::Broker slave(base, false, [&](VRPC::Message& m) {
                    slave.send_message_async(kEcho + kReplyOffset, m.reply_slot, m.data(),
                                             static_cast<std::int64_t>(m.length()));
                });
                const std::vector<char> big(64u << 20, 'x');
                // From here on no block as big as the payload can be had.
                rlimit limit{};
                ::getrlimit(RLIMIT_AS, &limit);
                std::size_t vm_pages = 0;
                std::ifstream("/proc/self/statm") >> vm_pages;
                limit.rlim_cur = vm_pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (32u << 20);
                if (::setrlimit(RLIMIT_AS, &limit) != 0)
                    std::_Exit(12);
                VRPC::Message r;
                master.send_message_sync(kEcho, 0, big.data(), static_cast<std::int64_t>(big.size()), r, 0);
                code = r.type == 0 && !master.running() ? 0 : 13;
            }
            std::error_code ec;
            std::filesystem::remove_all(tmpl, ec);
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

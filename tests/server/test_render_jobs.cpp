// Render requests answered in-process: pixels, failure statuses, the
// painting gate; the About hand-over; replies without a link.

#include "Slave.h"
#include "SlaveParams.h"

#include "ParallelRows.h"
#include "Presets.h"
#include "ServerTestSupport.h"
#include "VRPC/Broker.h"
#include "VRPC/Platform.h"

#include "../support/ReplacedNew.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>

#include <unistd.h>

using namespace Selvo;
using namespace Selvo::VRPC;
using namespace ServerTest;

// Allocations of at least this many bytes fail while it is nonzero, so that
// the answers to a failed allocation can be seen (every form of new goes
// here: see ReplacedNew.h).
static std::atomic<std::size_t> g_failFrom{0};
// With it set, every allocation fails on threads other than the one marked
// as the caller: the engine's workers find no memory while the thread that
// renders still does.
static std::atomic<bool> g_failOffCaller{false};
static thread_local bool t_caller = false;

void* TestSupport::allocateOrNull(std::size_t size) noexcept
{
    std::size_t const limit = g_failFrom.load();
    if (limit != 0 && size >= limit)
        return nullptr;
    if (g_failOffCaller.load() && !t_caller)
        return nullptr;
    return std::malloc(size ? size : 1);
}

namespace {

std::vector<unsigned char> rowsOf(std::vector<char> const& reply)
{
    return std::vector<unsigned char>(reply.begin() + 8, reply.end());
}

TEST(RenderRequest, PaintsLikeTheEngineBehindAZeroStatus)
{
    int const w = 48, h = 36;
    std::vector<unsigned char> const px = makeFrame(w, h, 1);
    Velmora_paramsUI const ui = customSettings(7);
    std::vector<char> const block = renderBlock(w, h, valueText(ui, 1), px);
    std::vector<char> const reply = render_request(block.data(), block.size(), Host_OpFX);
    ASSERT_EQ(reply.size(), 8u + px.size());
    EXPECT_EQ(statusOf(reply), RenderOk);
    EXPECT_EQ(std::memcmp(reply.data() + 4, "\0\0\0\0", 4), 0);
    EXPECT_EQ(rowsOf(reply), expectedPaint(w, h, px, ui));
}

TEST(RenderRequest, HostKindZeroRendersTheChosenPreset)
{
    int const w = 40, h = 30;
    std::vector<unsigned char> const px = makeFrame(w, h, 2);
    Velmora_paramsUI const sliders = customSettings(3);
    std::vector<char> const block = renderBlock(w, h, valueText(sliders, 2), px);
    EXPECT_EQ(rowsOf(render_request(block.data(), block.size(), Host_Other)),
              expectedPaint(w, h, px, builtinPresets()[0].values));
    EXPECT_EQ(rowsOf(render_request(block.data(), block.size(), Host_OpFX)), expectedPaint(w, h, px, sliders));
}

TEST(RenderRequest, UnreadableTextRendersWithZeroValues)
{
    int const w = 24, h = 20;
    std::vector<unsigned char> const px = makeFrame(w, h, 3);
    std::vector<char> const block = renderBlock(w, h, "param { id", px);
    std::vector<char> const reply = render_request(block.data(), block.size(), Host_Other);
    EXPECT_EQ(statusOf(reply), RenderOk);
    Velmora_paramsUI zeros;
    for (int id : kValueItems)
        zeros[uiFieldOf(id)] = 0;
    EXPECT_EQ(rowsOf(reply), expectedPaint(w, h, px, zeros));
}

TEST(RenderRequest, EmptyFrameIsTheHeaderAlone)
{
    std::vector<char> const block = renderBlock(16, 0, valueText(Velmora_paramsUI(), 2), {});
    std::vector<char> const reply = render_request(block.data(), block.size(), Host_OpFX);
    EXPECT_EQ(reply, status_reply(RenderOk));
}

// Every request whose header does not describe its payload gets a failure
// status, and nothing outside the payload is read.
TEST(RenderRequest, BadRequestsGetAFailureStatus)
{
    int const w = 16, h = 12;
    std::string const text = valueText(Velmora_paramsUI(), 2);
    std::vector<unsigned char> const px = makeFrame(w, h, 4);
    std::vector<char> const good = renderBlock(w, h, text, px);
    auto withHeader = [&](void (*change)(RenderRequestHeader&)) {
        std::vector<char> b = good;
        RenderRequestHeader hd;
        std::memcpy(&hd, b.data(), sizeof hd);
        change(hd);
        std::memcpy(b.data(), &hd, sizeof hd);
        return b;
    };
    struct Case {
        char const* what;
        std::vector<char> block;
    } const cases[] = {
        {"shorter than the header", std::vector<char>(good.begin(), good.begin() + 20)},
        {"empty", {}},
        {"negative width", withHeader([](RenderRequestHeader& hd) { hd.width = -16; })},
        {"negative height", withHeader([](RenderRequestHeader& hd) { hd.height = -1; })},
        {"negative text length", withHeader([](RenderRequestHeader& hd) { hd.prm_str_len = -5; })},
        {"text beyond the payload", withHeader([](RenderRequestHeader& hd) { hd.prm_str_len = 1 << 20; })},
        {"rows beyond the payload", withHeader([](RenderRequestHeader& hd) { hd.height = 13; })},
        {"width beyond the payload", withHeader([](RenderRequestHeader& hd) { hd.width = INT_MAX; })},
        {"huge frame", withHeader([](RenderRequestHeader& hd) { hd.width = hd.height = 1 << 30; })},
        {"0 bytes per channel", withHeader([](RenderRequestHeader& hd) { hd.bytes_per_channel = 0; })},
        {"3 bytes per channel", withHeader([](RenderRequestHeader& hd) { hd.bytes_per_channel = 3; })},
        {"negative bytes per channel", withHeader([](RenderRequestHeader& hd) { hd.bytes_per_channel = -1; })},
        {"one byte short", std::vector<char>(good.begin(), good.end() - 1)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> const reply = render_request(c.block.data(), c.block.size(), Host_OpFX);
        EXPECT_EQ(reply, status_reply(RenderBadRequest));
    }
    // 16-bit rows of the right size: the engine paints 8-bit rows only.
    std::vector<unsigned char> deep(px.size() * 2, 7);
    RenderRequestHeader const dh = make_render_header(w, h, static_cast<std::int32_t>(text.size()), 2);
    std::vector<char> const deepBlock = encode_render_request(dh, text, deep.data(), deep.size());
    EXPECT_EQ(render_request(deepBlock.data(), deepBlock.size(), Host_OpFX), status_reply(RenderBadRequest));
}

TEST(RenderRequest, FailedAllocationsAreAnsweredOutOfMemory)
{
    int const w = 100, h = 100;
    std::vector<unsigned char> const px = makeFrame(w, h, 6);
    std::vector<char> const block = renderBlock(w, h, valueText(customSettings(2), 1), px);
    // The reply buffer (40 KB) cannot be had; then only the painting's
    // working planes (which are larger) cannot.
    for (std::size_t limit : {std::size_t(30000), std::size_t(100000)}) {
        SCOPED_TRACE(limit);
        g_failFrom = limit;
        std::vector<char> reply;
        try {
            reply = render_request(block.data(), block.size(), Host_OpFX);
        } catch (...) {
            g_failFrom = 0;
            FAIL() << "an allocation failure escaped";
        }
        g_failFrom = 0;
        EXPECT_EQ(reply, status_reply(RenderOutOfMemory));
    }
    EXPECT_EQ(statusOf(render_request(block.data(), block.size(), Host_OpFX)), RenderOk);
}

// Memory that runs out on the engine's worker threads fails the frame as
// out of memory, like memory that runs out on the rendering thread: nothing
// escapes a worker, nothing waits for a task that never finished, and the
// next frame paints.
TEST(RenderRequest, AllocationsFailingOnTheWorkersAreAnsweredOutOfMemory)
{
    if (Selvo::Detail::TaskPool::instance().workerCount() == 0 || Selvo::Detail::parallelThreads() < 2)
        GTEST_SKIP() << "the engine has no worker threads on this machine";
    int const w = 256, h = 192;
    std::vector<unsigned char> const px = makeFrame(w, h, 9);
    Velmora_paramsUI const ui = customSettings(4);
    std::vector<char> const block = renderBlock(w, h, valueText(ui, 1), px);
    t_caller = true;
    g_failOffCaller = true;
    std::vector<char> reply;
    bool escaped = false;
    try {
        reply = render_request(block.data(), block.size(), Host_OpFX);
    } catch (...) {
        escaped = true;
    }
    g_failOffCaller = false;
    t_caller = false;
    EXPECT_FALSE(escaped) << "an allocation failure escaped";
    EXPECT_EQ(reply, status_reply(RenderOutOfMemory));
    EXPECT_EQ(rowsOf(render_request(block.data(), block.size(), Host_OpFX)), expectedPaint(w, h, px, ui));
}

TEST(RenderGate, NoMoreFramesPaintAtOnceThanTheLimit)
{
    RenderJobs& jobs = RenderJobs::instance();
    EXPECT_EQ(jobs.limit(), static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    int const saved = jobs.limit();
    jobs.setLimit(2);
    int const w = 96, h = 72;
    std::vector<unsigned char> const px = makeFrame(w, h, 5);
    Velmora_paramsUI const ui = customSettings(11);
    std::vector<char> const block = renderBlock(w, h, valueText(ui, 1), px);
    std::vector<unsigned char> const expected = expectedPaint(w, h, px, ui);
    std::atomic<int> same{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&]() {
            if (rowsOf(render_request(block.data(), block.size(), Host_OpFX)) == expected)
                ++same;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(same.load(), 6);
    EXPECT_GE(jobs.peakPainting(), 1);
    EXPECT_LE(jobs.peakPainting(), 2);
    jobs.setLimit(saved);
}

TEST(DialogHandOver, RequestsWaitForTheOpenDialogAndAreAnsweredTogether)
{
    DlgFlag flag;
    EXPECT_FALSE(take_dialog_request(flag));
    EXPECT_TRUE(request_dialog(flag, 11));
    EXPECT_FALSE(request_dialog(flag, 12)); // already wanted
    EXPECT_TRUE(take_dialog_request(flag));
    EXPECT_FALSE(take_dialog_request(flag)); // shown once
    EXPECT_FALSE(request_dialog(flag, 13)); // open: answered when it closes
    EXPECT_FALSE(flag.done);
    EXPECT_EQ(finish_dialog(flag), (std::vector<std::int64_t>{11, 12, 13}));
    EXPECT_TRUE(flag.done);
    EXPECT_FALSE(take_dialog_request(flag));
    EXPECT_TRUE(finish_dialog(flag).empty());
    // A new request after the close opens a new dialog.
    EXPECT_TRUE(request_dialog(flag, 14));
    EXPECT_EQ(drop_dialog_requests(flag), (std::vector<std::int64_t>{14}));
    EXPECT_FALSE(take_dialog_request(flag));
}

TEST(Replies, WithoutALinkTheyAreDropped)
{
    EXPECT_EQ(detach_broker(), nullptr);
    EXPECT_FALSE(send_reply(S2M_Quit, 1, nullptr, 0));
}

// A request already waiting when the server's broker is built is answered
// through it: the broker pointer is stored before any reply can look for it,
// however long the rest of the construction takes.
TEST(Replies, ARequestWaitingAtStartIsAnswered)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string const name = dir.filePath(QStringLiteral("link")).toStdString();
    Broker master(name, true, MessageHandler());
    Message reply;
    std::thread sender([&]() {
        std::vector<char> const hs = encode_handshake_request(static_cast<std::uint32_t>(getpid()));
        master.send_message_sync(M2S_Handshake, 0, hs.data(), static_cast<std::int64_t>(hs.size()), reply, 10);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Broker* const server = open_server_link([&name]() {
        Broker* b = new Broker(name, false, MessageHandler(&vrpc_dispatcher));
        // The receiver runs (and answers) while construction goes on.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return b;
    });
    sender.join();
    EXPECT_EQ(reply.type, S2M_Handshake);
    EXPECT_EQ(decode_handshake_reply(reply.data(), reply.length()), static_cast<std::uint64_t>(getpid()));
    EXPECT_EQ(host_id.load(), static_cast<std::uint64_t>(getpid()));
    server->shutdown();
    EXPECT_EQ(detach_broker(), server);
    delete server;
}

// A render thread that cannot be started is answered with a failure
// status, through the real link.
TEST(Replies, ARenderThreadThatCannotStartIsAnswered)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string const name = dir.filePath(QStringLiteral("link")).toStdString();
    Broker master(name, true, MessageHandler());
    Broker* const server = open_server_link(name);
    setRenderThreadStarter([](Message*) { throw std::system_error(EAGAIN, std::generic_category(), "no thread"); });
    int const w = 16, h = 16;
    std::vector<char> const block = renderBlock(w, h, valueText(Velmora_paramsUI(), 2), makeFrame(w, h, 1));
    Message reply;
    master.send_message_sync(M2S_Render, 0, block.data(), static_cast<std::int64_t>(block.size()), reply, 10);
    EXPECT_EQ(reply.type, S2M_Image);
    EXPECT_EQ(std::vector<char>(reply.data(), reply.data() + reply.length()), status_reply(RenderOutOfMemory));
    EXPECT_EQ(RenderJobs::instance().running(), 0);

    // With threads again, the same request renders.
    setRenderThreadStarter(nullptr);
    Message good;
    master.send_message_sync(M2S_Render, 0, block.data(), static_cast<std::int64_t>(block.size()), good, 10);
    EXPECT_EQ(good.type, S2M_Image);
    EXPECT_EQ(good.length(), 8u + w * h * 4u);
    EXPECT_TRUE(RenderJobs::instance().waitIdle(std::chrono::seconds(10)));
    server->shutdown();
    EXPECT_EQ(detach_broker(), server);
    delete server;
}

} // namespace

// The real filter application, started by a test master over the real
// mailboxes: handshake, parameter description and changes, renders, About
// requests, and every way the process ends.

#include "Presets.h"
#include "ServerTestSupport.h"
#include "SlaveParams.h"

#include "RenderStatus.h"
#include "Slave.h"
#include "VRPC/Broker.h"
#include "VRPC/LinkEnd.h"
#include "VRPC/Messages.h"
#include "VRPC/ParamStr.h"
#include "VRPC/Platform.h"
#include "VRPC/RpcUtils.h"

#include "../support/FailingFolder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Selvo;
using namespace Selvo::VRPC;
using namespace ServerTest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kReplySeconds = 60;

std::string readAll(std::string const& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Server : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        std::string const base = m_dir.path().toStdString();
        m_name = base + "/link";
        m_linkLog = base + "/SelvoRPC.log";
        m_appLog = base + "/Selvo.log";
        setenv("SELVO_RPC_LOG", "1", 1);
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        // Qt's runtime folder for the server, which otherwise makes one of
        // its own under /tmp that nothing removes.
        std::string const runtime = base + "/runtime";
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        unsetenv("SELVO_ABOUT_CLOSE_MS");
        SetupLogFiles(m_linkLog, m_appLog);
    }

    void TearDown() override
    {
        if (m_child && processIsRunningMaster(m_child) && m_master)
            m_master->send_message_async(M2S_Quit, 0, nullptr, 0);
        if (m_child) {
            waitProcessMaster(m_child, std::chrono::seconds(10));
            freeProcessIdMaster(m_child);
        }
        m_master.reset();
        for (ProcessHandle h : m_others)
            freeProcessIdMaster(h);
        unsetenv("SELVO_ABOUT_CLOSE_MS");
    }

    // The master's end of the link, then the server.
    void start()
    {
        m_master = std::make_unique<Broker>(m_name, true, MessageHandler());
        m_child = startProcessMaster(VELMORA_MAIN, {m_name, m_linkLog, m_appLog});
        ASSERT_NE(m_child, 0u);
    }

    Message request(std::int32_t type, void const* data, std::size_t len, int seconds = kReplySeconds)
    {
        Message reply;
        m_master->send_message_sync(type, 0, data, static_cast<std::int64_t>(len), reply, seconds);
        return reply;
    }
    Message request(std::int32_t type, std::vector<char> const& data) { return request(type, data.data(), data.size()); }

    std::vector<char> payload(Message const& m) const
    {
        return std::vector<char>(m.data(), m.data() + m.length());
    }

    void handshake(std::uint32_t pid)
    {
        Message const r = request(M2S_Handshake, encode_handshake_request(pid));
        ASSERT_EQ(r.type, S2M_Handshake);
        EXPECT_EQ(static_cast<std::int64_t>(decode_handshake_reply(r.data(), r.length())),
                  processToNumberMaster(m_child));
    }

    void setup(std::int32_t hostKind)
    {
        Message const r = request(M2S_ParamsSetup, encode_params_setup(hostKind));
        ASSERT_EQ(r.type, S2M_ParamStr);
    }

    ptree changes(std::int32_t id, std::string const& values)
    {
        Message const r = request(M2S_ParamChanged, encode_param_changed(id, 0, 0, values));
        EXPECT_EQ(r.type, S2M_ChangeStr);
        return deserialize(r.data(), r.length());
    }

    std::vector<char> render(int w, int h, std::string const& text, std::vector<unsigned char> const& px)
    {
        Message const r = request(M2S_Render, renderBlock(w, h, text, px));
        EXPECT_EQ(r.type, S2M_Image);
        return payload(r);
    }

    // The exit code once the server has ended within `limit`; -1 when it
    // still runs, -2 when it did not exit normally.
    int exitCodeWithin(std::chrono::milliseconds limit)
    {
        if (!waitProcessMaster(m_child, limit))
            return -1;
        int const status = processExitStatusMaster(m_child);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }

    // A stand-in host process that the test can kill.
    ProcessHandle fakeHost()
    {
        ProcessHandle h = startProcessMaster("/bin/sleep", std::vector<std::string>{"60"});
        m_others.push_back(h);
        return h;
    }

    QTemporaryDir m_dir;
    std::string m_name, m_linkLog, m_appLog;
    std::unique_ptr<Broker> m_master;
    ProcessHandle m_child = 0;
    std::vector<ProcessHandle> m_others;
};

TEST_F(Server, HandshakeDescriptionChangesAndQuit)
{
    start();
    handshake(static_cast<std::uint32_t>(getpid()));

    Message const d = request(M2S_ParamsSetup, encode_params_setup(Host_OpFX));
    ASSERT_EQ(d.type, S2M_ParamStr);
    ptree const desc = deserialize(d.data(), d.length());
    std::vector<int> ids;
    for (auto const& c : desc)
        ids.push_back(c.second.get<int>("id"));
    std::vector<int> expectedIds{27};
    for (int id = 1; id <= 26; ++id)
        expectedIds.push_back(id);
    EXPECT_EQ(ids, expectedIds);
    EXPECT_EQ(std::string(d.data(), d.length()), serialize(parameter_description()));

    // Choosing "Default" fills the 20 sliders and hides the companions.
    Velmora_paramsUI const defaults = builtinPresets()[0].values;
    ptree pr = changes(27, valueText(customSettings(5), 2));
    ASSERT_EQ(pr.size(), 20u);
    for (int id : kValueItems) {
        EXPECT_EQ(param_by_id(pr, id).get<int>("value"), defaults[uiFieldOf(id)]) << id;
        EXPECT_TRUE(param_by_id(pr, id).get<bool>("force")) << id;
    }
    EXPECT_TRUE(param_by_id(pr, 24).get<bool>("hidden"));
    EXPECT_TRUE(param_by_id(pr, 25).get<bool>("disabled"));

    // The deformation amount shows its companions; the values are no
    // preset any more, so "Custom" is chosen.
    Velmora_paramsUI deformed = defaults;
    deformed[Velmora_paramsUI::DeformationAmount] = 30;
    ptree dr = changes(23, valueText(deformed, 2));
    EXPECT_EQ(dr.size(), 3u);
    EXPECT_FALSE(param_by_id(dr, 24).get<bool>("hidden"));
    EXPECT_TRUE(param_by_id(dr, 25).get<bool>("supervise"));
    EXPECT_EQ(param_by_id(dr, 27).get<int>("value"), 1);

    // Values equal to "Default" with "Custom" chosen select "Default".
    ptree mr = changes(3, valueText(defaults, 1));
    ASSERT_EQ(mr.size(), 1u);
    EXPECT_EQ(param_by_id(mr, 27).get<int>("value"), 2);
    EXPECT_TRUE(changes(3, valueText(customSettings(9), 1)).empty());

    // M2S_UpdateUI without an amount: the companions are shown.
    Message const u = request(M2S_UpdateUI, nullptr, 0);
    ASSERT_EQ(u.type, S2M_ChangeStr);
    ptree ur = deserialize(u.data(), u.length());
    EXPECT_EQ(ur.size(), 2u);
    EXPECT_FALSE(param_by_id(ur, 24).get<bool>("disabled"));

    // An unreadable value list: the companions are shown.
    std::string const garbage = "param { id 23 value";
    Message const g = request(M2S_UpdateUI, garbage.data(), garbage.size());
    ASSERT_EQ(g.type, S2M_ChangeStr);
    ptree gr = deserialize(g.data(), g.length());
    EXPECT_FALSE(param_by_id(gr, 25).get<bool>("hidden"));

    // Short payloads: the defaults, or an empty change list.
    Message const shortChange = request(M2S_ParamChanged, std::vector<char>{1, 0, 0, 0});
    EXPECT_EQ(shortChange.type, S2M_ChangeStr);
    EXPECT_EQ(shortChange.length(), 0u);
    Message const shortSetup = request(M2S_ParamsSetup, std::vector<char>{3});
    EXPECT_EQ(shortSetup.type, S2M_ParamStr);
    Message const shortHandshake = request(M2S_Handshake, nullptr, 0);
    EXPECT_EQ(shortHandshake.type, S2M_Handshake);
    // ... and a handshake without a process number keeps the host.
    EXPECT_TRUE(processIsRunningMaster(m_child));

    m_master->send_message_async(M2S_Quit, 0, nullptr, 0);
    EXPECT_EQ(exitCodeWithin(std::chrono::seconds(10)), 0);
    std::string const link = readAll(m_linkLog);
    EXPECT_NE(link.find("[VMain] Start"), std::string::npos);
    EXPECT_NE(link.find("System info:"), std::string::npos);
    EXPECT_NE(link.find("[VMain] Finish"), std::string::npos);
}

TEST_F(Server, RendersEqualTheEngineAndRunTogether)
{
    start();
    handshake(static_cast<std::uint32_t>(getpid()));
    setup(Host_OpFX);

    struct Frame {
        int w, h;
        Velmora_paramsUI ui;
        int combo;
        std::vector<unsigned char> px;
    };
    std::vector<Frame> frames;
    for (int i = 0; i < 4; ++i) {
        Frame f{64 + 16 * i, 48 + 8 * i, customSettings(100 + i), 1, {}};
        f.px = makeFrame(f.w, f.h, static_cast<std::uint32_t>(10 + i));
        frames.push_back(std::move(f));
    }
    // Several requests in flight at once, each answered to its own sender.
    std::vector<std::future<std::vector<char>>> replies;
    for (Frame const& f : frames)
        replies.push_back(std::async(std::launch::async, [this, &f]() {
            return render(f.w, f.h, valueText(f.ui, f.combo), f.px);
        }));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<char> const r = replies[i].get();
        ASSERT_EQ(r.size(), 8u + frames[i].px.size());
        EXPECT_EQ(statusOf(r), RenderOk);
        std::vector<unsigned char> const rows(r.begin() + 8, r.end());
        EXPECT_TRUE(rows == expectedPaint(frames[i].w, frames[i].h, frames[i].px, frames[i].ui));
    }

    // Host kind 0: the server applies the chosen preset itself.
    setup(Host_Other);
    Frame const& f = frames[0];
    std::vector<char> const preset = render(f.w, f.h, valueText(f.ui, 2), f.px);
    ASSERT_EQ(preset.size(), 8u + f.px.size());
    EXPECT_TRUE(std::vector<unsigned char>(preset.begin() + 8, preset.end()) ==
                expectedPaint(f.w, f.h, f.px, builtinPresets()[0].values));
    // The same frame twice gives the same bytes.
    EXPECT_EQ(render(f.w, f.h, valueText(f.ui, 2), f.px), preset);

    // A value list without "Vivid stroke": logged, and painted with 0.
    setup(Host_OpFX);
    Velmora_paramsUI vivid = f.ui;
    vivid[Velmora_paramsUI::VividStroke] = 60;
    ptree t = deserialize(valueText(vivid, 1));
    for (auto it = t.begin(); it != t.end(); ++it)
        if (it->second.get<int>("id") == 8) {
            t.erase(it);
            break;
        }
    std::vector<char> const noVivid = render(f.w, f.h, serialize(t), f.px);
    vivid[Velmora_paramsUI::VividStroke] = 0;
    ASSERT_EQ(noVivid.size(), 8u + f.px.size());
    EXPECT_TRUE(std::vector<unsigned char>(noVivid.begin() + 8, noVivid.end()) ==
                expectedPaint(f.w, f.h, f.px, vivid));
    EXPECT_NE(readAll(m_linkLog).find("getValue() -- not found id 8"), std::string::npos);
}

// A user whose locale writes decimals with a comma: the application
// object adopts that locale, and the fractional values that hosts with
// floating sliders send must still read as they were written.
TEST_F(Server, FractionalValuesReadAlikeInACommaDecimalLocale)
{
    QTemporaryDir locales;
    ASSERT_TRUE(locales.isValid());
    if (!makeCommaDecimalLocale(locales.path().toStdString()))
        GTEST_SKIP() << "no locale with a decimal comma can be built here";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    start();
    unsetenv("LC_ALL"); // the server has it; this process keeps its own
    unsetenv("LOCPATH");
    handshake(static_cast<std::uint32_t>(getpid()));
    setup(Host_OpFX);

    int const w = 48, h = 36;
    std::vector<unsigned char> const px = makeFrame(w, h, 21);
    Velmora_paramsUI const ui = customSettings(21);
    std::vector<char> const r = render(w, h, fractionalValueText(ui, 1), px);
    ASSERT_EQ(r.size(), 8u + px.size());
    EXPECT_EQ(statusOf(r), RenderOk);
    EXPECT_TRUE(std::vector<unsigned char>(r.begin() + 8, r.end()) == expectedPaint(w, h, px, ui));

    // The same values, recognised as the "Default" preset.
    ptree const m = changes(3, fractionalValueText(builtinPresets()[0].values, 1));
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m.front().second.get<int>("value"), 2);
}

TEST_F(Server, BadRenderRequestsAreAnsweredWithAFailureStatus)
{
    start();
    handshake(static_cast<std::uint32_t>(getpid()));
    setup(Host_OpFX);
    int const w = 20, h = 10;
    std::string const text = valueText(Velmora_paramsUI(), 2);
    std::vector<unsigned char> const px = makeFrame(w, h, 1);
    std::vector<char> const good = renderBlock(w, h, text, px);
    auto patched = [&](std::size_t offset, std::int32_t value) {
        std::vector<char> b = good;
        std::memcpy(b.data() + offset, &value, sizeof value);
        return b;
    };
    auto patchedByte = [&](std::size_t offset, char value) {
        std::vector<char> b = good;
        b[offset] = value;
        return b;
    };
    struct Case {
        char const* what;
        std::vector<char> block;
    } const cases[] = {
        {"no payload", {}},
        {"half a header", std::vector<char>(good.begin(), good.begin() + 20)},
        {"negative width", patched(0, -20)},
        {"negative height", patched(4, -1)},
        {"height beyond the rows", patched(4, 11)},
        {"width beyond the rows", patched(0, INT_MAX)},
        {"negative text length", patched(32, -1)},
        {"text beyond the payload", patched(32, 1 << 24)},
        {"0 bytes per channel", patchedByte(37, 0)},
        {"2 bytes per channel", patchedByte(37, 2)},
        {"4 bytes per channel", patchedByte(37, 4)},
        {"a byte short", std::vector<char>(good.begin(), good.end() - 1)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Message const r = request(M2S_Render, c.block);
        ASSERT_EQ(r.type, S2M_Image);
        EXPECT_EQ(payload(r), status_reply(RenderBadRequest));
    }
    // The server still serves good frames afterwards.
    EXPECT_EQ(statusOf(render(w, h, text, px)), RenderOk);
    std::vector<char> const empty = render(w, 0, text, {});
    EXPECT_EQ(empty, status_reply(RenderOk));
}

// A painted frame that finds no room in the mailbox folder (every
// reservation of more than 1 MB fails there, as on a nearly full file
// system) is answered with its status alone at once; the request is not
// left waiting, and a frame whose reply fits is painted afterwards.
TEST_F(Server, AReplyWithoutRoomInTheMailboxFolderIsAnsweredWithItsStatus)
{
    char const* asan = getenv("ASAN_OPTIONS");
    std::string const asanBefore = asan ? asan : "";
    setenv("LD_PRELOAD", VELMORA_NOSPACE_SHIM, 1);
    setenv("VELMORA_NOSPACE_ABOVE", "1048576", 1);
    // A sanitizer build wants its runtime first among the loaded libraries.
    setenv("ASAN_OPTIONS", (asanBefore + (asanBefore.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
    start();
    unsetenv("LD_PRELOAD");
    unsetenv("VELMORA_NOSPACE_ABOVE");
    if (asan)
        setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    handshake(static_cast<std::uint32_t>(getpid()));
    setup(Host_OpFX);
    std::string const text = valueText(Velmora_paramsUI(), 2);

    int const w = 1000, h = 1000; // a reply of 4 MB
    auto const t0 = Clock::now();
    std::vector<char> const block = renderBlock(w, h, text, makeFrame(w, h, 5));
    Message const r = request(M2S_Render, block.data(), block.size(), 20);
    ASSERT_EQ(r.type, S2M_Image) << "no answer";
    EXPECT_EQ(payload(r), status_reply(RenderNoRoom));
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(15));
    EXPECT_EQ(statusOf(render(20, 10, text, makeFrame(20, 10, 6))), RenderOk);
}

// The mailbox folder fails under the filter application (its file system
// answers EIO from the parameter description's reply on): nothing can be
// answered any more, so it ends at once, also while a frame is still being
// painted, and its exit status tells why; the waiting request is released.
TEST_F(Server, AReplyTheFolderFailsEndsTheServerAtOnceWithTheCauseInItsStatus)
{
    TestSupport::FailingFolderCase const failing{"io_error", "EIO", 1024, 0, 0, false};
    {
        TestSupport::ScopedEnvironment const preloaded(TestSupport::failingFolderEnvironment(failing));
        start();
    }
    handshake(static_cast<std::uint32_t>(getpid()));
    // A large frame keeps a render job painting meanwhile.
    int const w = 2400, h = 1600;
    std::vector<char> const block = renderBlock(w, h, valueText(Velmora_paramsUI(), 2), makeFrame(w, h, 7));
    auto painting =
        std::async(std::launch::async, [&]() { return request(M2S_Render, block.data(), block.size(), 20); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto const t0 = Clock::now();
    std::vector<char> const setupRequest = encode_params_setup(Host_OpFX);
    Message const r = request(M2S_ParamsSetup, setupRequest.data(), setupRequest.size(), 20);
    EXPECT_EQ(r.type, 0) << "the description came although it could not be written";
    EXPECT_EQ(exitCodeWithin(std::chrono::seconds(10)), kExitReplyUnwritten + EIO);
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(linkEndReason(processExitStatusMaster(m_child), m_dir.path().toStdString()),
              "the filter application could not write its reply into the mailbox folder " +
                  m_dir.path().toStdString() + ": Input/output error");
    EXPECT_EQ(painting.get().type, 0) << "the frame came although nothing could be written";
}

// A file-size limit that the logs have already reached: every write to them
// fails, and the filter application goes on serving instead of ending at
// the first one.
TEST_F(Server, AFileSizeLimitItsLogsHaveReachedDoesNotEndIt)
{
    m_master = std::make_unique<Broker>(m_name, true, MessageHandler());
    // The limit is handed to the filter application at its start; this
    // process keeps it for that moment only, and meanwhile ignores what its
    // own log lines would raise.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &saved), 0);
    rlimit const tiny{1, before.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    m_child = startProcessMaster(VELMORA_MAIN, {m_name, m_linkLog, m_appLog});
    setrlimit(RLIMIT_FSIZE, &before);
    sigaction(SIGXFSZ, &saved, nullptr);
    ASSERT_NE(m_child, 0u);

    handshake(static_cast<std::uint32_t>(getpid()));
    setup(Host_OpFX);
    std::string const text = valueText(Velmora_paramsUI(), 2);
    EXPECT_EQ(statusOf(render(20, 10, text, makeFrame(20, 10, 7))), RenderOk);
    EXPECT_TRUE(processIsRunningMaster(m_child));
}

TEST_F(Server, QuitWithRendersInFlightEndsWithExitZero)
{
    start();
    handshake(static_cast<std::uint32_t>(getpid()));
    setup(Host_OpFX);
    int const w = 640, h = 480;
    std::vector<unsigned char> const px = makeFrame(w, h, 3);
    std::vector<std::future<Message>> inFlight;
    for (int i = 0; i < 3; ++i)
        inFlight.push_back(std::async(std::launch::async, [&, i]() {
            return request(M2S_Render, renderBlock(w, h, valueText(customSettings(i), 1), px));
        }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    m_master->send_message_async(M2S_Quit, 0, nullptr, 0);
    EXPECT_EQ(exitCodeWithin(std::chrono::seconds(20)), 0);
    for (auto& f : inFlight) {
        Message const r = f.get(); // each sender is released
        EXPECT_TRUE(r.type == 0 || r.type == S2M_Image) << r.type;
    }
}

TEST_F(Server, KilledHostEndsTheServerWithExitZero)
{
    ProcessHandle const host = fakeHost();
    start();
    handshake(static_cast<std::uint32_t>(processToNumberMaster(host)));
    setup(Host_OpFX);
    killProcessMaster(host);
    waitProcessMaster(host, std::chrono::seconds(5));
    auto const t0 = Clock::now();
    EXPECT_EQ(exitCodeWithin(std::chrono::seconds(5)), 0);
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
}

TEST_F(Server, UnexpectedMessageStopsTheServer)
{
    start();
    handshake(static_cast<std::uint32_t>(getpid()));
    Message const r = request(9, nullptr, 0, 20);
    EXPECT_EQ(r.type, 0); // no reply: the link was shut down
    EXPECT_EQ(exitCodeWithin(std::chrono::seconds(10)), 0);
    std::string const log = readAll(m_appLog);
    EXPECT_NE(log.find("[crt] [default] vrpc_dispatcher() : unexpected message 9"), std::string::npos) << log;
    EXPECT_NE(log.find("Active Log Rules:"), std::string::npos);
    EXPECT_NE(log.find("Version  : 1.0 / 1.0.38.21977 plugin (64bit)\n"), std::string::npos);
}

TEST_F(Server, FewerThanThreeArgumentsExitWithOne)
{
    // No display: nothing could close the About box, so none is shown.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<std::vector<std::string>> const argLists{{}, {m_name}, {m_name, m_linkLog}};
    for (auto const& args : argLists) {
        SCOPED_TRACE(args.size());
        m_child = startProcessMaster(VELMORA_MAIN, args);
        EXPECT_EQ(exitCodeWithin(std::chrono::seconds(20)), 1);
        freeProcessIdMaster(m_child);
        m_child = 0;
    }
    // With a dialog that closes by itself, the About box is shown first.
    setenv("SELVO_ABOUT_CLOSE_MS", "300", 1);
    auto const t0 = Clock::now();
    m_child = startProcessMaster(VELMORA_MAIN, std::vector<std::string>{});
    EXPECT_EQ(exitCodeWithin(std::chrono::seconds(20)), 1);
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(300));
}

TEST_F(Server, MissingMailboxesEndTheServerWithExitTwo)
{
    m_child = startProcessMaster(VELMORA_MAIN, {m_name + "_none", m_linkLog, m_appLog});
    EXPECT_EQ(exitCodeWithin(std::chrono::seconds(20)), 2);
    EXPECT_NE(readAll(m_linkLog).find("[VMain] cannot open the link"), std::string::npos);
}

// With no thread to be had at all (memory or the thread limit used up), the
// server still ends as it does with threads: nothing it waits for at its
// end was handed to a thread that never started.
TEST_F(Server, WithoutThreadsTheServerStillEnds)
{
    setenv("LD_PRELOAD", THREAD_LIMIT_SHIM, 1);
    // A sanitizer's runtime wants to be the first library; the shim only
    // passes calls on, so it may come first.
    char const* asan = getenv("ASAN_OPTIONS");
    std::string const savedAsan = asan ? asan : "";
    setenv("ASAN_OPTIONS", (savedAsan + ":verify_asan_link_order=0").c_str(), 1);
    setenv("VELMORA_THREADS_LEFT", "0", 1);
    m_child = startProcessMaster(VELMORA_MAIN, {m_name + "_none", m_linkLog, m_appLog});
    unsetenv("LD_PRELOAD");
    if (asan)
        setenv("ASAN_OPTIONS", savedAsan.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    unsetenv("VELMORA_THREADS_LEFT");
    int const code = exitCodeWithin(std::chrono::seconds(20));
    if (code == -1)
        kill(static_cast<pid_t>(processToNumberMaster(m_child)), SIGKILL);
    EXPECT_EQ(code, 2);
}

TEST_F(Server, WithoutADisplayAboutIsAnsweredAtOnce)
{
    start();
    handshake(static_cast<std::uint32_t>(getpid()));
    Message const r = request(M2S_DoDialog, nullptr, 0, 10);
    EXPECT_EQ(r.type, S2M_DialogDone);
}

TEST_F(Server, AboutIsAnsweredAfterItClosesAndRendersGoOnMeanwhile)
{
    setenv("SELVO_ABOUT_CLOSE_MS", "1500", 1);
    start();
    handshake(static_cast<std::uint32_t>(getpid()));
    setup(Host_OpFX);
    auto const t0 = Clock::now();
    auto first = std::async(std::launch::async, [this]() { return request(M2S_DoDialog, nullptr, 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto second = std::async(std::launch::async, [this]() { return request(M2S_DoDialog, nullptr, 0); });
    // The incoming mailbox stays free while the dialog is open.
    int const w = 32, h = 24;
    std::vector<unsigned char> const px = makeFrame(w, h, 8);
    EXPECT_EQ(statusOf(render(w, h, valueText(customSettings(1), 1), px)), RenderOk);
    Message const u = request(M2S_UpdateUI, nullptr, 0);
    EXPECT_EQ(u.type, S2M_ChangeStr);
    EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(first.get().type, S2M_DialogDone);
    EXPECT_EQ(second.get().type, S2M_DialogDone);
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(1400));
}

TEST_F(Server, QuitClosesAnOpenAbout)
{
    setenv("SELVO_ABOUT_CLOSE_MS", "600000", 1);
    start();
    handshake(static_cast<std::uint32_t>(getpid()));
    auto about = std::async(std::launch::async, [this]() { return request(M2S_DoDialog, nullptr, 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    m_master->send_message_async(M2S_Quit, 0, nullptr, 0);
    EXPECT_EQ(exitCodeWithin(std::chrono::seconds(10)), 0);
    EXPECT_EQ(about.wait_for(std::chrono::seconds(15)), std::future_status::ready);
}

TEST_F(Server, HostDyingWhileAboutIsOpenEndsTheServer)
{
    setenv("SELVO_ABOUT_CLOSE_MS", "600000", 1);
    ProcessHandle const host = fakeHost();
    start();
    handshake(static_cast<std::uint32_t>(processToNumberMaster(host)));
    auto about = std::async(std::launch::async, [this]() { return request(M2S_DoDialog, nullptr, 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    killProcessMaster(host);
    waitProcessMaster(host, std::chrono::seconds(5));
    EXPECT_EQ(exitCodeWithin(std::chrono::seconds(10)), 0);
    EXPECT_EQ(about.wait_for(std::chrono::seconds(15)), std::future_status::ready);
}

} // namespace

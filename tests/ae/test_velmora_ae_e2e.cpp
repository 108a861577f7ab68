// The built VelmoraVideoAE bundle in the host harness, with the real filter
// application as its child: set-up, the parameters it describes, renders
// compared with the engine's own output, the dependent-parameter round
// trips, About, the ways the child can go missing (also while it paints a
// frame, which then says how it ended), a mailbox folder without room for
// a frame's reply, and one that fails while a frame is painted.

#include "AeEffectSupport.h"
#include "../support/FailingFolder.h"
#include "../support/LocalUsers.h"
#include "../support/SmallLoopDisk.h"
#include "ElfSymbols.h"

#include "Filter.h"
#include "Presets.h"
#include "VelmoraParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace AeTest;
using Selvo::Velmora_paramsUI;
using TestSupport::entriesOwnedBy;
using TestSupport::makeOwnedFolder;
using TestSupport::treeOf;

namespace {

const std::string kBundle = VELMORA_AE_BUNDLE;
const std::string kBinary = kBundle + "/Contents/Linux-x86-64/VelmoraVideoAE.so";
const std::string kChild =
    kBundle + "/Contents/Resources/VelmoraVideoMain.app/Contents/Linux-x86-64/VelmoraVideoMain";

// Host index of each parameter id as the filter application describes them:
// the preset choice first, then ids 1 to 26.
int indexOf(int id)
{
    return id == Selvo::UI_Preset ? 1 : id + 1;
}

class RealEffect : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        load(kBundle);
    }
    void setUpEffect()
    {
        ASSERT_EQ(host->globalSetup(), PF_Err_NONE) << host->lastMessage();
        ASSERT_EQ(host->paramsSetup(), PF_Err_NONE) << host->lastMessage();
        ASSERT_EQ(host->paramCount(), 28);
    }
    void setSlider(int id, double value)
    {
        PF_ParamDef d = host->param(indexOf(id)).def;
        ASSERT_EQ(d.param_type, PF_Param_FLOAT_SLIDER);
        d.u.fs_d.value = value;
        host->setParam(indexOf(id), d);
    }
    void setPreset(int comboValue)
    {
        PF_ParamDef d = host->param(indexOf(Selvo::UI_Preset)).def;
        d.u.pd.value = comboValue;
        host->setParam(indexOf(Selvo::UI_Preset), d);
    }
    // The settings the host's sliders hold now.
    Velmora_paramsUI hostSettings() const
    {
        Velmora_paramsUI ui;
        for (int id : Selvo::kValueItems)
            ui[Selvo::uiFieldOf(id)] = static_cast<int>(host->param(indexOf(id)).def.u.fs_d.value);
        return ui;
    }
};

void fillFrame(World &w, int seed)
{
    w.fill([seed](int x, int y) {
        const unsigned h = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u) ^
                           (static_cast<unsigned>(seed) * 83492791u);
        return PF_Pixel8{255, static_cast<A_u_char>(x * 255 / std::max(1, 37)),
                         static_cast<A_u_char>(((x / 6 + y / 6) % 2) ? 210 : 30), static_cast<A_u_char>(h >> 24)};
    });
}

// The engine's own painting of the world's pixels with these settings.
std::vector<unsigned char> enginePaint(const World &in, const Velmora_paramsUI &ui)
{
    const int w = in.width(), h = in.height();
    std::vector<unsigned char> src(static_cast<std::size_t>(w) * h * 4), dst(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const PF_Pixel8 p = in.pixel(x, y);
            unsigned char *q = &src[(static_cast<std::size_t>(y) * w + x) * 4];
            q[0] = p.alpha;
            q[1] = p.red;
            q[2] = p.green;
            q[3] = p.blue;
        }
    const Selvo::Velmora_paramsCalc calc(ui);
    EXPECT_TRUE(Selvo::Filter(Selvo::Detail::SizeT<int>{w, h}, src.data(), w * 4, dst.data(), w * 4, 0, calc));
    return dst;
}

// Number of pixels of `out` that differ from the expected rows.
int differingPixels(const World &out, const std::vector<unsigned char> &expected)
{
    int bad = 0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const PF_Pixel8 p = out.pixel(x, y);
            const unsigned char *q = &expected[(static_cast<std::size_t>(y) * out.width() + x) * 4];
            if (p.alpha != q[0] || p.red != q[1] || p.green != q[2] || p.blue != q[3])
                ++bad;
        }
    return bad;
}

pid_t theChild()
{
    const std::vector<pid_t> pids = runningChildren();
    return pids.size() == 1 ? pids[0] : -1;
}

// ---------------------------------------------------------------------------

TEST(VelmoraAeBundle, CarriesTheEffectAndTheFilterApplicationAndExportsOnlyItsEntry)
{
    EXPECT_TRUE(fs::is_regular_file(kBinary));
    EXPECT_TRUE(fs::is_regular_file(kChild));
    EXPECT_EQ(access(kChild.c_str(), X_OK), 0);
    EXPECT_TRUE(fs::is_regular_file(kBundle + "/Contents/Info.plist"));
    const auto info = Selvo::OFX::Harness::readElfDynamicInfo(kBinary);
    EXPECT_EQ(info.exported, std::vector<std::string>{"EntryPointFunc"});
    for (const auto &lib : info.needed)
        EXPECT_EQ(lib.find("Qt"), std::string::npos) << lib << ": no Qt inside the effect";
}

TEST_F(RealEffect, GlobalSetupStartsTheFilterApplicationAndDeclaresVersionAndFlags)
{
    const int handles = liveHandleCount();
    ASSERT_EQ(host->globalSetup(), PF_Err_NONE) << host->lastMessage();
    EXPECT_EQ(host->pluginVersion(), 0x80260u);
    EXPECT_EQ(host->outFlags(), PF_OutFlag_I_DO_DIALOG) << "a dialog and nothing else";
    EXPECT_EQ(host->registeredNames(), std::vector<std::string>{"SELVO Velmora Video"});
    ASSERT_NE(host->globalData(), nullptr);
    EXPECT_EQ(liveHandleCount(), handles + 1);
    const auto *g = static_cast<const unsigned char *>(*host->globalData());
    EXPECT_EQ(g[0], 1) << "FXTC with interface 13 is a newer host";
    A_long pluginId = 0;
    std::memcpy(&pluginId, g + 4, 4);
    EXPECT_NE(pluginId, 0);
    EXPECT_NE(theChild(), -1) << "the filter application runs";
    EXPECT_EQ(Sandbox::instance().mailboxFiles().size(), 2u);
    EXPECT_EQ(host->suiteUse().at("PF Handle Suite/2").acquired, 1);
    expectBalancedSuites();

    ASSERT_EQ(host->globalSetdown(), PF_Err_NONE);
    EXPECT_EQ(liveHandleCount(), handles);
    EXPECT_TRUE(eventually([] { return childProcesses().empty(); }));
    EXPECT_TRUE(Sandbox::instance().mailboxFiles().empty());
    ASSERT_EQ(host->globalSetdown(), PF_Err_NONE);
    expectBalancedSuites();
}

TEST_F(RealEffect, OtherHostsAreNotAskedToRegister)
{
    host->applId = fourCC("PrMr");
    ASSERT_EQ(host->globalSetup(), PF_Err_NONE);
    EXPECT_TRUE(host->registeredNames().empty());
    EXPECT_EQ(static_cast<const unsigned char *>(*host->globalData())[0], 0);
}

TEST_F(RealEffect, ParameterSetupDescribesEveryParameter)
{
    setUpEffect();
    EXPECT_EQ(host->declaredParamCount(), 28);
    const Velmora_paramsUI defaults;

    const HostParam preset = host->param(1);
    EXPECT_EQ(preset.def.param_type, PF_Param_POPUP);
    EXPECT_EQ(preset.id, Selvo::UI_Preset);
    EXPECT_EQ(preset.def.flags & PF_ParamFlag_SUPERVISE, PF_ParamFlag_SUPERVISE);
    const auto &presets = Selvo::builtinPresets();
    EXPECT_EQ(preset.def.u.pd.num_choices, static_cast<A_short>(presets.size() + 1));
    EXPECT_EQ(static_cast<std::size_t>(std::count(preset.names.begin(), preset.names.end(), '|')), presets.size());
    EXPECT_EQ(preset.def.u.pd.value, 2);

    for (int id = Selvo::UI_Image; id <= Selvo::UI_AbstractEnd; ++id) {
        SCOPED_TRACE(id);
        const HostParam p = host->param(indexOf(id));
        const Selvo::UIItemInfo *info = Selvo::uiItemInfo(id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(p.id, id);
        switch (info->kind) {
        case Selvo::UIItemKind::GroupStart:
            EXPECT_EQ(p.def.param_type, PF_Param_GROUP_START);
            EXPECT_GT(std::strlen(p.def.name), 0u);
            break;
        case Selvo::UIItemKind::GroupEnd:
            EXPECT_EQ(p.def.param_type, PF_Param_GROUP_END);
            break;
        case Selvo::UIItemKind::Value: {
            ASSERT_EQ(p.def.param_type, PF_Param_FLOAT_SLIDER);
            EXPECT_GT(std::strlen(p.def.name), 0u);
            EXPECT_EQ(p.def.u.fs_d.valid_min, static_cast<float>(info->min));
            EXPECT_EQ(p.def.u.fs_d.slider_min, static_cast<float>(info->min));
            EXPECT_EQ(p.def.u.fs_d.valid_max, static_cast<float>(info->max));
            EXPECT_EQ(p.def.u.fs_d.slider_max, static_cast<float>(info->max));
            EXPECT_EQ(p.def.u.fs_d.dephault, static_cast<float>(defaults[info->field]));
            EXPECT_EQ(p.def.u.fs_d.value, static_cast<double>(defaults[info->field]));
            EXPECT_EQ(p.def.u.fs_d.precision, 0);
            EXPECT_EQ(p.def.flags & PF_ParamFlag_SUPERVISE, PF_ParamFlag_SUPERVISE);
            const bool companion = id == Selvo::UI_DeformationDetail || id == Selvo::UI_DeformationRandom;
            const bool off = companion && defaults[Velmora_paramsUI::DeformationAmount] == 0;
            EXPECT_EQ((p.def.ui_flags & PF_PUI_DISABLED) != 0, off);
            break;
        }
        case Selvo::UIItemKind::PresetChoice:
            break;
        }
    }
    EXPECT_EQ(host->addParamCallsOutsideSetup(), 0);
    expectBalancedSuites();
}

struct FrameCase {
    int width, height, inPadding, outPadding;
};

class RealRender : public RealEffect, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(RealRender, PixelsEqualTheEnginesOwnPainting)
{
    const FrameCase c = GetParam();
    setUpEffect();
    setSlider(Selvo::UI_Seed, 7);
    setSlider(Selvo::UI_ThicknessStroke, 12);
    setSlider(Selvo::UI_DeformationAmount, 20);
    World in(c.width, c.height, c.inPadding), out(c.width, c.height, c.outPadding);
    fillFrame(in, c.width);
    ASSERT_EQ(host->render(in, out), PF_Err_NONE) << host->lastMessage();
    const Velmora_paramsUI ui = hostSettings();
    EXPECT_EQ(ui[Velmora_paramsUI::Seed], 7);
    EXPECT_EQ(differingPixels(out, enginePaint(in, ui)), 0);
    EXPECT_TRUE(in.guardsIntact());
    EXPECT_TRUE(out.guardsIntact());
    expectBalancedSuites();
}

INSTANTIATE_TEST_SUITE_P(Worlds, RealRender,
                         ::testing::Values(FrameCase{37, 23, 0, 0}, FrameCase{37, 23, 12, 0}, FrameCase{31, 17, 0, 20},
                                           FrameCase{29, 41, 8, 4}, FrameCase{40, 1, 4, 0}, FrameCase{3, 5, 0, 0}));

TEST_F(RealEffect, RendersOnSeveralThreadsAtOnce)
{
    setUpEffect();
    std::vector<std::unique_ptr<World>> ins, outs;
    for (int i = 0; i < 4; ++i) {
        ins.push_back(std::make_unique<World>(33 + i, 21, i * 4));
        outs.push_back(std::make_unique<World>(33 + i, 21, 12 - i * 4));
        fillFrame(*ins.back(), i);
    }
    std::vector<PF_Err> errs(4, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { errs[i] = host->render(*ins[i], *outs[i]); });
    for (auto &t : threads)
        t.join();
    const Velmora_paramsUI ui = hostSettings();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(errs[i], PF_Err_NONE);
        EXPECT_EQ(differingPixels(*outs[i], enginePaint(*ins[i], ui)), 0) << i;
        EXPECT_TRUE(outs[i]->guardsIntact());
    }
}

TEST_F(RealEffect, ChoosingAPresetWritesItsValuesAndFlagsThem)
{
    setUpEffect();
    const auto &presets = Selvo::builtinPresets();
    ASSERT_GE(presets.size(), 2u);
    const std::size_t k = presets.size() - 1;
    setPreset(static_cast<int>(k) + 2);
    ASSERT_EQ(host->userChangedParam(indexOf(Selvo::UI_Preset)), PF_Err_NONE) << host->lastMessage();
    const Velmora_paramsUI &want = presets[k].values;
    std::vector<int> flagged = host->lastChangedParams();
    for (int id : Selvo::kValueItems) {
        SCOPED_TRACE(id);
        EXPECT_EQ(host->param(indexOf(id)).def.u.fs_d.value, static_cast<double>(want[Selvo::uiFieldOf(id)]));
        EXPECT_NE(std::find(flagged.begin(), flagged.end(), indexOf(id)), flagged.end())
            << "a preset's values are forced, so every one is flagged";
    }
    // The frame is painted with the values the host now holds.
    World in(24, 18), out(24, 18);
    fillFrame(in, 3);
    ASSERT_EQ(host->render(in, out), PF_Err_NONE);
    EXPECT_EQ(differingPixels(out, enginePaint(in, want)), 0);

    // Moving a slider away from the preset turns the choice to "Custom"
    // (item 1); the echoed values are not rewritten.
    setSlider(Selvo::UI_Seed, want[Velmora_paramsUI::Seed] + 1);
    ASSERT_EQ(host->userChangedParam(indexOf(Selvo::UI_Seed)), PF_Err_NONE);
    EXPECT_EQ(host->lastChangedParams(), std::vector<int>{indexOf(Selvo::UI_Preset)});
    EXPECT_EQ(host->param(indexOf(Selvo::UI_Preset)).def.u.pd.value, 1);
}

TEST_F(RealEffect, DeformationAmountEnablesItsCompanionsThroughTheInterfaceUpdate)
{
    setUpEffect();
    const int detail = indexOf(Selvo::UI_DeformationDetail), random = indexOf(Selvo::UI_DeformationRandom);
    const auto hiddenAndDisabled = [&](int index) {
        const PF_ParamUIFlags f = host->param(index).def.ui_flags;
        return (f & PF_PUI_DISABLED) && (f & PF_PUI_INVISIBLE);
    };
    const auto shown = [&](int index) {
        const PF_ParamUIFlags f = host->param(index).def.ui_flags;
        return !(f & PF_PUI_DISABLED) && !(f & PF_PUI_INVISIBLE);
    };

    setSlider(Selvo::UI_DeformationAmount, 0);
    ASSERT_EQ(host->updateParamsUI(), PF_Err_NONE) << host->lastMessage();
    EXPECT_TRUE(hiddenAndDisabled(detail));
    EXPECT_TRUE(hiddenAndDisabled(random));

    host->clearRecords();
    setSlider(Selvo::UI_DeformationAmount, 40);
    ASSERT_EQ(host->userChangedParam(indexOf(Selvo::UI_DeformationAmount)), PF_Err_NONE);
    ASSERT_EQ(host->updateParamsUI(), PF_Err_NONE);
    EXPECT_TRUE(shown(detail));
    EXPECT_TRUE(shown(random));
    const auto calls = host->updateParamUICalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].index, detail);
    EXPECT_EQ(calls[1].index, random);

    host->clearRecords();
    ASSERT_EQ(host->updateParamsUI(), PF_Err_NONE);
    EXPECT_TRUE(host->updateParamUICalls().empty()) << "flags that stay are not sent again";
    expectBalancedSuites();
}

TEST_F(RealEffect, AboutTextAndDialog)
{
    setUpEffect();
    ASSERT_EQ(host->about(), PF_Err_NONE);
    EXPECT_EQ(host->lastMessage(), "SELVO Velmora Video\rv1.0.38.21977");
    EXPECT_EQ(host->suiteUse().at("PF ANSI Suite/1").acquired, 1);
    ASSERT_EQ(host->doDialog(), PF_Err_NONE) << host->lastMessage();
    expectBalancedSuites();
}

TEST_F(RealEffect, AKilledChildIsReplacedAndLearnsTheHostKindAgain)
{
    setUpEffect();
    // A preset is chosen but the sliders hold other values: a child that
    // does not know the host kind would paint the preset instead.
    setPreset(3);
    setSlider(Selvo::UI_Seed, 11);
    setSlider(Selvo::UI_Region, 3);
    const pid_t first = theChild();
    ASSERT_GT(first, 0);
    ASSERT_EQ(kill(first, SIGKILL), 0);
    ASSERT_TRUE(eventually([first] { return hasEnded(first); }));

    World in(30, 20, 4), out(30, 20);
    fillFrame(in, 9);
    ASSERT_EQ(host->render(in, out), PF_Err_NONE) << host->lastMessage();
    const pid_t second = theChild();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(differingPixels(out, enginePaint(in, hostSettings())), 0);
    EXPECT_NE(Sandbox::instance().linkLog().find("child is not running"), std::string::npos);
}

// How many frames have reached the filter application so far.
int framesReceived()
{
    const std::string log = Sandbox::instance().linkLog();
    int n = 0;
    for (auto at = log.find("[S]: M2S_Render\n"); at != std::string::npos; at = log.find("[S]: M2S_Render\n", at + 1))
        ++n;
    return n;
}

// The child ended by a signal (killed, or aborted; not a fault, which a
// sanitizer build turns into an exit) while it paints a frame:
// the render fails with the reason, how it ended; the next render starts a
// new child and paints.
TEST_F(RealEffect, AFrameWhoseChildEndsWhilePaintingSaysHow)
{
    setUpEffect();
    for (const auto &c : {std::make_pair(SIGKILL, "killed by signal 9 (SIGKILL)"),
                          std::make_pair(SIGABRT, "killed by signal 6 (SIGABRT)")}) {
        SCOPED_TRACE(c.second);
        const pid_t child = theChild();
        ASSERT_GT(child, 0);
        World in(2400, 1800), out(2400, 1800);
        fillFrame(in, 5);
        const int before = framesReceived();
        PF_Err err = PF_Err_NONE;
        std::thread render([&] { err = host->render(in, out); });
        // Killed once it has painted for a moment.
        const bool reached = eventually([&] { return framesReceived() > before; }, std::chrono::seconds(60));
        if (reached) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            kill(child, c.first);
        }
        render.join();
        ASSERT_TRUE(reached) << host->lastMessage();
        EXPECT_EQ(err, PF_Interrupt_CANCEL);
        EXPECT_EQ(host->lastMessage(), std::string("Exception caught: CmdRender(): its filter application "
                                                   "VelmoraVideoMain ended while painting the frame (") +
                                           c.second + ")");

        World small(30, 20), painted(30, 20);
        fillFrame(small, 6);
        ASSERT_EQ(host->render(small, painted), PF_Err_NONE) << host->lastMessage();
        EXPECT_EQ(differingPixels(painted, enginePaint(small, hostSettings())), 0);
    }
}

TEST_F(RealEffect, ALinkMadeAfterASetDownIsStillTornDown)
{
    setUpEffect();
    ASSERT_EQ(host->globalSetdown(), PF_Err_NONE);
    ASSERT_TRUE(eventually([] { return childProcesses().empty(); }));

    // A host that goes on after the set-down: the next command connects.
    World in(12, 12), out(12, 12);
    fillFrame(in, 1);
    ASSERT_EQ(host->render(in, out), PF_Err_NONE) << host->lastMessage();
    EXPECT_NE(theChild(), -1);
    ASSERT_EQ(host->globalSetdown(), PF_Err_NONE);
    EXPECT_TRUE(eventually([] { return childProcesses().empty(); })) << "the new child is stopped too";
    EXPECT_TRUE(Sandbox::instance().mailboxFiles().empty());
}

TEST_F(RealEffect, AFullSessionInAHostsOrder)
{
    const int handles = liveHandleCount();
    ASSERT_EQ(host->globalSetup(), PF_Err_NONE);
    ASSERT_EQ(host->paramsSetup(), PF_Err_NONE);
    World in(20, 14, 8), out(20, 14);
    fillFrame(in, 5);
    ASSERT_EQ(host->render(in, out), PF_Err_NONE);
    setSlider(Selvo::UI_DeformationAmount, 10);
    ASSERT_EQ(host->userChangedParam(indexOf(Selvo::UI_DeformationAmount)), PF_Err_NONE);
    ASSERT_EQ(host->updateParamsUI(), PF_Err_NONE);
    ASSERT_EQ(host->render(in, out), PF_Err_NONE);
    EXPECT_EQ(differingPixels(out, enginePaint(in, hostSettings())), 0);
    ASSERT_EQ(host->about(), PF_Err_NONE);
    ASSERT_EQ(host->globalSetdown(), PF_Err_NONE);
    ASSERT_EQ(host->globalSetdown(), PF_Err_NONE);
    EXPECT_EQ(liveHandleCount(), handles);
    expectBalancedSuites();
    const std::string log = Sandbox::instance().newestLinkLog();
    const std::string sent = "[M]: BrokerBase::send_message_async() : type = 2 ";
    std::size_t quits = 0;
    for (std::size_t at = log.find(sent); at != std::string::npos; at = log.find(sent, at + 1))
        ++quits;
    EXPECT_EQ(quits, 1u) << "two set-downs send one M2S_Quit";
}

// A mailbox folder on a small file system (a tmpfs, or a loop-mounted
// image) that only this thread (and the processes it starts) sees: the
// thread gets a private mount namespace of its own for the guard's life,
// and returns to the one it had.
class SmallMailboxFolder {
public:
    explicit SmallMailboxFolder(const TestSupport::SmallFileSystem &fs)
    {
        char tmpl[] = "/tmp/velmora_ae_small_XXXXXX";
        if (!mkdtemp(tmpl)) {
            why_ = "no folder";
            return;
        }
        folder_ = tmpl;
        home_ = open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
        if (home_ < 0) {
            why_ = std::string("no mount namespace to return to (") + std::strerror(errno) + ")";
            return;
        }
        inside_ = true;
        why_ = TestSupport::mountSmallFileSystem(folder_, fs, folder_ + ".image");
        mounted_ = why_.empty();
    }
    ~SmallMailboxFolder()
    {
        if (mounted_)
            umount2(folder_.c_str(), MNT_DETACH);
        if (inside_)
            setns(home_, CLONE_NEWNS);
        if (home_ >= 0)
            close(home_);
        if (!folder_.empty())
            rmdir(folder_.c_str());
    }
    SmallMailboxFolder(const SmallMailboxFolder &) = delete;
    SmallMailboxFolder &operator=(const SmallMailboxFolder &) = delete;

    bool ready() const { return mounted_; }
    const std::string &why() const { return why_; }
    const std::string &folder() const { return folder_; }

private:
    std::string folder_, why_;
    int home_ = -1;
    bool inside_ = false, mounted_ = false;
};

// A mailbox folder too small for a frame: which file system, the frame,
// and for what it finds no room.
struct SmallFolderCase {
    const char *name;
    TestSupport::SmallFileSystem fs;
    int width, height;
    const char *missing; // "request" or "reply"
    int nextWidth, nextHeight; // a frame that fits once the first's room is back
};

void PrintTo(const SmallFolderCase &c, std::ostream *os)
{
    *os << c.name;
}

const SmallFolderCase kSmallFolders[] = {
    // A 4K frame's request fits 40 MB, its painted reply does not.
    // Its request's room back, a 2560x1440 frame fits.
    {"tmpfs_40mb", {"tmpfs", 40960, 0}, 3840, 2160, "reply", 2560, 1440},
    // ext2 cannot reserve room: it is written instead.
    {"ext2_8mb", {"ext2", 8192, 0}, 1920, 1080, "request", 64, 64},
    {"ext2_14mb", {"ext2", 14336, 0}, 1920, 1080, "reply", 64, 64},
    // A failed reservation on ext4 keeps what it got unless given back.
    {"ext4_8mb", {"ext4", 8192, 0}, 1920, 1080, "request", 64, 64},
};

} // namespace

// A file-size limit below a mailbox's size, in a host that leaves SIGXFSZ
// as it is: set-up fails with the reason ("File too large"), the host
// process lives on, and no mailbox file is left.
TEST_F(RealEffect, AFileSizeLimitBelowAMailboxFailsSetUpWithItsReason)
{
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct sigaction asIs {}, saved {};
    asIs.sa_handler = SIG_DFL;
    ASSERT_EQ(sigaction(SIGXFSZ, &asIs, &saved), 0);
    const rlimit limit{2000 * 1024, before.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const PF_Err err = host->globalSetup();
    const std::string said = host->lastMessage();
    setrlimit(RLIMIT_FSIZE, &before);
    sigaction(SIGXFSZ, &saved, nullptr);
    EXPECT_NE(err, PF_Err_NONE);
    EXPECT_EQ(said.rfind("Exception caught: Velmora Video cannot make its link to the filter application in the "
                         "mailbox folder " + Sandbox::instance().rpcDir() + ": ",
                         0),
              0u)
        << said;
    EXPECT_NE(said.find("File too large"), std::string::npos) << said;
    EXPECT_TRUE(Sandbox::instance().mailboxFiles().empty());
    EXPECT_TRUE(childProcesses().empty());
}

// A mailbox folder too small for a frame: the frame fails at once with a
// reason naming the folder and what found no room (neither the host nor
// the filter application faults), the room it took is given back so that
// a frame that fits is still painted, and the folder is left empty.
class SmallFolderEffect : public RealEffect, public ::testing::WithParamInterface<SmallFolderCase> {
};

TEST_P(SmallFolderEffect, AFrameWithoutRoomFailsWithItsReasonAndTheNextPaints)
{
    const SmallFolderCase &c = GetParam();
    const std::string missing = TestSupport::cannotMake(c.fs);
    if (!missing.empty())
        GTEST_SKIP() << c.fs.describe() << " cannot be made here: " << missing;
    SmallMailboxFolder small(c.fs);
    if (!small.ready())
        GTEST_SKIP() << c.fs.describe() << " cannot be mounted here (needs CAP_SYS_ADMIN): " << small.why();
    const char *times = getenv("SELVO_RPC_TIMES");
    const std::string timesBefore = times ? times : "";
    // A frame left waiting for a reply that never comes fails within a
    // test's patience, not the product's ten minutes; one that is painted
    // (a 2560x1440 frame, slow in a sanitizer build) is waited for.
    const TestSupport::ScopedEnvironment rpc(
        {"SELVO_RPC_DIR=" + small.folder(),
         "SELVO_RPC_TIMES=" + timesBefore + (timesBefore.empty() ? "" : ",") + "reply=120000"});
    setUpEffect();
    {
        World in(c.width, c.height), out(c.width, c.height);
        fillFrame(in, 3);
        EXPECT_EQ(host->render(in, out), PF_Interrupt_CANCEL);
        EXPECT_EQ(host->lastMessage().rfind("Exception caught: CmdRender(): no room for the " + std::string(c.missing) +
                                                " in the mailbox folder " + small.folder() +
                                                " (No space left on device)",
                                            0),
                  0u)
            << host->lastMessage();
    }
    World in(c.nextWidth, c.nextHeight), out(c.nextWidth, c.nextHeight);
    fillFrame(in, 4);
    EXPECT_EQ(host->render(in, out), PF_Err_NONE) << host->lastMessage();
    EXPECT_EQ(differingPixels(out, enginePaint(in, hostSettings())), 0);
    host->globalSetdown();
    host.reset();
    EXPECT_TRUE(eventually([&] { return Sandbox::instance().mailboxFiles().empty() && childProcesses().empty(); }));
    std::vector<std::string> left;
    for (const auto &e : std::filesystem::directory_iterator(small.folder()))
        if (e.path().filename() != "lost+found") // ext2 and ext4 make it
            left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.size() << " files left, " << (left.empty() ? "" : left[0]);
}

// The mailbox folder's disk fails between two frames (an xfs image shut
// down, as a disk that goes away): the next frame's request cannot be
// written, and the render fails with the reason, naming the folder and the
// system's words.
TEST_F(RealEffect, AFrameWhoseRequestAFailedDiskCannotTakeSaysWhy)
{
    const TestSupport::SmallFileSystem xfs{"xfs", 307200, 0};
    const std::string missing = TestSupport::cannotMake(xfs);
    if (!missing.empty())
        GTEST_SKIP() << missing;
    if (!TestSupport::toolInstalled("xfs_io"))
        GTEST_SKIP() << "xfs_io is not installed (scripts/install-deps.sh installs it)";
    SmallMailboxFolder disk(xfs);
    if (!disk.ready())
        GTEST_SKIP() << xfs.describe() << " cannot be mounted here (needs CAP_SYS_ADMIN): " << disk.why();
    const TestSupport::ScopedEnvironment rpc({"SELVO_RPC_DIR=" + disk.folder()});
    setUpEffect();
    World in(64, 48), out(64, 48);
    fillFrame(in, 7);
    EXPECT_EQ(host->render(in, out), PF_Err_NONE) << host->lastMessage();
    ASSERT_EQ(std::system(("xfs_io -x -c 'shutdown -f' '" + disk.folder() + "' >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(host->render(in, out), PF_Interrupt_CANCEL);
    EXPECT_EQ(host->lastMessage(), "Exception caught: CmdRender(): the frame could not be handed to the filter "
                                   "application: the message cannot be written into the mailbox folder " +
                                       disk.folder() + " (" + std::strerror(EIO) + ")");
    host->globalSetdown();
    host.reset();
    EXPECT_TRUE(eventually([] { return childProcesses().empty(); }));
}

INSTANTIATE_TEST_SUITE_P(SmallFolders, SmallFolderEffect, ::testing::ValuesIn(kSmallFolders),
                         [](const ::testing::TestParamInfo<SmallFolderCase> &info) { return std::string(info.param.name); });

namespace {

// One session of the effect, in a process of its own (so the link's log
// paths are chosen afresh): set-up, a painted frame, set-down. 0 when all
// went well.
int paintOneFrame(const std::function<int(const std::function<int()> &)> &runAs)
{
    return runAs([]() -> int {
        Host host(kBundle);
        if (host.globalSetup() != PF_Err_NONE || host.paramsSetup() != PF_Err_NONE) {
            std::fprintf(stderr, "set-up failed: %s\n", host.lastMessage().c_str());
            return 1;
        }
        World in(16, 8, 0), out(16, 8, 0);
        fillFrame(in, 3);
        const PF_Err painted = host.render(in, out);
        if (painted != PF_Err_NONE)
            std::fprintf(stderr, "render failed: %s\n", host.lastMessage().c_str());
        return host.globalSetdown() == PF_Err_NONE && painted == PF_Err_NONE ? 0 : 1;
    });
}

} // namespace

// A host run as root with a user's HOME (and no XDG folders of its own):
// the effect paints, and neither it (the link's logs) nor its filter
// application (settings, its log) makes anything in that home. The user's
// own session afterwards keeps its settings and both logs there.
TEST(VelmoraAeUserFolders, ARootHostWithAUsersHomeLeavesNothingThere)
{
    Sandbox::instance();
    const TestSupport::ScratchFolder scratch("velmora-ae-home");
    ASSERT_TRUE(scratch.ready()) << scratch.why();
    const std::string &base = scratch.path();
    TestSupport::LocalUser me;
    const TestSupport::IsolatedOutcome outcome = TestSupport::runWithLocalUsers(
        base + "/users", [&]() { return TestSupport::addLocalUser("aehome_me", &me); },
        [&]() -> int {
            const std::string home = base + "/home", out = base + "/out";
            if (!makeOwnedFolder(home, me.uid, me.gid, 0755) || !makeOwnedFolder(out, me.uid, me.gid, 0700))
                return 1;
            unsetenv("XDG_STATE_HOME");
            unsetenv("XDG_DATA_HOME");
            unsetenv("XDG_CONFIG_HOME");
            setenv("HOME", home.c_str(), 1);
            setenv("SELVO_RPC_DIR", out.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", out.c_str(), 1);
            // The filter application's log gets lines too.
            setenv("SELVO_LOG_RULES", "lib.kernel=debug", 1);
            const std::string before = treeOf(home);

            const auto asRoot = [](const std::function<int()> &part) {
                const TestSupport::IsolatedOutcome root = TestSupport::runIsolated(part, std::chrono::seconds(60));
                return root.ok() ? 0 : 1;
            };
            EXPECT_EQ(paintOneFrame(asRoot), 0);
            EXPECT_EQ(treeOf(home), before) << "root made something in the user's home";

            const auto asUser = [&](const std::function<int()> &part) { return me.run(022, part); };
            EXPECT_EQ(paintOneFrame(asUser), 0);
            const std::string logs = home + "/.local/state/SELVO/Logs";
            EXPECT_NE(readFile(home + "/.config/SELVO/Velmora Video.conf").find("LangNo=en"), std::string::npos)
                << treeOf(home);
            EXPECT_FALSE(readFile(logs + "/SelvoRPC_1.log").empty()) << treeOf(home);
            EXPECT_FALSE(readFile(logs + "/Selvo_1.log").empty()) << treeOf(home);
            EXPECT_EQ(entriesOwnedBy(home, 0), "") << treeOf(home);
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        std::chrono::seconds(180));
    EXPECT_LOCAL_USERS_OUTCOME(outcome);
}

namespace {

// A mailbox folder that fails while a frame is painted (the filter
// application can write neither the reply nor a status, or cannot store
// into a mailbox header): the frame fails within seconds, not at the reply
// bound, with the reason as the host's message; set-down leaves no child
// and no mailbox file.
class FailingFolderEffect : public RealEffect, public ::testing::WithParamInterface<TestSupport::FailingFolderCase> {
};

TEST_P(FailingFolderEffect, AFrameWhoseReplyCannotBeWrittenFailsInSecondsWithTheReason)
{
    const TestSupport::FailingFolderCase &c = GetParam();
    std::vector<std::string> words = TestSupport::failingFolderEnvironment(c);
    words.push_back("SELVO_RPC_TIMES=" + TestSupport::failingFolderTimes());
    {
        // The filter application is started by the set-up and keeps what
        // it was started with.
        const TestSupport::ScopedEnvironment failing(words);
        setUpEffect();
    }
    World in(c.width, c.height), out(c.width, c.height);
    fillFrame(in, 5);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(host->render(in, out), PF_Interrupt_CANCEL);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, TestSupport::kFailingFolderReplyBoundMs) << "the frame waited for the reply bound";
    EXPECT_EQ(host->lastMessage(), "Exception caught: CmdRender(): " + c.reason(Sandbox::instance().rpcDir()));
    host->globalSetdown();
    host.reset();
    EXPECT_TRUE(eventually([&] { return Sandbox::instance().mailboxFiles().empty() && childProcesses().empty(); }));
}

INSTANTIATE_TEST_SUITE_P(MidFrame, FailingFolderEffect,
                         ::testing::ValuesIn(TestSupport::filterApplicationFailingFolderCases()),
                         [](const ::testing::TestParamInfo<TestSupport::FailingFolderCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

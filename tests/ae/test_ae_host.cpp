// The harness driving a real effect binary (the test effect) through
// EntryPointFunc in a host's order, with every host structure and suite.
#include "AeHarness.h"
#include "ElfSymbols.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <thread>

using namespace Selvo::AEHarness;

// Defined in the plain C file that includes the same interface header; declared extern "C" so this
// C++ file links to it, and it answers 0 for any code it does not know.
extern "C" size_t velmora_ae_c_layout(int what);

namespace {

// Each record's size, and the offset of return_msg inside PF_OutData, is measured once by the C
// compiler and once by the C++ compiler; any difference means the header lays the records out
// differently in the two languages.
TEST(AeApi, CAndCppAgreeOnTheRecords)
{
    EXPECT_EQ(velmora_ae_c_layout(0), sizeof(PF_ParamDef));
    EXPECT_EQ(velmora_ae_c_layout(1), sizeof(PF_InData));
    EXPECT_EQ(velmora_ae_c_layout(2), sizeof(PF_OutData));
    EXPECT_EQ(velmora_ae_c_layout(3), offsetof(PF_OutData, return_msg));
    EXPECT_EQ(velmora_ae_c_layout(4), sizeof(PF_LayerDef));
}

// Pins every command, flag, error code, parameter type, suite name and suite version the test
// effect uses, so the harness and the effect binary, both built from this header, send and read
// the same numbers.
TEST(AeApi, TheNumbersTheEffectReliesOn)
{
    EXPECT_EQ(PF_Cmd_ABOUT, 0);
    EXPECT_EQ(PF_Cmd_GLOBAL_SETUP, 1);
    EXPECT_EQ(PF_Cmd_GLOBAL_SETDOWN, 3);
    EXPECT_EQ(PF_Cmd_PARAMS_SETUP, 4);
    EXPECT_EQ(PF_Cmd_DO_DIALOG, 9);
    EXPECT_EQ(PF_Cmd_RENDER, 11);
    EXPECT_EQ(PF_Cmd_USER_CHANGED_PARAM, 13);
    EXPECT_EQ(PF_Cmd_UPDATE_PARAMS_UI, 14);
    EXPECT_EQ(PF_OutFlag_I_DO_DIALOG, 0x20);
    EXPECT_EQ(PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0x100);
    EXPECT_EQ(PF_ParamFlag_SUPERVISE, 0x40);
    EXPECT_EQ(PF_PUI_STD_CONTROL_ONLY, 4);
    EXPECT_EQ(PF_PUI_DISABLED, 0x20);
    EXPECT_EQ(PF_PUI_INVISIBLE, 0x200);
    EXPECT_EQ(PF_ChangeFlag_CHANGED_VALUE, 1);
    EXPECT_EQ(PF_WorldFlag_DEEP, 1);
    EXPECT_EQ(PF_Err_INTERNAL_STRUCT_DAMAGED, 512);
    EXPECT_EQ(PF_Err_BAD_CALLBACK_PARAM, 516);
    EXPECT_EQ(PF_Interrupt_CANCEL, 517);
    EXPECT_EQ(PF_VERSION(1, 0, 0, PF_Stage_ALPHA, 96), 0x80260u);
    const std::pair<PF_ParamType, int> types[] = {{PF_Param_LAYER, 0},         {PF_Param_ANGLE, 3},
                                                  {PF_Param_CHECKBOX, 4},      {PF_Param_COLOR, 5},
                                                  {PF_Param_POPUP, 7},         {PF_Param_FLOAT_SLIDER, 10},
                                                  {PF_Param_GROUP_START, 13},  {PF_Param_GROUP_END, 14},
                                                  {PF_Param_BUTTON, 15}};
    for (const auto &t : types)
        EXPECT_EQ(t.first, t.second);
    // Each character goes into one byte, first character highest: 'F' 0x46, 'X' 0x58, 'T' 0x54,
    // 'C' 0x43 give 0x46585443.
    EXPECT_EQ(fourCC("FXTC"), 0x46585443);
    EXPECT_STREQ(kPFANSISuite, "PF ANSI Suite");
    EXPECT_STREQ(kPFHandleSuite, "PF Handle Suite");
    EXPECT_STREQ(kPFParamUtilsSuite, "PF Param Utils Suite");
    EXPECT_STREQ(kAEGPUtilitySuite, "AEGP Utility Suite");
    EXPECT_EQ(kPFANSISuiteVersion1, 1);
    EXPECT_EQ(kPFHandleSuiteVersion2, 2);
    EXPECT_EQ(kPFParamUtilsSuiteVersion3, 3);
    EXPECT_EQ(kAEGPUtilitySuiteVersion3, 3);
}

// Each test gets a fresh Host on the test bundle and destroys it in TearDown. The helpers run
// global set-up then parameter set-up in the order a host does, and require that every suite
// acquired under a "name/version" key was released as often.
class AeHarnessTest : public ::testing::Test {
protected:
    void SetUp() override { host = std::make_unique<Host>(TEST_AE_BUNDLE); }
    void TearDown() override { host.reset(); }
    void setUpEffect()
    {
        ASSERT_EQ(host->globalSetup(), PF_Err_NONE);
        ASSERT_EQ(host->paramsSetup(), PF_Err_NONE);
    }
    void expectBalancedSuites()
    {
        for (const auto &s : host->suiteUse())
            EXPECT_EQ(s.second.acquired, s.second.released) << s.first;
    }
    std::unique_ptr<Host> host;
};

// The dynamic symbol table of the effect binary must list EntryPointFunc and nothing else.
TEST(AeBinary, ExportsOnlyItsEntryPoint)
{
    const auto info = Selvo::OFX::Harness::readElfDynamicInfo(TEST_AE_BINARY);
    EXPECT_EQ(info.exported, std::vector<std::string>{"EntryPointFunc"});
}

// Built from the bundle folder, the host must report the binary inside it. The bundle name loses
// ".plugin" to name the .so, so "/a/B.plugin" becomes ".../Contents/Linux-x86-64/B.so". After
// unload the test expects a command to throw std::logic_error.
TEST_F(AeHarnessTest, LoadsTheBinaryFromItsBundle)
{
    EXPECT_EQ(host->path(), TEST_AE_BINARY);
    EXPECT_NE(host->entryPoint(), nullptr);
    EXPECT_EQ(Host::binaryInBundle("/a/B.plugin"), "/a/B.plugin/Contents/Linux-x86-64/B.so");
    EXPECT_THROW(Host("/nonexistent/X.so"), std::runtime_error);
    EXPECT_TRUE(host->unload());
    EXPECT_THROW(host->about(), std::logic_error);
}

// liveHandleCount counts handles of every host, so the test compares against the count before
// set-up: exactly one new handle for the global data, freed again at set-down. The handle is
// dereferenced once to reach its block, whose first A_long is the value the test effect stores
// there.
TEST_F(AeHarnessTest, GlobalSetupKeepsVersionFlagsAndGlobalData)
{
    const int handlesBefore = liveHandleCount();
    ASSERT_EQ(host->globalSetup(), PF_Err_NONE);
    EXPECT_EQ(host->pluginVersion(), PF_VERSION(2, 1, 0, PF_Stage_RELEASE, 7));
    EXPECT_EQ(host->outFlags(), PF_OutFlag_I_DO_DIALOG);
    ASSERT_NE(host->globalData(), nullptr);
    EXPECT_EQ(liveHandleCount(), handlesBefore + 1);
    EXPECT_EQ(*static_cast<A_long *>(*host->globalData()), 0x56454c4d) << "a handle leads to its block";
    EXPECT_EQ(host->registeredNames(), std::vector<std::string>{"Test Copy"}) << "a newer host registers the effect";
    expectBalancedSuites();
    EXPECT_EQ(host->suiteUse().at("PF Handle Suite/2").acquired, 1);

    ASSERT_EQ(host->globalSetdown(), PF_Err_NONE);
    EXPECT_EQ(host->globalData(), nullptr);
    EXPECT_EQ(liveHandleCount(), handlesBefore);
    ASSERT_EQ(host->globalSetdown(), PF_Err_NONE) << "a second set-down finds no global data";
    EXPECT_EQ(liveHandleCount(), handlesBefore);
    expectBalancedSuites();
}

// Registration is expected only for an "FXTC" host whose interface version is new enough. The
// records are cleared between the two runs so the second run is checked on its own, and with the
// older interface the AEGP Utility suite is never even acquired.
TEST_F(AeHarnessTest, OlderOrOtherHostsAreNotAskedToRegister)
{
    host->applId = fourCC("PrMr");
    ASSERT_EQ(host->globalSetup(), PF_Err_NONE);
    EXPECT_TRUE(host->registeredNames().empty());
    host->globalSetdown();
    host->clearRecords();
    host->applId = fourCC("FXTC");
    host->interfaceVersion = PF_SpecVersion{12, 9};
    ASSERT_EQ(host->globalSetup(), PF_Err_NONE);
    EXPECT_TRUE(host->registeredNames().empty());
    EXPECT_EQ(host->suiteUse().count("AEGP Utility Suite/3"), 0u);
    host->globalSetdown();
}

// Index 0 is the host's input layer, so the effect's eight parameters occupy indexes 1 to 8 and
// each id equals its index. The angle is 16.16 fixed point: 45 << 16 is 2949120. Pop-up items are
// kept as one text separated by '|'. A second set-up must replace the list, not append to it (9,
// not 17).
TEST_F(AeHarnessTest, ParamsSetupCopiesEveryDescription)
{
    setUpEffect();
    ASSERT_EQ(host->paramCount(), 9);
    const std::pair<PF_ParamType, A_long> expected[] = {
        {PF_Param_LAYER, 0},      {PF_Param_FLOAT_SLIDER, 1}, {PF_Param_POPUP, 2},
        {PF_Param_CHECKBOX, 3},   {PF_Param_GROUP_START, 4},  {PF_Param_ANGLE, 5},
        {PF_Param_COLOR, 6},      {PF_Param_GROUP_END, 7},    {PF_Param_BUTTON, 8}};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(host->param(i).def.param_type, expected[i].first) << i;
        EXPECT_EQ(host->param(i).id, expected[i].second) << i;
    }
    EXPECT_STREQ(host->param(1).def.name, "Amount");
    EXPECT_EQ(host->param(1).def.u.fs_d.value, 1.0);
    EXPECT_EQ(host->param(1).def.u.fs_d.slider_max, 1.0f);
    EXPECT_EQ(host->param(2).names, "Copy|Invert") << "copied before the effect cleared its scratch text";
    EXPECT_EQ(host->param(2).def.u.pd.num_choices, 2);
    EXPECT_EQ(host->param(2).def.flags, PF_ParamFlag_SUPERVISE);
    EXPECT_EQ(host->param(5).def.u.ad.value, 45 << 16);
    EXPECT_EQ(host->param(6).def.u.cd.value.blue, 30);
    EXPECT_EQ(std::string(host->param(6).def.name), "A name that is much longer than") << "31 bytes";
    EXPECT_EQ(host->param(8).names, "Reset all");
    EXPECT_EQ(host->param(8).def.ui_flags, PF_PUI_STD_CONTROL_ONLY);
    EXPECT_EQ(host->addParamCallsOutsideSetup(), 0);
    EXPECT_EQ(host->declaredParamCount(), 9);
    ASSERT_EQ(host->paramsSetup(), PF_Err_NONE) << "a second set-up replaces the first";
    EXPECT_EQ(host->paramCount(), 9);
}

// mode is the pop-up value written into parameter 2: 1 copies, 2 inverts the colour channels.
struct RenderCase {
    int width, height, inPadding, outPadding;
    A_long mode;
};

class AeRender : public AeHarnessTest, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(AeRender, CopiesOrInvertsWithEachWorldsOwnRowBytes)
{
    const RenderCase c = GetParam();
    setUpEffect();
    PF_ParamDef mode = host->param(2).def;
    mode.u.pd.value = c.mode;
    host->setParam(2, mode);
    World in(c.width, c.height, c.inPadding);
    World out(c.width, c.height, c.outPadding);
    // The channel values are truncated to a byte, so they wrap at 256; the fields are alpha, red,
    // green, blue.
    in.fill([](int x, int y) {
        return PF_Pixel8{static_cast<A_u_char>(x * 3 + y), static_cast<A_u_char>(x * 7), static_cast<A_u_char>(y * 11),
                         static_cast<A_u_char>(x + y * 5)};
    });
    // Row bytes are the packed width plus the padding: 7 pixels with padding 12 give 7 * 4 + 12 =
    // 40.
    EXPECT_EQ(in.rowBytes(), c.width * 4 + c.inPadding);
    ASSERT_EQ(host->render(in, out), PF_Err_NONE);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const PF_Pixel8 s = in.pixel(x, y), d = out.pixel(x, y);
            // Inversion touches only red, green and blue; alpha is always copied unchanged.
            const bool inv = c.mode == 2;
            ASSERT_EQ(d.alpha, s.alpha);
            ASSERT_EQ(d.red, inv ? 255 - s.red : s.red) << x << "," << y;
            ASSERT_EQ(d.green, inv ? 255 - s.green : s.green);
            ASSERT_EQ(d.blue, inv ? 255 - s.blue : s.blue);
        }
    EXPECT_TRUE(in.guardsIntact());
    EXPECT_TRUE(out.guardsIntact());
}

// The cases cover padding on the input only, on the output only, on both, and a single pixel.
INSTANTIATE_TEST_SUITE_P(Worlds, AeRender,
                         ::testing::Values(RenderCase{8, 6, 0, 0, 1}, RenderCase{7, 5, 12, 0, 2},
                                           RenderCase{5, 9, 0, 20, 2}, RenderCase{3, 1, 4, 8, 1},
                                           RenderCase{1, 1, 0, 0, 2}));

// The output is smaller than the input and its rows are 6 * 4 + 3 = 27 bytes, so the effect must
// stop at the output's own size and row bytes. With the default mode (invert), red 1 becomes 255 -
// 1 = 254 in the output's last pixel.
TEST_F(AeHarnessTest, ASmallerOutputWorldIsNeverOverrun)
{
    setUpEffect();
    World in(10, 8, 0);
    World out(6, 4, 3);
    in.fill([](int, int) { return PF_Pixel8{255, 1, 2, 3}; });
    ASSERT_EQ(host->render(in, out), PF_Err_NONE);
    EXPECT_TRUE(out.guardsIntact());
    EXPECT_EQ(out.pixel(5, 3).red, 254);
}

// A deep world has 16-bit pixels: the effect refuses it with PF_Err_BAD_CALLBACK_PARAM, and
// World::pixel throws rather than read 8-bit values from it.
TEST_F(AeHarnessTest, DeepWorldsHaveNoEightBitPixels)
{
    setUpEffect();
    World in(4, 4, 0, true);
    World out(4, 4, 0, true);
    EXPECT_EQ(host->render(in, out), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_THROW(in.pixel(0, 0), std::out_of_range);
}

// Picking "Copy" makes the effect write the slider (flagged, taken over as 0.0) and the check box
// (unflagged, so the host keeps 1). The button then flags indexes 1 and 2, restoring mode 2 and
// the slider to 1.0. Parameter 1 is not supervised, so asking for its change throws.
TEST_F(AeHarnessTest, OnlyFlaggedChangesAreTakenOver)
{
    setUpEffect();
    PF_ParamDef mode = host->param(2).def;
    mode.u.pd.value = 1; // the user picks "Copy"
    host->setParam(2, mode);
    ASSERT_EQ(host->userChangedParam(2), PF_Err_NONE);
    EXPECT_EQ(host->lastChangedParams(), std::vector<int>{1});
    EXPECT_EQ(host->param(1).def.u.fs_d.value, 0.0);
    EXPECT_EQ(host->param(3).def.u.bd.value, 1) << "written without CHANGED_VALUE: not taken over";
    EXPECT_EQ(host->param(2).names, "Copy|Invert") << "the host keeps its own item text";

    ASSERT_EQ(host->userChangedParam(8), PF_Err_NONE);
    EXPECT_EQ(host->lastChangedParams(), (std::vector<int>{1, 2}));
    EXPECT_EQ(host->param(2).def.u.pd.value, 2);
    EXPECT_EQ(host->param(1).def.u.fs_d.value, 1.0);
    EXPECT_THROW(host->userChangedParam(1), std::logic_error) << "the slider is not supervised";
}

// The call records accumulate: mode 1 disables the slider with one Param Utils call, an unchanged
// state adds none (still 1), and mode 2 enables it again with a second call.
TEST_F(AeHarnessTest, InterfaceUpdatesGoThroughParamUtils)
{
    setUpEffect();
    PF_ParamDef mode = host->param(2).def;
    mode.u.pd.value = 1;
    host->setParam(2, mode);
    ASSERT_EQ(host->updateParamsUI(), PF_Err_NONE);
    ASSERT_EQ(host->updateParamUICalls().size(), 1u);
    EXPECT_EQ(host->updateParamUICalls()[0].index, 1);
    EXPECT_EQ(host->param(1).def.ui_flags & PF_PUI_DISABLED, PF_PUI_DISABLED);
    ASSERT_EQ(host->updateParamsUI(), PF_Err_NONE);
    EXPECT_EQ(host->updateParamUICalls().size(), 1u) << "no change, no call";
    mode.u.pd.value = 2;
    host->setParam(2, mode);
    ASSERT_EQ(host->updateParamsUI(), PF_Err_NONE);
    EXPECT_EQ(host->param(1).def.ui_flags & PF_PUI_DISABLED, 0);
    EXPECT_EQ(host->updateParamUICalls().size(), 2u);
    expectBalancedSuites();
}

// The About text uses '\r' between its lines. The dialog reports the layer size and time from
// in_data, because no input world is passed: 720x576 at time 50, step 2.
TEST_F(AeHarnessTest, AboutAndDialogWriteTheHostsMessage)
{
    setUpEffect();
    ASSERT_EQ(host->about(), PF_Err_NONE);
    EXPECT_EQ(host->lastMessage(), "Test Copy v2.1\rharness effect");
    host->layerWidth = 720;
    host->layerHeight = 576;
    host->currentTime = 50;
    host->timeStep = 2;
    ASSERT_EQ(host->doDialog(), PF_Err_NONE);
    EXPECT_EQ(host->lastMessage(), "dialog 720x576 at 50/2");
    expectBalancedSuites();
}

// A withheld suite cannot be acquired; the effect returns that error as the command's result, and
// a failed global set-up leaves no global data behind.
TEST_F(AeHarnessTest, AWithheldSuiteFailsTheCommand)
{
    host->withheldSuites = {kPFANSISuite};
    EXPECT_EQ(host->about(), PF_Err_BAD_CALLBACK_PARAM);
    host->withheldSuites = {kPFHandleSuite};
    EXPECT_EQ(host->globalSetup(), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(host->globalData(), nullptr);
}

// The default mode inverts (red 3 becomes 252); after the user picks "Copy", red stays 3. A second
// set-down must free nothing further, so the handle count returns to its starting value.
TEST_F(AeHarnessTest, AFullSessionInAHostsOrder)
{
    const int handlesBefore = liveHandleCount();
    ASSERT_EQ(host->globalSetup(), PF_Err_NONE);
    ASSERT_EQ(host->paramsSetup(), PF_Err_NONE);
    World in(16, 9, 8), out(16, 9, 0);
    in.fill([](int x, int y) { return PF_Pixel8{200, A_u_char(x), A_u_char(y), 9}; });
    ASSERT_EQ(host->render(in, out), PF_Err_NONE);
    EXPECT_EQ(out.pixel(3, 4).red, 252);
    PF_ParamDef mode = host->param(2).def;
    mode.u.pd.value = 1;
    host->setParam(2, mode);
    ASSERT_EQ(host->userChangedParam(2), PF_Err_NONE);
    ASSERT_EQ(host->updateParamsUI(), PF_Err_NONE);
    ASSERT_EQ(host->render(in, out), PF_Err_NONE);
    EXPECT_EQ(out.pixel(3, 4).red, 3);
    ASSERT_EQ(host->about(), PF_Err_NONE);
    ASSERT_EQ(host->globalSetdown(), PF_Err_NONE);
    ASSERT_EQ(host->globalSetdown(), PF_Err_NONE);
    EXPECT_EQ(liveHandleCount(), handlesBefore);
    expectBalancedSuites();
}

// Four renders share one host at the same time, each with its own size and paddings (input 0 to
// 12, output 16 down to 4). Red at (5, 7) is 5 + i inverted, so thread 3 expects 255 - 8 = 247.
TEST_F(AeHarnessTest, RendersMayRunOnSeveralThreads)
{
    setUpEffect();
    std::vector<std::unique_ptr<World>> ins, outs;
    for (int i = 0; i < 4; ++i) {
        ins.push_back(std::make_unique<World>(30 + i, 20, i * 4));
        outs.push_back(std::make_unique<World>(30 + i, 20, 16 - i * 4));
        ins.back()->fill([i](int x, int y) { return PF_Pixel8{255, A_u_char(x + i), A_u_char(y), 0}; });
    }
    std::vector<std::thread> threads;
    std::vector<PF_Err> errs(4, -1);
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { errs[i] = host->render(*ins[i], *outs[i]); });
    for (auto &t : threads)
        t.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(errs[i], PF_Err_NONE);
        EXPECT_EQ(outs[i]->pixel(5, 7).red, 255 - (5 + i));
        EXPECT_TRUE(outs[i]->guardsIntact());
    }
}

} // namespace

// VelmoraVideoOFX loaded from its real bundle by the test host, with the
// real filter application as its child: binding, lifecycle, describe,
// renders compared with the engine's own output, and the parameter round
// trips of presets and the deformation amount.
#include "VelmoraOfxSupport.h"
#include "EngineReference.h"

#include "ElfSymbols.h"
#include "Presets.h"
#include "VelmoraParams.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>

using namespace VelmoraOfxTest;

namespace {

// Path of the bundle under test, taken from the VELMORA_OFX_BUNDLE definition; every test except
// the missing-application one loads the effect from here.
const std::string kBundle = VELMORA_OFX_BUNDLE;
// The filter application's executable inside the bundle. The lifecycle test expects a child's
// command line to start with this path, and the missing-application test symlinks this file into a
// fresh bundle.
const std::string kChildExe =
    kBundle + "/Contents/Resources/VelmoraVideoMain.app/Contents/Linux-x86-64/VelmoraVideoMain";

// An empty fixture: every test here relies only on what PluginTest and the support header provide.
class VelmoraOfx : public PluginTest {};

// The link's code of a parameter change request.
constexpr int kParamChangedRequest = 6;

// ---- Frames and the engine's own answer ---------------------------------------

// The 8-bit value of component c at (x, y) in every test frame.
std::uint8_t pattern(int x, int y, int c)
{
    // Mixes column, row and component with a product term taken modulo 17 and a step of 40 every 7
    // columns, then keeps the low 8 bits, so neighbouring pixels and components differ. For
    // example, (1,1,0) gives 37+91+0+1+0 = 129, and (7,0,0) gives 259+40 = 299 & 255 = 43.
    return static_cast<std::uint8_t>((x * 37 + y * 91 + c * 53 + (x * y) % 17 + (x / 7) * 40) & 255);
}

// Host value carrying exactly the 8-bit value b at each depth.
double hostValue(Depth d, std::uint8_t b)
{
    // Maps one 8-bit value to what a host image of depth d stores for it, so the tests can compare
    // results exactly. For b = 128, Byte gives 128, Short gives 128*257 = 32896 (255 reaches
    // 65535), and Float gives 128/255 computed in float and then widened.
    switch (d) {
    case Depth::Byte:
        return b;
    case Depth::Short:
        return b * 257.0;
    case Depth::Float:
        return static_cast<double>(static_cast<float>(b) / 255.0f);
    }
    // Reached only for a depth outside the three enumerators.
    return 0;
}

// Makes a source frame of the given format whose every component holds the pattern at that depth,
// so each depth, layout and origin carries the same 8-bit content.
std::shared_ptr<ImageBuffer> patternImage(Depth d, Components c, OfxRectI bounds, RowLayout layout)
{
    ImageDesc desc;
    desc.depth = d;
    desc.components = c;
    desc.bounds = bounds;
    desc.layout = layout;
    auto img = makeImage(desc);
    img->fill([&](int x, int y, int comp) { return hostValue(d, pattern(x, y, comp)); });
    return img;
}

// Makes an image whose components all hold one value. That value is the sentinel the tests use to
// see which pixels a render left alone (0.25, 7, 99, 3).
std::shared_ptr<ImageBuffer> blankImage(Depth d, Components c, OfxRectI bounds, RowLayout layout, double fill)
{
    ImageDesc desc;
    desc.depth = d;
    desc.components = c;
    desc.bounds = bounds;
    desc.layout = layout;
    auto img = makeImage(desc);
    img->fillConstant(fill);
    return img;
}

// A,R,G,B rows of the window of the pattern, top row first.
std::vector<unsigned char> patternArgb(const OfxRectI &w, bool alpha)
{
    // Builds the reference input for the engine: 4 bytes per pixel in A,R,G,B order. Host rows
    // grow upward, so row r is y = y2-1-r; for the window {0,0,40,30}, row 0 is y = 29.
    const int width = w.x2 - w.x1, height = w.y2 - w.y1;
    std::vector<unsigned char> argb(static_cast<size_t>(width) * height * 4);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const int x = w.x1 + c, y = w.y2 - 1 - r;
            unsigned char *p = &argb[(static_cast<size_t>(r) * width + c) * 4];
            // Without alpha the pixel is given as opaque (255), as an RGB source is expected to
            // reach the engine.
            p[0] = alpha ? pattern(x, y, 3) : 255;
            p[1] = pattern(x, y, 0);
            p[2] = pattern(x, y, 1);
            p[3] = pattern(x, y, 2);
        }
    return argb;
}

// The settings an instance renders with, read from its host parameters.
Selvo::Velmora_paramsUI settingsOf(Instance &inst)
{
    // Reads each value item's host parameter P_<id>, rounds its first value to the nearest integer
    // with lround (34.6 becomes 35) and stores it in that item's UI field. The result feeds
    // engine() and is compared with preset values.
    Selvo::Velmora_paramsUI ui;
    for (int id : Selvo::kValueItems)
        ui[Selvo::uiFieldOf(id)] = static_cast<int>(std::lround(inst.param("P_" + std::to_string(id)).value()[0]));
    return ui;
}

// Checks every pixel of the window of `out` against the A,R,G,B rows.
void expectWindow(const ImageBuffer &out, const OfxRectI &w, const std::vector<unsigned char> &argb)
{
    // Compares the window of out with the engine's A,R,G,B rows after converting each byte with
    // hostValue at the output's depth. Equality is exact, so any rounding difference in the
    // plug-in's conversion shows up.
    const int width = w.x2 - w.x1, height = w.y2 - w.y1;
    const Depth d = out.desc().depth;
    const bool rgba = out.desc().components == Components::RGBA;
    int bad = 0;
    // Scanning stops once five mismatches are counted. The pixel under check still finishes its
    // components, so up to eight failures can be reported.
    for (int r = 0; r < height && bad < 5; ++r)
        for (int c = 0; c < width && bad < 5; ++c) {
            const unsigned char *p = &argb[(static_cast<size_t>(r) * width + c) * 4];
            const int x = w.x1 + c, y = w.y2 - 1 - r;
            // An RGB output is checked on three components only; its alpha is never compared.
            for (int k = 0; k < (rgba ? 4 : 3); ++k) {
                // Component k of the host pixel maps to slot k+1 of the A,R,G,B bytes, and alpha
                // (k = 3) maps to slot 0.
                const std::uint8_t b = k == 3 ? p[0] : p[k + 1];
                if (out.get(x, y, k) != hostValue(d, b)) {
                    ADD_FAILURE() << "pixel (" << x << "," << y << ") component " << k << ": " << out.get(x, y, k)
                                  << " != " << hostValue(d, b);
                    ++bad;
                }
            }
        }
}

// Names a depth for trace labels. Any depth other than Byte or Short reads as "float".
const char *depthText(Depth d)
{
    return d == Depth::Byte ? "byte" : d == Depth::Short ? "short" : "float";
}

// Names a row layout for trace labels. Anything other than Packed or Padded reads as "negative".
const char *layoutText(RowLayout l)
{
    return l == RowLayout::Packed ? "packed" : l == RowLayout::Padded ? "padded" : "negative";
}

// ---- Binding ---------------------------------------------------------------------------

TEST_F(VelmoraOfx, TheRecordNamesTheEffectAndOnlyTheEntryPointsAreExported)
{
    // Only opens the library; no action is sent, so this checks the static plug-in record and the
    // shared object itself.
    openPlugin(kBundle);
    EXPECT_EQ(lib->numberOfPlugins(), 1);
    OfxPlugin *rec = lib->plugin(0);
    ASSERT_NE(rec, nullptr);
    EXPECT_STREQ(rec->pluginApi, "OfxImageEffectPluginAPI");
    EXPECT_EQ(rec->apiVersion, 1);
    EXPECT_STREQ(rec->pluginIdentifier, "com.selvo.velmoravideo");
    EXPECT_EQ(rec->pluginVersionMajor, 1u);
    EXPECT_EQ(rec->pluginVersionMinor, 100u);
    EXPECT_NE(rec->setHost, nullptr);
    EXPECT_NE(rec->mainEntry, nullptr);
    // Indices past either end of the single record must give null, not a record.
    EXPECT_EQ(lib->plugin(1), nullptr);
    EXPECT_EQ(lib->plugin(-1), nullptr);

    // Reads the dynamic section of the loaded file. The exported names must be exactly the two OFX
    // entry points, in this order.
    const ElfDynamicInfo elf = readElfDynamicInfo(lib->path());
    EXPECT_EQ(elf.exported, (std::vector<std::string>{"OfxGetNumberOfPlugins", "OfxGetPlugin"}));
    // A host loads it on any Linux: it needs the C library and nothing else.
    const std::vector<std::string> base = {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"};
    // Each needed library must be one of the three base ones, so any other dependency fails with
    // its name.
    for (const std::string &needed : elf.needed)
        EXPECT_NE(std::find(base.begin(), base.end(), needed), base.end()) << needed;
    // Nothing of the plug-in's own is reachable from outside.
    for (const char *own : {"_ZN5Selvo3OFX10entryPointEPKcPKvP20OfxPropertySetStructS6_",
                            "_ZN5Selvo3OFX12pluginStructE", "_ZN5Selvo4VRPC8shutdownE"})
        EXPECT_EQ(lib->symbol(own), nullptr) << own;
    // Confirms that symbol lookup works at all, so the null results above mean "not exported"
    // rather than a broken lookup.
    EXPECT_NE(lib->symbol("OfxGetPlugin"), nullptr);
}

TEST_F(VelmoraOfx, TheBundleCarriesTheFilterApplicationAndTheIcon)
{
    // The child executable must exist and be executable by its owner, each icon must be in
    // Resources, and Info.plist must name VelmoraVideoOFX.
    struct stat st {};
    ASSERT_EQ(stat(kChildExe.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    for (const char *icon : {"selvo-normal.svg", "com.selvo.velmoravideo.png", "com.selvo.velmoravideo.svg"})
        EXPECT_EQ(stat((kBundle + "/Contents/Resources/" + icon).c_str(), &st), 0) << icon;
    EXPECT_NE(readFile(kBundle + "/Contents/Info.plist").find("<string>VelmoraVideoOFX</string>"), std::string::npos);
}

// ---- Lifecycle --------------------------------------------------------------------------

TEST_F(VelmoraOfx, OneChildServesTheWholeLibraryLifetimeAndUnloadEndsIt)
{
    // The load action starts the child. There must be exactly one child process and exactly two
    // files in the mailbox directory.
    openPlugin(kBundle);
    ASSERT_EQ(plugin->load(), kOfxStatOK);
    const std::vector<pid_t> kids = childProcesses();
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(filesIn(box.rpcDir).size(), 2u) << "the two mailbox files";
    // find(...) == 0 means the child's command line begins with the bundle's executable path.
    EXPECT_EQ(readFile("/proc/" + std::to_string(kids[0]) + "/cmdline").find(kChildExe), 0u);

    // A repeated load must succeed without starting a second child; childProcesses is compared
    // against kids after the unload below.
    EXPECT_EQ(plugin->load(), kOfxStatOK) << "a second load answers at once";
    ASSERT_EQ(plugin->describe(), kOfxStatOK);
    ASSERT_EQ(plugin->describeInContext(kFilter), kOfxStatOK);
    Instance &inst = instance();
    EXPECT_EQ(plugin->destroyInstance(inst), kOfxStatOK);
    EXPECT_EQ(plugin->unload(), kOfxStatOK);
    EXPECT_EQ(childProcesses(), kids) << "the unload action keeps the child; only the library's end stops it";

    // Closing the library must end the child and remove the mailbox files, which the unload action
    // did not do.
    closePlugin();
    EXPECT_TRUE(childProcesses().empty());
    EXPECT_TRUE(filesIn(box.rpcDir).empty());

    // A new library lifetime starts a new child.
    openPlugin(kBundle);
    ASSERT_EQ(plugin->load(), kOfxStatOK);
    EXPECT_EQ(childProcesses().size(), 1u);
    // A different process list shows that the second library lifetime started its own child rather
    // than reusing the first.
    EXPECT_NE(childProcesses(), kids);
}

TEST_F(VelmoraOfx, ABundleWithoutTheFilterApplicationFailsAtOnceUntilItIsThere)
{
    // A bundle with no application inside: the load must fail, start no child and leave no mailbox
    // files behind.
    const std::string bundle = box.makeBundle("nochild", "");
    openPlugin(bundle);
    EXPECT_EQ(plugin->load(), kOfxStatErrUnknown);
    EXPECT_TRUE(childProcesses().empty());
    EXPECT_TRUE(filesIn(box.rpcDir).empty()) << "no link is left open";
    // Describe still succeeds without a child, but describe-in-context fails because the
    // parameters come from the application.
    ASSERT_EQ(plugin->describe(), kOfxStatOK);
    EXPECT_EQ(plugin->describeInContext(kFilter), kOfxStatErrUnknown) << "no parameters without the application";

    // A missing application is not a failed start: the next load tries again.
    const std::string app = bundle + "/Contents/Resources/VelmoraVideoMain.app/Contents/Linux-x86-64/VelmoraVideoMain";
    // The symlink puts the real executable in place, and the same plug-in's next load must now
    // start a child.
    ASSERT_EQ(symlink(kChildExe.c_str(), app.c_str()), 0);
    EXPECT_EQ(plugin->load(), kOfxStatOK);
    EXPECT_EQ(childProcesses().size(), 1u);
    ASSERT_EQ(plugin->describeInContext(kFilter), kOfxStatOK);
    // 25 is "about" plus the items 1..27 that are not group ends, as the describe test below
    // builds the list.
    EXPECT_EQ(plugin->contextDescriptor(kFilter)->params().size(), 25u);
}

TEST_F(VelmoraOfx, UnlistedActionsGetTheDefaultReply)
{
    // Get-region-of-definition, is-identity, clip preferences and an unknown action name must all
    // get the default reply.
    start(kBundle);
    Instance &inst = instance();
    for (const char *action : {kOfxImageEffectActionGetRegionOfDefinition, kOfxImageEffectActionIsIdentity,
                               kOfxImageEffectActionGetClipPreferences, "SomethingElse"})
        EXPECT_EQ(plugin->action(action, inst.handle(), nullptr, nullptr), kOfxStatReplyDefault) << action;
}

// ---- Describe --------------------------------------------------------------------------

TEST_F(VelmoraOfx, DescribeSetsTheEffectProperties)
{
    // Only load and describe are run, so these are the plug-in-level descriptor properties.
    openPlugin(kBundle);
    ASSERT_EQ(plugin->load(), kOfxStatOK);
    ASSERT_EQ(plugin->describe(), kOfxStatOK);
    PropertySet &d = plugin->descriptor().props();
    EXPECT_EQ(d.getString(kOfxPropLabel), "Velmora Video");
    EXPECT_EQ(d.getString(kOfxImageEffectPluginPropGrouping), "SELVO");
    EXPECT_EQ(d.getString(kOfxPropPluginDescription), "OpenFX plugin for SELVO Velmora Video");
    EXPECT_EQ(d.strings(kOfxImageEffectPropSupportedContexts), std::vector<std::string>{kFilter});
    EXPECT_EQ(d.strings(kOfxImageEffectPropSupportedPixelDepths),
              (std::vector<std::string>{kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthFloat}));
    EXPECT_EQ(d.getString(kOfxImageEffectPluginRenderThreadSafety), kOfxImageEffectRenderFullySafe);
    EXPECT_EQ(d.getInt(kOfxImageEffectPluginPropHostFrameThreading), 0);
    EXPECT_EQ(d.getInt(kOfxImageEffectPropSupportsTiles), 0);
    // The streamed message (which calls front()) is evaluated only on failure, so it never reads
    // an empty list.
    EXPECT_TRUE(rejectedPropertyCalls().empty()) << rejectedPropertyCalls().front();

    // Suite names are collected into a set, so a suite fetched more than once counts once toward
    // the seven.
    std::set<std::string> fetched;
    for (const auto &f : host->fetchedSuites())
        fetched.insert(f.first);
    EXPECT_EQ(fetched.size(), 7u);
}

TEST_F(VelmoraOfx, AHostWithoutTheMessageSuiteIsMissingAFeature)
{
    // Built by hand instead of with the usual setup so the message suite can be withheld. Describe
    // must then refuse with the missing-feature status and write no descriptor property at all.
    host = std::make_unique<Host>();
    host->withheldSuites = {kOfxMessageSuite};
    lib = std::make_unique<Library>(kBundle);
    plugin = std::make_unique<Plugin>(*host, lib->plugin(0));
    EXPECT_EQ(plugin->describe(), kOfxStatErrMissingHostFeature);
    EXPECT_TRUE(plugin->descriptor().props().writtenByPlugin().empty());
}

TEST_F(VelmoraOfx, DescribeInContextDefinesTheApplicationsParameters)
{
    // Both clips accept exactly RGB and RGBA.
    start(kBundle);
    Effect &ctx = *plugin->contextDescriptor(kFilter);
    ASSERT_EQ(ctx.clips().size(), 2u);
    for (const char *name : {"Source", "Output"})
        EXPECT_EQ(ctx.clip(name).props().strings(kOfxImageEffectPropSupportedComponents),
                  (std::vector<std::string>{kOfxImageComponentRGB, kOfxImageComponentRGBA}));

    // "about" first, then every id in ascending order (group ends define
    // nothing).
    std::vector<std::string> names;
    for (const auto &p : ctx.params())
        names.push_back(p->name());
    std::vector<std::string> expected{"about"};
    // The expected list is built from the application's item table, so the parameter order must
    // follow ids 1..27 with group ends skipped.
    for (int id = 1; id <= 27; ++id)
        if (Selvo::uiItemInfo(id)->kind != Selvo::UIItemKind::GroupEnd)
            expected.push_back("P_" + std::to_string(id));
    EXPECT_EQ(names, expected);

    Param &about = ctx.param("about");
    EXPECT_EQ(about.kind(), ParamKind::PushButton);
    EXPECT_EQ(about.props().getString(kOfxPropLabel), "About SELVO Velmora Video");
    EXPECT_EQ(about.props().getString(kOfxPropIcon, 0), "selvo-normal.svg");

    // Holds the name of the group that is currently open. A group start sets it and a group end
    // clears it, so each double must name the enclosing group as its parent, or "" outside any
    // group.
    std::string group;
    // Ids 1..26 only; 27 is the preset choice and is checked on its own below.
    for (int id = 1; id <= 26; ++id) {
        const Selvo::UIItemInfo *info = Selvo::uiItemInfo(id);
        SCOPED_TRACE(id);
        if (info->kind == Selvo::UIItemKind::GroupEnd) {
            group.clear();
            continue;
        }
        Param &p = ctx.param("P_" + std::to_string(id));
        EXPECT_FALSE(p.props().getString(kOfxPropLabel).empty());
        if (info->kind == Selvo::UIItemKind::GroupStart) {
            EXPECT_EQ(p.kind(), ParamKind::Group);
            // Groups have no parent, so groups are never nested.
            EXPECT_EQ(p.props().getString(kOfxParamPropParent), "");
            group = p.name();
            continue;
        }
        EXPECT_EQ(p.kind(), ParamKind::Double);
        EXPECT_EQ(p.props().getString(kOfxParamPropParent), group);
        EXPECT_EQ(p.props().getString(kOfxParamPropDoubleType), kOfxParamDoubleTypePlain);
        // Default, range and display range must equal the item table exactly, and the plug-in must
        // be allowed to write each value.
        EXPECT_EQ(p.props().getDouble(kOfxParamPropDefault), info->def);
        EXPECT_EQ(p.props().getDouble(kOfxParamPropMin), info->min);
        EXPECT_EQ(p.props().getDouble(kOfxParamPropMax), info->max);
        EXPECT_EQ(p.props().getDouble(kOfxParamPropDisplayMin), info->min);
        EXPECT_EQ(p.props().getDouble(kOfxParamPropDisplayMax), info->max);
        EXPECT_EQ(p.props().getInt(kOfxParamPropPluginMayWrite), 1);
    }

    Param &preset = ctx.param("P_27");
    EXPECT_EQ(preset.kind(), ParamKind::Choice);
    EXPECT_EQ(preset.props().getString(kOfxParamPropParent), "") << "the preset list follows the last group end";
    const std::vector<std::string> options = preset.props().strings(kOfxParamPropChoiceOption);
    const std::vector<Selvo::Preset> &presets = Selvo::builtinPresets();
    // The list has one more option than there are presets: option 0 is not a preset, and option
    // i+1 is preset i.
    ASSERT_EQ(options.size(), presets.size() + 1);
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ(options[i + 1], presets[i].name);
    EXPECT_EQ(preset.props().getInt(kOfxParamPropDefault), 1) << "the application's 1-based 2 is the host's 1";
    EXPECT_EQ(preset.props().getInt(kOfxParamPropPluginMayWrite), 1);

    // The only calls a strict host refuses are the write mark on the groups
    // that follow the first value parameter, which have no such property.
    for (const std::string &call : rejectedPropertyCalls())
        EXPECT_NE(call.find(kOfxParamPropPluginMayWrite), std::string::npos) << call;
}

TEST_F(VelmoraOfx, NewInstancesShowTheDeformationCompanionsDisabled)
{
    start(kBundle);
    Instance &inst = instance();
    // Premise of the test: a default deformation amount of 0 is what leaves the companions
    // disabled.
    ASSERT_EQ(Selvo::Velmora_paramsUI()[Selvo::Velmora_paramsUI::DeformationAmount], 0);
    for (const auto &p : inst.params()) {
        // P_24 and P_25 must start disabled and every other parameter enabled.
        const bool companion = p->name() == "P_24" || p->name() == "P_25";
        EXPECT_EQ(p->props().getInt(kOfxParamPropEnabled), companion ? 0 : 1) << p->name();
    }
    // A second describe in another context defines the same parameters again.
    ASSERT_EQ(plugin->describeInContext(kOfxImageEffectContextGeneral), kOfxStatOK);
    // The general context must define as many parameters as the filter context.
    EXPECT_EQ(plugin->contextDescriptor(kOfxImageEffectContextGeneral)->params().size(),
              plugin->contextDescriptor(kFilter)->params().size());
}

// ---- Render ------------------------------------------------------------------------------

TEST_F(VelmoraOfx, EveryDepthLayoutAndOriginRendersAsTheEngineDoes)
{
    start(kBundle);
    Instance &inst = instance();
    const Selvo::Velmora_paramsUI ui = settingsOf(inst);
    // The engine's answer depends only on the A,R,G,B input, which is the same at every depth and
    // layout. It is therefore computed once per (alpha, origin), giving 4 engine calls for the 36
    // renders.
    std::map<std::pair<bool, std::pair<int, int>>, std::vector<unsigned char>> expected; // (alpha, origin)

    // Two origins × three depths × two component sets × three layouts. Both bounds are 40 wide and
    // 30 high, matching the engine size passed below.
    for (const OfxRectI bounds : {OfxRectI{0, 0, 40, 30}, OfxRectI{-10, -10, 30, 20}})
        for (Depth d : {Depth::Byte, Depth::Short, Depth::Float})
            for (Components c : {Components::RGB, Components::RGBA})
                for (RowLayout l : {RowLayout::Packed, RowLayout::Padded, RowLayout::Negative}) {
                    SCOPED_TRACE(std::string(depthText(d)) + (c == Components::RGB ? " RGB " : " RGBA ") +
                                 layoutText(l) + " origin " + std::to_string(bounds.x1));
                    auto src = patternImage(d, c, bounds, l);
                    auto out = blankImage(d, c, bounds, l, 0);
                    inst.clip("Source").setImage(src);
                    inst.clip("Output").setImage(out);
                    ASSERT_EQ(inst.render(0, bounds), kOfxStatOK);
                    const bool alpha = c == Components::RGBA;
                    auto key = std::make_pair(alpha, std::make_pair(bounds.x1, bounds.y1));
                    if (!expected.count(key))
                        expected[key] = engine(patternArgb(bounds, alpha), 40, 30, ui);
                    expectWindow(*out, bounds, expected[key]);
                    // The guard check must pass, and every image the plug-in fetched must have
                    // been released.
                    EXPECT_TRUE(out->guardsIntact());
                    EXPECT_EQ(host->outstandingImages(), 0);
                }
}

TEST_F(VelmoraOfx, SourceAndOutputMayDifferInDepthAndComponents)
{
    start(kBundle);
    Instance &inst = instance();
    const OfxRectI b{0, 0, 32, 24};
    // One reference per source alpha; the output's depth, components and layout must not change
    // what the engine is given.
    const auto expectedRgb = engine(patternArgb(b, false), 32, 24, settingsOf(inst));
    const auto expectedRgba = engine(patternArgb(b, true), 32, 24, settingsOf(inst));
    struct Case {
        Depth sd;
        Components sc;
        Depth od;
        Components oc;
    };
    for (const Case k : {Case{Depth::Byte, Components::RGB, Depth::Float, Components::RGBA},
                         Case{Depth::Float, Components::RGBA, Depth::Short, Components::RGB},
                         Case{Depth::Short, Components::RGB, Depth::Byte, Components::RGBA}}) {
        SCOPED_TRACE(std::string(depthText(k.sd)) + " to " + depthText(k.od));
        inst.clip("Source").setImage(patternImage(k.sd, k.sc, b, RowLayout::Padded));
        // The source uses padded rows and the output negative rows, so a mix-up of row strides or
        // formats between the two clips would show.
        auto out = blankImage(k.od, k.oc, b, RowLayout::Negative, 0);
        inst.clip("Output").setImage(out);
        ASSERT_EQ(inst.render(0, b), kOfxStatOK);
        const auto &want = k.sc == Components::RGBA ? expectedRgba : expectedRgb;
        expectWindow(*out, b, want);
        // For RGB into RGBA the checked alpha comes from a reference built with alpha 255, so this
        // loop asserts that the reference really is opaque.
        if (k.sc == Components::RGB && k.oc == Components::RGBA) {
            // An RGB source is sent opaque; the output alpha is what came back.
            for (size_t i = 0; i < want.size(); i += 4)
                ASSERT_EQ(want[i], 255) << "the engine keeps an opaque frame opaque";
        }
    }
}

TEST_F(VelmoraOfx, ASubWindowLeavesEveryPixelOutsideItUntouched)
{
    start(kBundle);
    Instance &inst = instance();
    // The bounds are 50×40 around a 28×25 window (31-3, 27-2). The engine is given only the
    // window's pixels, so the plug-in must send just the window, not the whole image.
    const OfxRectI bounds{-5, -5, 45, 35};
    const OfxRectI window{3, 2, 31, 27};
    inst.clip("Source").setImage(patternImage(Depth::Float, Components::RGBA, bounds, RowLayout::Padded));
    auto out = blankImage(Depth::Float, Components::RGBA, bounds, RowLayout::Padded, 0.25);
    inst.clip("Output").setImage(out);
    ASSERT_EQ(inst.render(0, window), kOfxStatOK);
    expectWindow(*out, window, engine(patternArgb(window, true), 28, 25, settingsOf(inst)));
    for (int y = bounds.y1; y < bounds.y2; ++y)
        for (int x = bounds.x1; x < bounds.x2; ++x)
            if (x < window.x1 || x >= window.x2 || y < window.y1 || y >= window.y2) {
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(out->get(x, y, c), 0.25f) << x << "," << y;
            }
    EXPECT_TRUE(out->guardsIntact());
}

TEST_F(VelmoraOfx, AWindowBeyondTheImagesIsClippedToThem)
{
    start(kBundle);
    Instance &inst = instance();
    // The render window is clipped to the source {0,0,40,30} and the output {10,5,60,50}. Their
    // intersection is {10,5,40,30}, which is 30×25 pixels.
    const OfxRectI srcBounds{0, 0, 40, 30};
    const OfxRectI outBounds{10, 5, 60, 50};
    inst.clip("Source").setImage(patternImage(Depth::Byte, Components::RGBA, srcBounds, RowLayout::Negative));
    auto out = blankImage(Depth::Byte, Components::RGBA, outBounds, RowLayout::Padded, 7);
    inst.clip("Output").setImage(out);
    ASSERT_EQ(inst.render(0, OfxRectI{-100, -100, 200, 200}), kOfxStatOK);
    const OfxRectI common{10, 5, 40, 30};
    expectWindow(*out, common, engine(patternArgb(common, true), 30, 25, settingsOf(inst)));
    // (45,40) lies inside the output but outside the source, so it must keep its 7.
    EXPECT_EQ(out->get(45, 40, 0), 7) << "outside the source nothing is written";
    EXPECT_TRUE(out->guardsIntact());

    // Inverted and empty windows write nothing and read nothing.
    auto untouched = blankImage(Depth::Short, Components::RGB, srcBounds, RowLayout::Packed, 99);
    inst.clip("Output").setImage(untouched);
    EXPECT_EQ(inst.render(0, OfxRectI{20, 20, 10, 10}), kOfxStatOK);
    EXPECT_EQ(inst.render(0, OfxRectI{5, 7, 25, 7}), kOfxStatOK);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(untouched->get(x, y, 0), 99);
    EXPECT_TRUE(untouched->guardsIntact());
}

TEST_F(VelmoraOfx, FloatsOutsideZeroToOneConvertWithoutSurprises)
{
    start(kBundle);
    Instance &inst = instance();
    const OfxRectI b{0, 0, 24, 16};
    auto src = patternImage(Depth::Float, Components::RGBA, b, RowLayout::Packed);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Out-of-range floats and the byte each one must be sent as. NaN and values below 0 become 0,
    // values above 1 become 255, and 0.5 → 127.5 becomes 128.
    const float odd[] = {nan, inf, -inf, 1.5f, -0.2f, 1e30f, -1e30f, 0.5f, 1.0f};
    const std::uint8_t sent[] = {0, 255, 0, 255, 0, 255, 0, 128, 255};
    std::vector<unsigned char> argb = patternArgb(b, true);
    for (int i = 0; i < 9; ++i)
        for (int c = 0; c < 4; ++c) {
            // Value i goes to column 2i. Component c goes to row y = 15-c, which is top row r = c
            // in the A,R,G,B rows, so each component of each odd value lands in its own pixel.
            const int x = i * 2, y = 15 - c; // top rows: r = c
            src->set(x, y, c, odd[i]);
            // The reference is patched with the byte each odd value must become, so the engine's
            // answer already reflects the conversion.
            argb[(static_cast<size_t>(15 - y) * 24 + x) * 4 + (c == 3 ? 0 : c + 1)] = sent[i];
        }
    inst.clip("Source").setImage(src);
    auto out = blankImage(Depth::Float, Components::RGBA, b, RowLayout::Packed, 0);
    inst.clip("Output").setImage(out);
    ASSERT_EQ(inst.render(0, b), kOfxStatOK);
    expectWindow(*out, b, engine(argb, 24, 16, settingsOf(inst)));
}

TEST_F(VelmoraOfx, SeveralThreadsRenderAtOnce)
{
    start(kBundle);
    const OfxRectI b{0, 0, 36, 28};
    constexpr int kThreads = 4;
    std::vector<Instance *> insts;
    std::vector<std::shared_ptr<ImageBuffer>> outs;
    // Four instances share one child. Each gets P_9 = 0, 11, 22 or 33 and its own output buffer,
    // so no two renders write the same memory.
    for (int t = 0; t < kThreads; ++t) {
        Instance &inst = instance();
        // Each instance its own seed, so each frame is different.
        inst.param("P_9").setValue({double(t * 11)});
        inst.clip("Source").setImage(patternImage(Depth::Byte, Components::RGBA, b, RowLayout::Packed));
        outs.push_back(blankImage(Depth::Short, Components::RGBA, b, RowLayout::Padded, 0));
        inst.clip("Output").setImage(outs.back());
        insts.push_back(&inst);
    }
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread renders three frames of its own instance, and all 12 renders must
            // succeed.
            for (int frame = 0; frame < 3; ++frame)
                if (insts[t]->render(frame, b) == kOfxStatOK)
                    ++ok;
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(ok.load(), kThreads * 3);
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        // The frame number is not passed to engine(), so every frame of an instance must come out
        // the same, matching that instance's own settings.
        expectWindow(*outs[t], b, engine(patternArgb(b, true), 36, 28, settingsOf(*insts[t])));
    }
}

// ---- Unusable images fail the render ------------------------------------------------------

TEST_F(VelmoraOfx, UnusableImagesFailTheRenderAndAreReleased)
{
    start(kBundle);
    Instance &inst = instance();
    const OfxRectI b{0, 0, 20, 12};
    struct Case {
        const char *what;
        std::function<void(PropertySet &)> hook;
    };
    // Each hook edits the properties the host hands out for that clip's image. Row bytes of 79 are
    // one below 20 pixels × 4 bytes, -8 has a magnitude below the row, and setting x2 to -5 puts
    // it left of x1 = 0.
    const std::vector<Case> cases{
        {"no data property", [](PropertySet &p) { p.remove(kOfxImagePropData); }},
        {"null data", [](PropertySet &p) { p.setPointer(kOfxImagePropData, 0, nullptr); }},
        {"no row bytes", [](PropertySet &p) { p.remove(kOfxImagePropRowBytes); }},
        {"row bytes too small", [](PropertySet &p) { p.setInt(kOfxImagePropRowBytes, 0, 20 * 4 - 1); }},
        {"negative row bytes too small", [](PropertySet &p) { p.setInt(kOfxImagePropRowBytes, 0, -8); }},
        {"no bounds", [](PropertySet &p) { p.remove(kOfxImagePropBounds); }},
        {"inverted bounds", [](PropertySet &p) { p.setInt(kOfxImagePropBounds, 2, -5); }},
        {"half floats", [](PropertySet &p) { p.setString(kOfxImageEffectPropPixelDepth, 0, kOfxBitDepthHalf); }},
        {"alpha only", [](PropertySet &p) { p.setString(kOfxImageEffectPropComponents, 0, kOfxImageComponentAlpha); }},
        {"no depth", [](PropertySet &p) { p.remove(kOfxImageEffectPropPixelDepth); }},
    };
    for (const char *clip : {"Source", "Output"})
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(clip) + ": " + k.what);
            // Images and hooks are reset on every pass, so only one clip is broken in each of the
            // 20 renders.
            inst.clip("Source").setImage(patternImage(Depth::Byte, Components::RGBA, b, RowLayout::Packed));
            auto out = blankImage(Depth::Byte, Components::RGBA, b, RowLayout::Packed, 3);
            inst.clip("Output").setImage(out);
            inst.clip("Source").imagePropsHook = nullptr;
            inst.clip("Output").imagePropsHook = nullptr;
            inst.clip(clip).imagePropsHook = k.hook;
            // Each broken image must fail the render, leave the sentinel 3 in place and release
            // every fetched image.
            EXPECT_EQ(inst.render(0, b), kOfxStatFailed);
            EXPECT_EQ(host->outstandingImages(), 0);
            EXPECT_EQ(out->get(5, 5, 0), 3);
            EXPECT_TRUE(out->guardsIntact());
        }
    inst.clip("Source").imagePropsHook = nullptr;
    inst.clip("Output").imagePropsHook = nullptr;
    for (const char *clip : {"Source", "Output"}) {
        // Here the image fetch itself fails, once for each clip.
        inst.clip(clip).failFetch = true;
        EXPECT_EQ(inst.render(0, b), kOfxStatFailed) << clip;
        EXPECT_EQ(host->outstandingImages(), 0);
        inst.clip(clip).failFetch = false;
    }
    EXPECT_EQ(inst.render(0, b), kOfxStatOK) << "the plug-in goes on once the images are good";
}

TEST_F(VelmoraOfx, AFrameWithoutAParameterValueTellsTheUserWhyOnce)
{
    start(kBundle);
    Instance &inst = instance();
    const OfxRectI b{0, 0, 8, 6};
    inst.clip("Source").setImage(patternImage(Depth::Byte, Components::RGBA, b, RowLayout::Packed));
    inst.clip("Output").setImage(blankImage(Depth::Byte, Components::RGBA, b, RowLayout::Packed, 0));
    // The first value item. Its label is part of the text the user must see.
    const std::string name = "P_" + std::to_string(Selvo::kValueItems[0]);
    Param &param = inst.param(name);
    const std::string label = param.props().getString(kOfxPropLabel);
    const std::string text = "Velmora Video did not paint this frame: the host gave no value for the parameter \"" +
                             label + "\"";

    // With failReads set, reading this parameter fails, so the frame cannot be painted.
    param.failReads = true;
    EXPECT_EQ(inst.render(0, b), kOfxStatFailed);
    std::vector<MessageRecord> posted = host->messages();
    // Exactly one error message, posted for this instance's handle with the full text.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].handle, static_cast<void *>(inst.handle()));
    EXPECT_EQ(posted[0].type, kOfxMessageError);
    EXPECT_EQ(posted[0].text, text);
    std::string logs;
    // Every file in the log directory is read, because the reason may be in any of them.
    for (const std::string &f : filesIn(box.stateDir + "/SELVO/Logs"))
        logs += readFile(box.stateDir + "/SELVO/Logs/" + f);
    EXPECT_NE(logs.find("the host gave no value for the parameter \"" + label + "\""), std::string::npos)
        << "the link log keeps the reason too";

    // Each failed frame sets its reason to stay on the instance, so a host
    // can tell it is that frame's own, also when it is not posted again.
    std::optional<PersistentMessage> standing = host->persistentMessage(inst.handle());
    ASSERT_TRUE(standing);
    EXPECT_EQ(standing->message.type, kOfxMessageError);
    EXPECT_EQ(standing->message.text, text);
    // The host's counter of persistent messages set, used to prove that the next failed frame sets
    // its reason again.
    const std::uint64_t setBefore = host->persistentMessagesSet();

    // A second failed frame must not post again but must still set its standing reason, with a
    // higher serial.
    EXPECT_EQ(inst.render(1, b), kOfxStatFailed);
    EXPECT_EQ(host->messages().size(), 1u) << "the same reason is not shown again for every frame";
    standing = host->persistentMessage(inst.handle());
    ASSERT_TRUE(standing);
    EXPECT_GT(standing->serial, setBefore) << "the second failed frame set its reason too";
    EXPECT_EQ(standing->message.text, text);

    // A painted frame clears the standing reason, and the next failure counts as new, so it is
    // posted again (two messages in all).
    param.failReads = false;
    EXPECT_EQ(inst.render(2, b), kOfxStatOK);
    EXPECT_FALSE(host->persistentMessage(inst.handle())) << "a painted frame clears the reason";
    param.failReads = true;
    EXPECT_EQ(inst.render(3, b), kOfxStatFailed);
    EXPECT_EQ(host->messages().size(), 2u) << "after a painted frame the reason is shown again";
    EXPECT_TRUE(host->persistentMessage(inst.handle()));
    EXPECT_EQ(host->outstandingImages(), 0);
}

// A host whose message suite has no version 2 keeps no standing errors: the
// plug-in fails its frames as on any host, posting one reason once, and
// paints again when it can.
TEST_F(VelmoraOfx, AHostWithoutStandingMessagesHearsAReasonOnce)
{
    lib = std::make_unique<Library>(kBundle);
    host = std::make_unique<Host>();
    // Version 2 of the message suite is not offered, so no persistent message may ever be set,
    // while posting still happens once.
    host->offersMessageSuiteV2 = false;
    plugin = std::make_unique<Plugin>(*host, lib->plugin(0));
    ASSERT_EQ(plugin->load(), kOfxStatOK);
    ASSERT_EQ(plugin->describe(), kOfxStatOK);
    ASSERT_EQ(plugin->describeInContext(kFilter), kOfxStatOK);
    Instance &inst = instance();
    const OfxRectI b{0, 0, 8, 6};
    inst.clip("Source").setImage(patternImage(Depth::Byte, Components::RGBA, b, RowLayout::Packed));
    inst.clip("Output").setImage(blankImage(Depth::Byte, Components::RGBA, b, RowLayout::Packed, 0));
    Param &param = inst.param("P_" + std::to_string(Selvo::kValueItems[0]));

    // Two failed frames give one posted message; once reads succeed again, the next frame paints.
    param.failReads = true;
    EXPECT_EQ(inst.render(0, b), kOfxStatFailed);
    EXPECT_EQ(inst.render(1, b), kOfxStatFailed);
    EXPECT_EQ(host->messages().size(), 1u);
    EXPECT_EQ(host->persistentMessagesSet(), 0u);
    param.failReads = false;
    EXPECT_EQ(inst.render(2, b), kOfxStatOK);
}

TEST_F(VelmoraOfx, AFrameTooBigForTheLinkIsRefusedBeforeAnythingIsRead)
{
    start(kBundle);
    Instance &inst = instance();
    const OfxRectI b{0, 0, 16, 16};
    // Images that claim 8000 x 8000 pixels (256 MB as A,R,G,B): more than a
    // mailbox carries.
    auto huge = [](PropertySet &p) {
        p.setInt(kOfxImagePropBounds, 2, 8000);
        p.setInt(kOfxImagePropBounds, 3, 8000);
        p.setInt(kOfxImagePropRowBytes, 0, 8000 * 4);
    };
    inst.clip("Source").setImage(patternImage(Depth::Byte, Components::RGBA, b, RowLayout::Packed));
    inst.clip("Output").setImage(blankImage(Depth::Byte, Components::RGBA, b, RowLayout::Packed, 0));
    inst.clip("Source").imagePropsHook = huge;
    inst.clip("Output").imagePropsHook = huge;
    // The refusal gives the unknown-error status, unlike the failed status of unusable images, and
    // every image is still released.
    EXPECT_EQ(inst.render(0, OfxRectI{0, 0, 8000, 8000}), kOfxStatErrUnknown);
    EXPECT_EQ(host->outstandingImages(), 0);
    inst.clip("Source").imagePropsHook = nullptr;
    inst.clip("Output").imagePropsHook = nullptr;
    EXPECT_EQ(inst.render(0, b), kOfxStatOK) << "the link is still up";
}

// ---- A filter application that dies -------------------------------------------------------

TEST_F(VelmoraOfx, AKilledFilterApplicationFailsRendersAndChangesAtOnce)
{
    start(kBundle);
    Instance &inst = instance();
    const OfxRectI b{0, 0, 20, 12};
    inst.clip("Source").setImage(patternImage(Depth::Byte, Components::RGBA, b, RowLayout::Packed));
    auto out = blankImage(Depth::Byte, Components::RGBA, b, RowLayout::Packed, 3);
    inst.clip("Output").setImage(out);
    ASSERT_EQ(inst.render(0, b), kOfxStatOK);

    const std::vector<pid_t> kids = childProcesses();
    ASSERT_EQ(kids.size(), 1u);
    // The child dies between renders. The output is refilled with 3 so that any write by the
    // failed render would show.
    ASSERT_EQ(kill(kids[0], SIGKILL), 0);
    out->fillConstant(3);
    EXPECT_EQ(inst.render(1, b), kOfxStatFailed);
    EXPECT_EQ(out->get(0, 0, 0), 3);
    EXPECT_EQ(inst.render(2, b), kOfxStatFailed) << "and every later render too";
    // A parameter edit and the about button must fail too, since both need the dead child.
    EXPECT_EQ(inst.userEdit("P_23", {40}), kOfxStatFailed);
    EXPECT_EQ(inst.pressButton("about"), kOfxStatFailed);
    EXPECT_EQ(plugin->load(), kOfxStatOK) << "the start is not repeated within the library's lifetime";
    EXPECT_TRUE(childProcesses().empty()) << "the dead child is collected";
}

TEST_F(VelmoraOfx, AFilterApplicationKilledDuringARenderFailsThatRenderWithTheReason)
{
    start(kBundle);
    Instance &inst = instance();
    // A frame large enough that painting takes a while.
    const OfxRectI b{0, 0, 1600, 1200};
    inst.clip("Source").setImage(patternImage(Depth::Byte, Components::RGBA, b, RowLayout::Packed));
    inst.clip("Output").setImage(blankImage(Depth::Byte, Components::RGBA, b, RowLayout::Packed, 0));
    const std::vector<pid_t> kids = childProcesses();
    ASSERT_EQ(kids.size(), 1u);
    // Starts at -1, which is none of the statuses compared below, until the render thread stores
    // its result.
    std::atomic<OfxStatus> status{-1};
    std::thread renderer([&] { status = inst.render(0, b); });
    // Kill it once the request has reached it and painting has begun.
    const std::string stat = "/proc/" + std::to_string(kids[0]) + "/stat";
    // Reads the child's user CPU time from /proc/<pid>/stat. Parsing starts after the last ')' so
    // a command name with spaces or parentheses is skipped. The format skips state, five signed
    // fields and five unsigned fields, which leaves utime, the 14th field.
    auto cpuTicks = [&] {
        const std::string s = readFile(stat);
        const auto close = s.rfind(')');
        unsigned long utime = 0;
        if (close != std::string::npos)
            std::sscanf(s.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu", &utime);
        return utime;
    };
    const unsigned long before = cpuTicks();
    // More than 10 extra ticks of CPU since the render began means the child is painting. The kill
    // below happens even if the wait gives up.
    EXPECT_TRUE(eventually([&] { return cpuTicks() > before + 10; }));
    kill(kids[0], SIGKILL);
    renderer.join();
    EXPECT_EQ(status.load(), kOfxStatFailed);
    // The user learns how it ended.
    const std::vector<MessageRecord> posted = host->messages();
    ASSERT_EQ(posted.size(), 1u);
    // The reason names the signal that ended the child.
    EXPECT_EQ(posted[0].text, "Velmora Video did not paint this frame: its filter application VelmoraVideoMain "
                              "ended while painting the frame (killed by signal 9 (SIGKILL))");
}

// ---- Parameter round trips with the real application ---------------------------------------

TEST_F(VelmoraOfx, ChoosingAPresetFillsTheSlidersAndRendersWithThem)
{
    start(kBundle);
    Instance &inst = instance();
    const std::vector<Selvo::Preset> &presets = Selvo::builtinPresets();
    // A preset with deformation, so that its companions come on.
    size_t k = 0;
    // Finds the first built-in preset whose deformation amount is not 0.
    while (k < presets.size() && presets[k].values[Selvo::Velmora_paramsUI::DeformationAmount] == 0)
        ++k;
    ASSERT_LT(k, presets.size()) << "a built-in preset with deformation";

    // The host's choice index is the preset index plus 1, because option 0 is not a preset.
    EXPECT_EQ(inst.userEdit("P_27", {double(k + 1)}), kOfxStatOK);
    // The preset's values must reach the sliders, the choice must stay on that preset and both
    // companions must be enabled. The first edit record is "begin:callback".
    EXPECT_EQ(settingsOf(inst), presets[k].values);
    EXPECT_EQ(inst.param("P_27").value()[0], double(k + 1)) << "the choice stays on the preset";
    EXPECT_EQ(inst.param("P_24").props().getInt(kOfxParamPropEnabled), 1);
    EXPECT_EQ(inst.param("P_25").props().getInt(kOfxParamPropEnabled), 1);
    EXPECT_EQ(inst.editLog.front(), "begin:callback");

    const OfxRectI b{0, 0, 40, 30};
    inst.clip("Source").setImage(patternImage(Depth::Byte, Components::RGB, b, RowLayout::Padded));
    auto out = blankImage(Depth::Byte, Components::RGB, b, RowLayout::Padded, 0);
    inst.clip("Output").setImage(out);
    ASSERT_EQ(inst.render(0, b), kOfxStatOK);
    // The render must use the preset's values: the reference is computed from them, not from the
    // sliders.
    expectWindow(*out, b, engine(patternArgb(b, false), 40, 30, presets[k].values));

    // Choosing the same preset again writes every value again ("force").
    std::vector<int> writesBefore;
    // Per-parameter counts of plug-in writes before the same preset is chosen again; afterwards
    // every count must be higher.
    for (int id : Selvo::kValueItems)
        writesBefore.push_back(inst.param("P_" + std::to_string(id)).pluginWrites());
    EXPECT_EQ(inst.userEdit("P_27", {double(k + 1)}), kOfxStatOK);
    for (size_t i = 0; i < writesBefore.size(); ++i)
        EXPECT_GT(inst.param("P_" + std::to_string(Selvo::kValueItems[i])).pluginWrites(), writesBefore[i]);

    // Moving a slider away from the preset turns the choice to "Custom".
    EXPECT_EQ(inst.userEdit("P_3", {presets[k].values[Selvo::Velmora_paramsUI::GradientLevel] + 7.0}), kOfxStatOK);
    EXPECT_EQ(inst.param("P_27").value()[0], 0.0);

    // A preset without deformation turns the companions off again.
    size_t flat = 0;
    // Finds the first preset with no deformation, which must turn both companions off.
    while (flat < presets.size() && presets[flat].values[Selvo::Velmora_paramsUI::DeformationAmount] != 0)
        ++flat;
    ASSERT_LT(flat, presets.size());
    EXPECT_EQ(inst.userEdit("P_27", {double(flat + 1)}), kOfxStatOK);
    EXPECT_EQ(inst.param("P_24").props().getInt(kOfxParamPropEnabled), 0);
    EXPECT_EQ(inst.param("P_25").props().getInt(kOfxParamPropEnabled), 0);
}

// The host tells the plug-in of each value it writes back, as real hosts
// do; those notices must not start round trips of their own, which would
// see the preset half written and answer "Custom" for it.
TEST_F(VelmoraOfx, PickingAPresetIsOneRoundTripWrittenInOneEditBlock)
{
    // Set only while start runs and removed right after, so later code in this process does not
    // inherit it.
    setenv("SELVO_RPC_LOG", "1", 1); // the plug-in's debug lines show what it sends
    start(kBundle);
    unsetenv("SELVO_RPC_LOG");
    Instance &inst = instance();
    const std::vector<Selvo::Preset> &presets = Selvo::builtinPresets();
    const auto preset = std::find_if(presets.begin(), presets.end(),
                                     [](const Selvo::Preset &p) { return p.name == "SELVO Heavy Strokes"; });
    ASSERT_NE(preset, presets.end());
    // Premise: the current settings differ from the preset, so the pick really writes values.
    ASSERT_NE(settingsOf(inst), preset->values) << "the pick must change the sliders";
    const double choice = double(preset - presets.begin() + 1); // the host counts "Custom" as 0

    // Host records and the write log are cleared so the counts below cover only this edit.
    host->clearRecords();
    writes->clear();
    const int requestsBefore = box.requestsSent("sync", kParamChangedRequest);
    ASSERT_EQ(inst.userEdit("P_27", {choice}), kOfxStatOK);

    // Exactly one parameter-change request reaches the child for the whole pick.
    EXPECT_EQ(box.requestsSent("sync", kParamChangedRequest) - requestsBefore, 1);
    // The edit log must show one block opened from the callback and closed, with the depth back at
    // 0.
    EXPECT_EQ(inst.editLog, (std::vector<std::string>{"begin:callback", "end"}));
    EXPECT_EQ(inst.editDepth, 0);
    const std::vector<ParamWrite> written = writes->writes();
    // Every write must happen inside that one block (depth 1), and there must be at least as many
    // writes as value items.
    EXPECT_GE(written.size(), size_t(Selvo::kValueItemCount)) << "every value of the preset is forced";
    for (const ParamWrite &w : written)
        EXPECT_EQ(w.editDepth, 1) << w.name << " not written in the one edit block";
    size_t notices = 0;
    for (const ActionRecord &a : host->actions())
        if (a.action == kOfxActionInstanceChanged && a.reason == kOfxChangePluginEdited)
            ++notices;
    // One plug-in-edited notice per write shows that the host reported each write; since only one
    // request went out, none of the notices started a round trip.
    EXPECT_EQ(notices, written.size()) << "the host told the plug-in of each of its writes";
    // The choice may never be written with any other value, such as 0 while the preset is half
    // written.
    for (const std::vector<double> &v : writes->valuesOf("P_27"))
        EXPECT_EQ(v, std::vector<double>{choice}) << "the preset choice passed through another value";

    EXPECT_EQ(inst.param("P_27").value()[0], choice);
    EXPECT_EQ(settingsOf(inst), preset->values);
    // The companions are enabled exactly when the chosen preset has a deformation amount.
    const int deformed = preset->values[Selvo::Velmora_paramsUI::DeformationAmount] != 0 ? 1 : 0;
    EXPECT_EQ(inst.param("P_24").props().getInt(kOfxParamPropEnabled), deformed);
    EXPECT_EQ(inst.param("P_25").props().getInt(kOfxParamPropEnabled), deformed);

    const OfxRectI b{0, 0, 48, 36};
    inst.clip("Source").setImage(patternImage(Depth::Byte, Components::RGBA, b, RowLayout::Packed));
    auto out = blankImage(Depth::Byte, Components::RGBA, b, RowLayout::Packed, 0);
    inst.clip("Output").setImage(out);
    ASSERT_EQ(inst.render(0, b), kOfxStatOK);
    expectWindow(*out, b, engine(patternArgb(b, true), 48, 36, preset->values));
}

TEST_F(VelmoraOfx, TheDeformationAmountSwitchesItsCompanions)
{
    start(kBundle);
    Instance &inst = instance();
    // The same edits under deferred and synchronous notice of plug-in writes. In both, 35 turns
    // the companions on, 0 turns them off, the user's value is kept and every edit bracket closes.
    for (const auto notification : {PluginEditNotification::Deferred, PluginEditNotification::Synchronous}) {
        host->editNotification = notification;
        EXPECT_EQ(inst.userEdit("P_23", {35}), kOfxStatOK);
        EXPECT_EQ(inst.param("P_24").props().getInt(kOfxParamPropEnabled), 1);
        EXPECT_EQ(inst.param("P_25").props().getInt(kOfxParamPropEnabled), 1);
        EXPECT_EQ(inst.param("P_23").value()[0], 35.0) << "the user's value stays";
        EXPECT_EQ(inst.userEdit("P_23", {0}), kOfxStatOK);
        EXPECT_EQ(inst.param("P_24").props().getInt(kOfxParamPropEnabled), 0);
        EXPECT_EQ(inst.param("P_25").props().getInt(kOfxParamPropEnabled), 0);
        EXPECT_EQ(inst.editDepth, 0) << "every edit bracket is closed";
    }
    // Pressing "about" is answered once the dialog is done (no display here).
    EXPECT_EQ(inst.pressButton("about"), kOfxStatOK);
}

} // namespace

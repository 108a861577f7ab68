// The harness driving a real OpenFX binary (the test effect) through the
// two entry points and every action and suite the plug-ins need.
#include "ElfSymbols.h"
#include "OfxHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace Selvo::OFX::Harness;

namespace {

// The only context the test effect is described and instantiated in throughout these tests.
const char *kFilter = kOfxImageEffectContextFilter;

// Each test gets a fresh library and host from SetUp; start() then loads and describes the
// plug-in, and instance() creates instances that the plugin object owns.
class OfxHarnessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The record of rejected property calls lives outside the host, so it is emptied here to
        // keep another test's rejections out of the rejectedPropertyCalls() checks.
        clearRejectedPropertyCalls();
        lib = std::make_unique<Library>(TEST_OFX_BUNDLE);
        host = std::make_unique<Host>();
    }
    void TearDown() override
    {
        // The plugin is built from the host and from a record inside the library, so it is
        // released first and the library last.
        plugin.reset();
        host.reset();
        lib.reset();
    }
    void start()
    {
        // Built in start() rather than SetUp so a test can configure the host (withheld suites,
        // notification mode, answers) before the plug-in is loaded.
        plugin = std::make_unique<Plugin>(*host, lib->plugin(0));
        // Load, describe and describe-in-context run in this order; the context descriptor starts
        // from what describe set.
        ASSERT_EQ(plugin->load(), kOfxStatOK);
        ASSERT_EQ(plugin->describe(), kOfxStatOK);
        ASSERT_EQ(plugin->describeInContext(kFilter), kOfxStatOK);
    }
    Instance &instance()
    {
        // Starts at failed so the check below cannot pass when createInstance leaves the status
        // unset.
        OfxStatus st = kOfxStatFailed;
        // The returned reference stays owned by the plugin until destroyInstance.
        Instance &i = plugin->createInstance(kFilter, &st);
        EXPECT_EQ(st, kOfxStatOK);
        return i;
    }
    // Turns the host's action records into strings such as
    // "OfxActionInstanceChanged(OfxChangeUserEdited:mode)": the reason in brackets, followed by
    // the parameter name after a colon when there is one; withReason false gives bare action
    // names.
    std::vector<std::string> actionTrail(bool withReason = true)
    {
        std::vector<std::string> v;
        for (const auto &a : host->actions()) {
            std::string s = a.action;
            if (withReason && !a.reason.empty())
                s += "(" + a.reason + (a.name.empty() ? "" : ":" + a.name) + ")";
            v.push_back(s);
        }
        return v;
    }

    std::unique_ptr<Library> lib;
    std::unique_ptr<Host> host;
    std::unique_ptr<Plugin> plugin;
};

// ---- Binding ---------------------------------------------------------------------

TEST_F(OfxHarnessTest, FindsTheBinaryInItsBundleAndReadsTheRecord)
{
    // A trailing slash on the bundle path is tolerated, and the binary is
    // Contents/Linux-x86-64/<name>.ofx; a path not ending in .ofx.bundle is refused with an
    // exception.
    EXPECT_EQ(Library::binaryInBundle("/x/Foo.ofx.bundle/"), "/x/Foo.ofx.bundle/Contents/Linux-x86-64/Foo.ofx");
    EXPECT_THROW(Library::binaryInBundle("/x/Foo.bundle"), std::runtime_error);
    EXPECT_EQ(lib->path(), TEST_OFX_BINARY);
    // The test effect exports one plug-in, so index 0 is valid while index 1 and negative indices
    // give null below rather than throwing.
    EXPECT_EQ(lib->numberOfPlugins(), 1);
    OfxPlugin *rec = lib->plugin(0);
    ASSERT_NE(rec, nullptr);
    EXPECT_STREQ(rec->pluginApi, kOfxImageEffectPluginApi);
    EXPECT_EQ(rec->apiVersion, 1);
    EXPECT_STREQ(rec->pluginIdentifier, "net.velmora.test.invert");
    EXPECT_EQ(rec->pluginVersionMajor, 1u);
    EXPECT_EQ(rec->pluginVersionMinor, 2u);
    EXPECT_EQ(lib->plugin(1), nullptr);
    EXPECT_EQ(lib->plugin(-1), nullptr);
    // A binary that cannot be loaded makes the constructor throw.
    EXPECT_THROW(Library("/nonexistent/Missing.ofx"), std::runtime_error);
}

TEST_F(OfxHarnessTest, UnloadingRunsTheBinarysDestructorsAndRemovesIt)
{
    char path[] = "/tmp/ofx_unload_XXXXXX";
    // mkstemp creates a unique empty file; its descriptor is closed at once and only the path is
    // passed on, through the environment.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The test effect reads this variable and, from a destructor of its binary, writes a line to
    // the named file.
    setenv("TEST_OFX_UNLOAD_MARKER", path, 1);
    start();
    // The plugin object is released first so that nothing refers to the library when it is
    // unloaded.
    plugin.reset();
    EXPECT_TRUE(lib->unload());
    EXPECT_FALSE(lib->loaded());
    // Unset before any later test loads the binary, so only this unload writes to the marker.
    unsetenv("TEST_OFX_UNLOAD_MARKER");
    std::ifstream f(path);
    std::stringstream text;
    text << f.rdbuf();
    std::remove(path);
    // Exact equality means the destructor wrote once into a file that started empty.
    EXPECT_EQ(text.str(), "unloaded\n");
}

// ---- Describe ----------------------------------------------------------------------

TEST_F(OfxHarnessTest, DescribeFetchesSuitesAndRecordsTheEffect)
{
    start();
    std::set<std::string> fetched;
    // fetchedSuites pairs each suite name with the version asked for; every fetch must ask for
    // version 1, and the set then holds each name once however often it was fetched.
    for (const auto &f : host->fetchedSuites()) {
        EXPECT_EQ(f.second, 1);
        fetched.insert(f.first);
    }
    EXPECT_EQ(fetched, (std::set<std::string>{kOfxPropertySuite, kOfxImageEffectSuite, kOfxParameterSuite,
                                              kOfxMessageSuite, kOfxMemorySuite, kOfxMultiThreadSuite,
                                              kOfxInteractSuite}));
    PropertySet &d = plugin->descriptor().props();
    EXPECT_EQ(d.getString(kOfxPropLabel), "Test Invert");
    EXPECT_EQ(d.strings(kOfxImageEffectPropSupportedContexts), std::vector<std::string>{kFilter});
    EXPECT_EQ(d.strings(kOfxImageEffectPropSupportedPixelDepths),
              (std::vector<std::string>{kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthFloat}));
    EXPECT_EQ(d.getString(kOfxImageEffectPluginRenderThreadSafety), kOfxImageEffectRenderFullySafe);
    EXPECT_EQ(d.getInt(kOfxImageEffectPluginPropHostFrameThreading), 0);
    EXPECT_EQ(d.getInt(kOfxImageEffectPropSupportsTiles), 0);
    // gtest builds the message only when the check fails, so front() is called only on a non-empty
    // list.
    EXPECT_TRUE(rejectedPropertyCalls().empty()) << rejectedPropertyCalls().front();
}

TEST_F(OfxHarnessTest, DescribeInContextDefinesClipsAndParameters)
{
    start();
    Effect &ctx = *plugin->contextDescriptor(kFilter);
    EXPECT_EQ(ctx.props().getString(kOfxImageEffectPropContext), kFilter);
    // The context descriptor inherits describe's properties, which is why the label set in
    // describe shows here.
    EXPECT_EQ(ctx.props().getString(kOfxPropLabel), "Test Invert") << "the context descriptor starts from describe";
    ASSERT_EQ(ctx.clips().size(), 2u);
    for (const char *name : {"Source", "Output"})
        EXPECT_EQ(ctx.clip(name).props().strings(kOfxImageEffectPropSupportedComponents),
                  (std::vector<std::string>{kOfxImageComponentRGBA, kOfxImageComponentRGB}));
    std::vector<std::pair<std::string, ParamKind>> defined;
    for (const auto &p : ctx.params())
        defined.emplace_back(p->name(), p->kind());
    // Compared as an ordered list, so parameters must appear in the order describe-in-context
    // defined them, the group included.
    EXPECT_EQ(defined, (std::vector<std::pair<std::string, ParamKind>>{
                           {"amount", ParamKind::Double},
                           {"options", ParamKind::Group},
                           {"mode", ParamKind::Choice},
                           {"strength", ParamKind::Integer},
                           {"keepAlpha", ParamKind::Boolean},
                           {"tint", ParamKind::RGB},
                           {"reset", ParamKind::PushButton},
                           {"hello", ParamKind::PushButton}}));
    PropertySet &amount = ctx.param("amount").props();
    EXPECT_EQ(amount.getString(kOfxParamPropType), kOfxParamTypeDouble);
    EXPECT_EQ(amount.getString(kOfxPropLabel), "Amount");
    EXPECT_EQ(amount.getDouble(kOfxParamPropDefault), 1.0);
    EXPECT_EQ(amount.getDouble(kOfxParamPropMax), 1.0);
    EXPECT_EQ(amount.getInt(kOfxParamPropPluginMayWrite), 1);
    EXPECT_EQ(ctx.param("mode").props().strings(kOfxParamPropChoiceOption),
              (std::vector<std::string>{"Invert", "Copy"}));
    // mode sits inside the options group.
    EXPECT_EQ(ctx.param("mode").props().getString(kOfxParamPropParent), "options");
    EXPECT_EQ(ctx.param("tint").props().doubles(kOfxParamPropDefault), (std::vector<double>{1.0, 0.5, 0.0}));
    EXPECT_EQ(ctx.param("reset").props().getString(kOfxPropIcon, 0), "reset.svg");
    EXPECT_TRUE(rejectedPropertyCalls().empty());
}

TEST_F(OfxHarnessTest, AWithheldSuiteIsAMissingHostFeature)
{
    // Set before the plugin exists, so the host refuses the parameter suite from the first fetch;
    // the test effect then answers kOfxStatErrMissingHostFeature from both load and describe.
    host->withheldSuites = {kOfxParameterSuite};
    plugin = std::make_unique<Plugin>(*host, lib->plugin(0));
    EXPECT_EQ(plugin->load(), kOfxStatErrMissingHostFeature);
    EXPECT_EQ(plugin->describe(), kOfxStatErrMissingHostFeature);
}

TEST_F(OfxHarnessTest, InstancesStartFromTheDefaults)
{
    start();
    Instance &inst = instance();
    EXPECT_EQ(inst.props().getString(kOfxImageEffectPropContext), kFilter);
    // Values come back as vectors of doubles for every kind, one element per dimension: a choice
    // gives its index, a boolean 0 or 1, an RGB three components.
    EXPECT_EQ(inst.param("amount").value(), std::vector<double>{1.0});
    EXPECT_EQ(inst.param("mode").value(), std::vector<double>{0});
    EXPECT_EQ(inst.param("strength").value(), std::vector<double>{3});
    EXPECT_EQ(inst.param("keepAlpha").value(), std::vector<double>{1});
    EXPECT_EQ(inst.param("tint").value(), (std::vector<double>{1.0, 0.5, 0.0}));
    EXPECT_EQ(inst.param("mode").props().strings(kOfxParamPropChoiceOption).size(), 2u);
    EXPECT_EQ(plugin->destroyInstance(inst), kOfxStatOK);
    // Destroying the only instance leaves the plugin with none.
    EXPECT_TRUE(plugin->instances().empty());
}

TEST_F(OfxHarnessTest, OtherActionsGetTheDefaultReply)
{
    start();
    Instance &inst = instance();
    // Null in and out arguments are enough for an action the test effect leaves to the host; it
    // answers with the default reply.
    EXPECT_EQ(plugin->action(kOfxImageEffectActionGetRegionOfDefinition, inst.handle(), nullptr, nullptr),
              kOfxStatReplyDefault);
    EXPECT_EQ(plugin->unload(), kOfxStatOK);
}

// ---- Render ------------------------------------------------------------------------

double sourceValue(Depth d, int x, int y, int c)
{
    // A fixed byte pattern from 0 to 255, e.g. x=0, y=0, c=0 gives (1240 + 680) % 256 = 128; the
    // +40 keeps the sum positive at the negative coordinates used here, where % would otherwise
    // give a negative value.
    const int b = ((x + 40) * 31 + (y + 40) * 17 + c * 50) % 256;
    // Scaled to the depth's range: a short repeats the byte (b * 257, so 255 becomes 65535), a
    // float divides it by 255.
    return d == Depth::Byte ? b : d == Depth::Short ? b * 257.0 : b / 255.0;
}

// The value the test effect should write: each colour channel is normalised by the source depth's
// maximum and mixed with its inverse by amount, so 1 inverts and 0 copies; e.g. byte 128 with
// amount 1 gives 1 - 128/255 = 127/255, written as byte 127.
double expectedOut(const ImageBuffer &src, const ImageBuffer &dst, int x, int y, int c, double amount)
{
    const double maxIn = depthMax(src.desc().depth);
    double n;
    if (c < 3) {
        const double v = src.get(x, y, c) / maxIn;
        n = v * (1.0 - amount) + (1.0 - v) * amount;
    } else {
        // Alpha is carried over from an RGBA source, or made opaque (1.0) when the source is RGB.
        n = src.desc().components == Components::RGBA ? src.get(x, y, 3) / maxIn : 1.0;
    }
    switch (dst.desc().depth) {
    case Depth::Byte:
        return std::lround(n * 255.0);
    case Depth::Short:
        return std::lround(n * 65535.0);
    case Depth::Float:
        // Rounded to float so the comparison matches what a float output can hold.
        return float(n);
    }
    return 0;
}

// Compares every component of every pixel inside the window, stopping at the first mismatch, then
// requires both buffers' guards intact; pixels outside the window are left to the caller.
void expectRendered(const ImageBuffer &src, const ImageBuffer &dst, const OfxRectI &win, double amount)
{
    const int nc = componentCount(dst.desc().components);
    for (int y = win.y1; y < win.y2; ++y) {
        for (int x = win.x1; x < win.x2; ++x) {
            for (int c = 0; c < nc; ++c) {
                ASSERT_NEAR(dst.get(x, y, c), expectedOut(src, dst, x, y, c, amount), 1e-6)
                    << "pixel " << x << "," << y << " component " << c;
            }
        }
    }
    EXPECT_TRUE(dst.guardsIntact());
    EXPECT_TRUE(src.guardsIntact());
}

// A source and an output description for one parameterised render.
struct RenderCase {
    ImageDesc src, dst;
};

class OfxRenderTable : public OfxHarnessTest, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(OfxRenderTable, EveryDepthLayoutAndOrigin)
{
    start();
    Instance &inst = instance();
    const RenderCase c = GetParam();
    auto src = makeImage(c.src);
    auto dst = makeImage(c.dst);
    src->fill([&](int x, int y, int k) { return sourceValue(c.src.depth, x, y, k); });
    inst.clip("Source").setImage(src);
    inst.clip("Output").setImage(dst);
    EXPECT_EQ(inst.clip("Output").props().getString(kOfxImageEffectPropPixelDepth), depthName(c.dst.depth));
    // The render window is the whole source; the time does not matter since amount has no keys
    // here.
    ASSERT_EQ(inst.render(3.0, c.src.bounds), kOfxStatOK);
    expectRendered(*src, *dst, c.src.bounds, 1.0);
    // Every image and block of memory fetched during the render must be released by the time it
    // returns.
    EXPECT_EQ(host->outstandingImages(), 0);
    EXPECT_EQ(host->outstandingMemory(), 0);
}

// Builds 3 depths × 2 component layouts × 3 row layouts × 2 origins = 36 cases where source and
// output share depth and components, plus the 3 mixed cases below, 39 in all.
std::vector<RenderCase> renderCases()
{
    std::vector<RenderCase> v;
    const RowLayout layouts[] = {RowLayout::Packed, RowLayout::Padded, RowLayout::Negative};
    // One region starting at zero and one lying wholly at negative coordinates.
    const OfxRectI origins[] = {OfxRectI{0, 0, 7, 5}, OfxRectI{-10, -10, -3, -5}};
    for (Depth d : {Depth::Byte, Depth::Short, Depth::Float})
        for (Components k : {Components::RGBA, Components::RGB})
            for (int l = 0; l < 3; ++l)
                for (const OfxRectI &b : origins) {
                    ImageDesc s{d, k, b, layouts[l], 12};
                    // The output takes the next row layout in the cycle Packed, Padded, Negative,
                    // Packed, so no case reads and writes the same layout.
                    ImageDesc o{d, k, b, layouts[(l + 1) % 3], 4};
                    v.push_back({s, o});
                }
    // Source and output may differ in depth and components.
    v.push_back({{Depth::Byte, Components::RGB, {0, 0, 4, 3}, RowLayout::Packed, 0},
                 {Depth::Float, Components::RGBA, {0, 0, 4, 3}, RowLayout::Negative, 8}});
    v.push_back({{Depth::Float, Components::RGBA, {2, 2, 6, 5}, RowLayout::Padded, 16},
                 {Depth::Short, Components::RGB, {2, 2, 6, 5}, RowLayout::Packed, 0}});
    v.push_back({{Depth::Short, Components::RGBA, {-1, 0, 3, 2}, RowLayout::Negative, 2},
                 {Depth::Byte, Components::RGBA, {-1, 0, 3, 2}, RowLayout::Padded, 3}});
    return v;
}

std::string descName(const ImageDesc &s)
{
    const char *depth[] = {"Byte", "Short", "Float"};
    const char *layout[] = {"Packed", "Padded", "Negative"};
    // The arrays are indexed by the enums' integer values, so they follow the order Byte, Short,
    // Float and Packed, Padded, Negative; only bounds starting at 0,0 count as AtZero, so {2, 2,
    // 6, 5} is named Offset.
    return std::string(depth[int(s.depth)]) + (s.components == Components::RGBA ? "RGBA" : "RGB") +
           layout[int(s.layout)] + (s.bounds.x1 == 0 && s.bounds.y1 == 0 ? "AtZero" : "Offset");
}

std::string renderName(const ::testing::TestParamInfo<RenderCase> &info)
{
    // Leading with the index keeps every name unique; case 0 is named
    // 0_ByteRGBAPackedAtZero_to_ByteRGBAPaddedAtZero.
    return std::to_string(info.index) + "_" + descName(info.param.src) + "_to_" + descName(info.param.dst);
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, OfxRenderTable, ::testing::ValuesIn(renderCases()), renderName);

TEST_F(OfxHarnessTest, ASubWindowLeavesTheRestOfTheOutputAlone)
{
    start();
    Instance &inst = instance();
    auto src = makeImage({Depth::Byte, Components::RGBA, {0, 0, 6, 6}, RowLayout::Padded, 5});
    auto dst = makeImage({Depth::Byte, Components::RGBA, {0, 0, 6, 6}, RowLayout::Negative, 7});
    src->fill([](int x, int y, int k) { return sourceValue(Depth::Byte, x, y, k); });
    // 77 marks the output pixels the render must not touch.
    dst->fillConstant(77);
    inst.clip("Source").setImage(src);
    inst.clip("Output").setImage(dst);
    // Only columns 2 to 4 and rows 1 to 3 are rendered; the loops below check that all four
    // components elsewhere still hold 77.
    const OfxRectI win{2, 1, 5, 4};
    ASSERT_EQ(inst.render(0.0, win), kOfxStatOK);
    expectRendered(*src, *dst, win, 1.0);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            if (x >= win.x1 && x < win.x2 && y >= win.y1 && y < win.y2)
                continue;
            for (int c = 0; c < 4; ++c) {
                ASSERT_EQ(dst->get(x, y, c), 77) << x << "," << y;
            }
        }
    }
}

TEST_F(OfxHarnessTest, RenderReadsAnimatedValuesAtTheRenderTime)
{
    start();
    Instance &inst = instance();
    // Two keys make amount fall linearly from 1 at time 0 to 0 at time 10, so at time 2.5 it is 1
    // - 2.5/10 = 0.75.
    inst.param("amount").setKey(0.0, {1.0});
    inst.param("amount").setKey(10.0, {0.0});
    auto src = makeImage({Depth::Float, Components::RGB, {0, 0, 3, 2}, RowLayout::Packed, 0});
    auto dst = makeImage({Depth::Float, Components::RGB, {0, 0, 3, 2}, RowLayout::Packed, 0});
    src->fill([](int x, int y, int k) { return sourceValue(Depth::Float, x, y, k); });
    inst.clip("Source").setImage(src);
    inst.clip("Output").setImage(dst);
    ASSERT_EQ(inst.render(2.5, {0, 0, 3, 2}), kOfxStatOK);
    expectRendered(*src, *dst, {0, 0, 3, 2}, 0.75);
}

TEST_F(OfxHarnessTest, ImagesCanDifferPerTime)
{
    start();
    Instance &inst = instance();
    auto early = makeImage({Depth::Byte, Components::RGB, {0, 0, 2, 2}, RowLayout::Packed, 0});
    auto late = makeImage({Depth::Byte, Components::RGB, {0, 0, 2, 2}, RowLayout::Packed, 0});
    early->fillConstant(10);
    late->fillConstant(200);
    auto out = makeImage({Depth::Byte, Components::RGB, {0, 0, 2, 2}, RowLayout::Packed, 0});
    // Images set per time, 10 at time 1 and 200 at time 2; inverting a byte gives 255 - 200 = 55
    // at time 2 and 255 - 10 = 245 at time 1.
    inst.clip("Source").setImage(1.0, early);
    inst.clip("Source").setImage(2.0, late);
    inst.clip("Output").setImage(out);
    ASSERT_EQ(inst.render(2.0, {0, 0, 2, 2}), kOfxStatOK);
    EXPECT_EQ(out->get(1, 1, 0), 55);
    ASSERT_EQ(inst.render(1.0, {0, 0, 2, 2}), kOfxStatOK);
    EXPECT_EQ(out->get(1, 1, 0), 245);
    // No image was set for time 3, so the source fetch fails and the render with it; the output
    // fetched before it must still be released.
    EXPECT_EQ(inst.render(3.0, {0, 0, 2, 2}), kOfxStatFailed) << "no image at that time";
    EXPECT_EQ(host->outstandingImages(), 0);
}

TEST_F(OfxHarnessTest, SeveralThreadsRenderAtOnce)
{
    start();
    constexpr int kThreads = 4;
    std::vector<Instance *> insts;
    std::vector<std::shared_ptr<ImageBuffer>> srcs, dsts;
    for (int i = 0; i < kThreads; ++i) {
        Instance &inst = instance();
        // Each instance gets bounds shifted by its index and, below, amount 0.25 * i, so the four
        // renders differ and a mix-up between threads shows in expectRendered.
        auto s = makeImage({Depth::Short, Components::RGBA, {i, -i, 40 + i, 30 - i}, RowLayout::Padded, 6});
        auto d = makeImage({Depth::Float, Components::RGBA, {i, -i, 40 + i, 30 - i}, RowLayout::Negative, 4});
        s->fill([](int x, int y, int k) { return sourceValue(Depth::Short, x, y, k); });
        inst.clip("Source").setImage(s);
        inst.clip("Output").setImage(d);
        inst.param("amount").setValue({0.25 * i});
        insts.push_back(&inst);
        srcs.push_back(s);
        dsts.push_back(d);
    }
    std::vector<std::thread> threads;
    std::vector<OfxStatus> results(kThreads, kOfxStatFailed);
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            for (int rep = 0; rep < 5 && results[i] != kOfxStatErrFatal; ++rep)
                results[i] = insts[i]->render(0.0, srcs[i]->bounds());
        });
    for (auto &t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(results[i], kOfxStatOK);
        expectRendered(*srcs[i], *dsts[i], srcs[i]->bounds(), 0.25 * i);
    }
    EXPECT_EQ(host->outstandingImages(), 0);
}

TEST_F(OfxHarnessTest, FailedFetchesAndBrokenImagePropertiesFailTheRender)
{
    start();
    Instance &inst = instance();
    auto src = makeImage({Depth::Byte, Components::RGBA, {0, 0, 2, 2}, RowLayout::Packed, 0});
    auto dst = makeImage({Depth::Byte, Components::RGBA, {0, 0, 2, 2}, RowLayout::Packed, 0});
    inst.clip("Source").setImage(src);
    inst.clip("Output").setImage(dst);
    // The source fetch fails after the output has been fetched; the render must fail and still
    // release the output.
    inst.clip("Source").failFetch = true;
    EXPECT_EQ(inst.render(0.0, {0, 0, 2, 2}), kOfxStatFailed);
    EXPECT_EQ(host->outstandingImages(), 0) << "the output fetched first was released";
    inst.clip("Source").failFetch = false;
    // Drops the row-bytes property from each source image the clip hands out; the test effect's
    // lookup of it is rejected and recorded, and the render fails.
    inst.clip("Source").imagePropsHook = [](PropertySet &p) { p.remove(kOfxImagePropRowBytes); };
    EXPECT_EQ(inst.render(0.0, {0, 0, 2, 2}), kOfxStatFailed);
    ASSERT_FALSE(rejectedPropertyCalls().empty());
    EXPECT_NE(rejectedPropertyCalls().back().find(kOfxImagePropRowBytes), std::string::npos);
    // A null data pointer also fails the render; by then every image fetched in all three failed
    // renders must be released.
    inst.clip("Source").imagePropsHook = [](PropertySet &p) { p.setPointer(kOfxImagePropData, 0, nullptr); };
    EXPECT_EQ(inst.render(0.0, {0, 0, 2, 2}), kOfxStatFailed);
    EXPECT_EQ(host->outstandingImages(), 0);
}

// ---- Instance changes ----------------------------------------------------------------

TEST_F(OfxHarnessTest, PluginWritesAreNotifiedAfterTheUsersBracket)
{
    start();
    Instance &inst = instance();
    // Clears the records made while the instance was created, so the trail holds only this edit.
    host->clearRecords();
    // Setting mode makes the test effect write amount to 0 inside an edit block it names "test
    // edit".
    ASSERT_EQ(inst.userEdit("mode", {1}), kOfxStatOK);
    EXPECT_EQ(inst.param("mode").value(), std::vector<double>{1});
    EXPECT_EQ(inst.param("amount").value(), std::vector<double>{0.0}) << "written by the plug-in";
    EXPECT_EQ(inst.param("amount").pluginWrites(), 1);
    // In the default notification mode the plug-in's write is told in its own bracket, with reason
    // OfxChangePluginEdited, only once the user's bracket has ended.
    EXPECT_EQ(actionTrail(), (std::vector<std::string>{
                                 "OfxActionBeginInstanceChanged(OfxChangeUserEdited)",
                                 "OfxActionInstanceChanged(OfxChangeUserEdited:mode)",
                                 "OfxActionEndInstanceChanged(OfxChangeUserEdited)",
                                 "OfxActionBeginInstanceChanged(OfxChangePluginEdited)",
                                 "OfxActionInstanceChanged(OfxChangePluginEdited:amount)",
                                 "OfxActionEndInstanceChanged(OfxChangePluginEdited)",
                             }));
    EXPECT_EQ(inst.editLog, (std::vector<std::string>{"begin:test edit", "end"}));
    // Every edit block opened during the edit was closed.
    EXPECT_EQ(inst.editDepth, 0);
}

TEST_F(OfxHarnessTest, SynchronousNotificationsArriveFromInsideTheWrite)
{
    // In this mode the host calls the plug-in back from inside the plug-in's own write, nesting a
    // plug-in-edited bracket inside the user's.
    host->editNotification = PluginEditNotification::Synchronous;
    start();
    Instance &inst = instance();
    host->clearRecords();
    ASSERT_EQ(inst.userEdit("mode", {1}), kOfxStatOK);
    // Records are written when an action returns, so the nested ones come first.
    EXPECT_EQ(actionTrail(), (std::vector<std::string>{
                                 "OfxActionBeginInstanceChanged(OfxChangeUserEdited)",
                                 "OfxActionBeginInstanceChanged(OfxChangePluginEdited)",
                                 "OfxActionInstanceChanged(OfxChangePluginEdited:amount)",
                                 "OfxActionEndInstanceChanged(OfxChangePluginEdited)",
                                 "OfxActionInstanceChanged(OfxChangeUserEdited:mode)",
                                 "OfxActionEndInstanceChanged(OfxChangeUserEdited)",
                             }));
}

// The writes of one edit block are told together from inside the
// paramEditEnd that closes it, with the reason the host is set to give; a
// write outside a block is told from inside it.
TEST_F(OfxHarnessTest, EditEndNotificationsTellABlocksWritesWhenItEnds)
{
    host->editNotification = PluginEditNotification::AtEditEnd;
    host->pluginEditReason = kOfxChangeTime; // any reason the plug-in takes no action on
    start();
    Instance &inst = instance();
    host->clearRecords();
    // The reset button writes amount and mode within one edit block; both are told in a single
    // OfxChangeTime bracket from inside that block's paramEditEnd, which runs inside the user's
    // instance-changed action for reset.
    ASSERT_EQ(inst.pressButton("reset"), kOfxStatOK);
    EXPECT_EQ(actionTrail(), (std::vector<std::string>{
                                 "OfxActionBeginInstanceChanged(OfxChangeUserEdited)",
                                 "OfxActionBeginInstanceChanged(OfxChangeTime)",
                                 "OfxActionInstanceChanged(OfxChangeTime:amount)",
                                 "OfxActionInstanceChanged(OfxChangeTime:mode)",
                                 "OfxActionEndInstanceChanged(OfxChangeTime)",
                                 "OfxActionInstanceChanged(OfxChangeUserEdited:reset)",
                                 "OfxActionEndInstanceChanged(OfxChangeUserEdited)",
                             }));
    EXPECT_EQ(inst.editDepth, 0);

    // Straight through the suite: nothing is told while the block is open.
    auto params = static_cast<const OfxParameterSuiteV1 *>(host->fetchSuite(kOfxParameterSuite, 1));
    auto effects = static_cast<const OfxImageEffectSuiteV1 *>(host->fetchSuite(kOfxImageEffectSuite, 1));
    OfxParamSetHandle set = nullptr;
    OfxParamHandle amount = nullptr;
    ASSERT_EQ(effects->getParamSet(inst.handle(), &set), kOfxStatOK);
    ASSERT_EQ(params->paramGetHandle(set, "amount", &amount, nullptr), kOfxStatOK);
    host->clearRecords();
    ASSERT_EQ(params->paramEditBegin(set, "outer"), kOfxStatOK);
    ASSERT_EQ(params->paramEditBegin(set, "inner"), kOfxStatOK);
    ASSERT_EQ(params->paramSetValue(amount, 0.5), kOfxStatOK);
    ASSERT_EQ(params->paramEditEnd(set), kOfxStatOK);
    // Closing the inner of two blocks tells nothing; only the outermost paramEditEnd delivers the
    // write.
    EXPECT_TRUE(host->actions().empty()) << "told before the outermost block ended";
    ASSERT_EQ(params->paramEditEnd(set), kOfxStatOK);
    EXPECT_EQ(actionTrail(), (std::vector<std::string>{
                                 "OfxActionBeginInstanceChanged(OfxChangeTime)",
                                 "OfxActionInstanceChanged(OfxChangeTime:amount)",
                                 "OfxActionEndInstanceChanged(OfxChangeTime)",
                             }));
    host->clearRecords();
    ASSERT_EQ(params->paramSetValue(amount, 0.25), kOfxStatOK);
    // A lone write is told at once: begin, instance-changed and end, three records.
    EXPECT_EQ(actionTrail().size(), 3u) << "a write outside a block";
}

TEST_F(OfxHarnessTest, NotificationsCanBeSwitchedOff)
{
    host->editNotification = PluginEditNotification::None;
    start();
    Instance &inst = instance();
    inst.param("amount").setValue({0.3});
    inst.param("mode").setValue({1});
    host->clearRecords();
    // With notifications off the writes still take effect, restoring the defaults 1.0 and 0 over
    // the values set above, and only the user's own three actions for the button are recorded.
    ASSERT_EQ(inst.pressButton("reset"), kOfxStatOK);
    EXPECT_EQ(inst.param("amount").value(), std::vector<double>{1.0});
    EXPECT_EQ(inst.param("mode").value(), std::vector<double>{0});
    EXPECT_EQ(host->actions().size(), 3u);
    // pressButton on a parameter that is not a push button throws.
    EXPECT_THROW(inst.pressButton("amount"), std::logic_error);
}

TEST_F(OfxHarnessTest, BulkEditsShareOneBracket)
{
    start();
    Instance &inst = instance();
    host->clearRecords();
    // Both writes share one begin and one end, with an instance-changed action per parameter in
    // the order given.
    ASSERT_EQ(inst.userEdits({{"strength", {7}}, {"keepAlpha", {0}}}), kOfxStatOK);
    EXPECT_EQ(actionTrail(), (std::vector<std::string>{
                                 "OfxActionBeginInstanceChanged(OfxChangeUserEdited)",
                                 "OfxActionInstanceChanged(OfxChangeUserEdited:strength)",
                                 "OfxActionInstanceChanged(OfxChangeUserEdited:keepAlpha)",
                                 "OfxActionEndInstanceChanged(OfxChangeUserEdited)",
                             }));
    EXPECT_EQ(inst.param("strength").value(), std::vector<double>{7});
}

TEST_F(OfxHarnessTest, MessagesReachTheHost)
{
    start();
    Instance &inst = instance();
    // Pressing hello makes the test effect post one message through the message suite, tagged with
    // the instance's handle.
    ASSERT_EQ(inst.pressButton("hello"), kOfxStatOK);
    const auto msgs = host->messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].type, kOfxMessageMessage);
    EXPECT_EQ(msgs[0].id, "hello");
    EXPECT_EQ(msgs[0].text, "Hello world 42");
    EXPECT_EQ(msgs[0].handle, static_cast<void *>(inst.handle()));
}

// ---- Suites called directly ------------------------------------------------------------

class OfxSuites : public OfxHarnessTest {
protected:
    void SetUp() override
    {
        OfxHarnessTest::SetUp();
        // Notifications are off so the direct suite writes in these tests run no actions on the
        // plug-in.
        host->editNotification = PluginEditNotification::None;
        start();
        inst = &instance();
        params = static_cast<const OfxParameterSuiteV1 *>(host->fetchSuite(kOfxParameterSuite, 1));
        effects = static_cast<const OfxImageEffectSuiteV1 *>(host->fetchSuite(kOfxImageEffectSuite, 1));
        // The instance's parameter set, through which handle() looks names up.
        ASSERT_EQ(effects->getParamSet(inst->handle(), &set), kOfxStatOK);
    }
    OfxParamHandle handle(const char *name)
    {
        // A failed lookup is reported and the null handle returned, so the call that uses it then
        // fails too.
        OfxParamHandle h = nullptr;
        EXPECT_EQ(params->paramGetHandle(set, name, &h, nullptr), kOfxStatOK);
        return h;
    }
    Instance *inst = nullptr;
    const OfxParameterSuiteV1 *params = nullptr;
    const OfxImageEffectSuiteV1 *effects = nullptr;
    OfxParamSetHandle set = nullptr;
};

TEST_F(OfxSuites, ValuesTravelThroughVarargsByKind)
{
    int i = -1;
    double r = 0, g = 0, b = 0;
    // Values pass through the variadic calls by kind: one int pointer for an integer, three double
    // pointers for an RGB.
    ASSERT_EQ(params->paramGetValue(handle("strength"), &i), kOfxStatOK);
    EXPECT_EQ(i, 3);
    ASSERT_EQ(params->paramGetValue(handle("tint"), &r, &g, &b), kOfxStatOK);
    EXPECT_EQ(g, 0.5);
    ASSERT_EQ(params->paramSetValue(handle("tint"), 0.1, 0.2, 0.3), kOfxStatOK);
    EXPECT_EQ(inst->param("tint").value(), (std::vector<double>{0.1, 0.2, 0.3}));
    // A non-zero int given to a boolean is stored as 1.
    ASSERT_EQ(params->paramSetValue(handle("keepAlpha"), 5), kOfxStatOK);
    EXPECT_EQ(inst->param("keepAlpha").value(), std::vector<double>{1});
    // A choice accepts only the indices of its options, 0 and 1 here, so 2 and -1 are out of
    // range.
    EXPECT_EQ(params->paramSetValue(handle("mode"), 2), kOfxStatErrValue) << "only two options";
    EXPECT_EQ(params->paramSetValue(handle("mode"), -1), kOfxStatErrValue);
    ASSERT_EQ(params->paramSetValue(handle("mode"), 1), kOfxStatOK);
    EXPECT_EQ(params->paramGetValue(handle("reset"), &i), kOfxStatErrBadHandle) << "a button has no value";
    OfxParamHandle unknown = nullptr;
    EXPECT_EQ(params->paramGetHandle(set, "nope", &unknown, nullptr), kOfxStatErrUnknown);
    OfxParamSetHandle descSet = nullptr;
    effects->getParamSet(plugin->contextDescriptor(kFilter)->handle(), &descSet);
    OfxParamHandle descAmount = nullptr;
    ASSERT_EQ(params->paramGetHandle(descSet, "amount", &descAmount, nullptr), kOfxStatOK);
    // A handle from the descriptor's set names the parameter but holds no value, so reading it is
    // a bad handle.
    EXPECT_EQ(params->paramGetValue(descAmount, &r), kOfxStatErrBadHandle) << "descriptors hold no values";
    OfxPropertySetHandle props = nullptr;
    EXPECT_EQ(params->paramDefine(set, kOfxParamTypeDouble, "late", &props), kOfxStatErrBadHandle)
        << "parameters are defined on descriptors only";
}

TEST_F(OfxSuites, KeysInterpolateDifferentiateAndIntegrate)
{
    OfxParamHandle a = handle("amount");
    // Keys 1 at time 0 and 0 at time 10 give linear interpolation: 0.5 at time 5, a slope of (0 -
    // 1) / 10 = -0.1, and an area over 0..10 of 10 × 0.5 = 5.
    ASSERT_EQ(params->paramSetValueAtTime(a, 0.0, 1.0), kOfxStatOK);
    ASSERT_EQ(params->paramSetValueAtTime(a, 10.0, 0.0), kOfxStatOK);
    unsigned int n = 0;
    ASSERT_EQ(params->paramGetNumKeys(a, &n), kOfxStatOK);
    EXPECT_EQ(n, 2u);
    double v = 0, t = 0;
    ASSERT_EQ(params->paramGetValueAtTime(a, 5.0, &v), kOfxStatOK);
    EXPECT_DOUBLE_EQ(v, 0.5);
    // Past the last key the value holds at that key's 0.
    ASSERT_EQ(params->paramGetValueAtTime(a, 20.0, &v), kOfxStatOK);
    EXPECT_DOUBLE_EQ(v, 0.0);
    ASSERT_EQ(params->paramGetDerivative(a, 5.0, &v), kOfxStatOK);
    EXPECT_DOUBLE_EQ(v, -0.1);
    ASSERT_EQ(params->paramGetIntegral(a, 0.0, 10.0, &v), kOfxStatOK);
    EXPECT_DOUBLE_EQ(v, 5.0);
    // Before the first key the value holds at 1, so the area over -5..0 is 5 × 1 = 5.
    ASSERT_EQ(params->paramGetIntegral(a, -5.0, 0.0, &v), kOfxStatOK);
    EXPECT_DOUBLE_EQ(v, 5.0);
    ASSERT_EQ(params->paramGetKeyTime(a, 1, &t), kOfxStatOK);
    EXPECT_EQ(t, 10.0);
    EXPECT_EQ(params->paramGetKeyTime(a, 2, &t), kOfxStatErrBadIndex);
    int idx = -1;
    // Direction -1 finds the key before time 5 (index 0), direction 1 the key after it (index 1),
    // and 0 asks for a key exactly at 5, of which there is none, so that call fails.
    ASSERT_EQ(params->paramGetKeyIndex(a, 5.0, -1, &idx), kOfxStatOK);
    EXPECT_EQ(idx, 0);
    ASSERT_EQ(params->paramGetKeyIndex(a, 5.0, 1, &idx), kOfxStatOK);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(params->paramGetKeyIndex(a, 5.0, 0, &idx), kOfxStatFailed);
    int iv = 0;
    // Derivatives are refused for the integer parameter, and copying between an integer and a
    // double parameter is refused as a value error.
    EXPECT_EQ(params->paramGetDerivative(handle("strength"), 0.0, &iv), kOfxStatErrBadHandle);
    EXPECT_EQ(params->paramCopy(handle("strength"), a, 0.0, nullptr), kOfxStatErrValue);
    ASSERT_EQ(params->paramDeleteKey(a, 0.0), kOfxStatOK);
    // The key at time 0 is already gone, so the second delete finds no key.
    EXPECT_EQ(params->paramDeleteKey(a, 0.0), kOfxStatErrBadIndex);
    ASSERT_EQ(params->paramDeleteAllKeys(a), kOfxStatOK);
    ASSERT_EQ(params->paramGetNumKeys(a, &n), kOfxStatOK);
    EXPECT_EQ(n, 0u);
    // With every key removed, amount keeps 0.0, the value of the key at time 10 that was left
    // last.
    EXPECT_EQ(inst->param("amount").value(), std::vector<double>{0.0});
}

TEST_F(OfxSuites, EditBracketsMustBalance)
{
    // Ending a block that was never begun fails; balanced pairs nest, raising editDepth to 2, and
    // each begin and end is logged in order.
    EXPECT_EQ(params->paramEditEnd(set), kOfxStatFailed);
    ASSERT_EQ(params->paramEditBegin(set, "outer"), kOfxStatOK);
    ASSERT_EQ(params->paramEditBegin(set, "inner"), kOfxStatOK);
    EXPECT_EQ(inst->editDepth, 2);
    ASSERT_EQ(params->paramEditEnd(set), kOfxStatOK);
    ASSERT_EQ(params->paramEditEnd(set), kOfxStatOK);
    EXPECT_EQ(inst->editLog, (std::vector<std::string>{"begin:outer", "begin:inner", "end", "end"}));
}

TEST_F(OfxSuites, ClipsAndImageMemory)
{
    OfxImageClipHandle clip = nullptr;
    OfxPropertySetHandle props = nullptr;
    EXPECT_EQ(effects->clipGetHandle(inst->handle(), "Nope", &clip, &props), kOfxStatErrUnknown);
    ASSERT_EQ(effects->clipGetHandle(inst->handle(), "Source", &clip, &props), kOfxStatOK);
    OfxRectD rod{};
    // A clip with no image yet has no region of definition; once an image is set, the region is
    // its bounds as doubles.
    EXPECT_EQ(effects->clipGetRegionOfDefinition(clip, 0.0, &rod), kOfxStatFailed) << "no image yet";
    inst->clip("Source").setImage(makeImage({Depth::Byte, Components::RGB, {-2, 1, 5, 9}, RowLayout::Packed, 0}));
    ASSERT_EQ(effects->clipGetRegionOfDefinition(clip, 0.0, &rod), kOfxStatOK);
    EXPECT_EQ(rod.x1, -2.0);
    EXPECT_EQ(rod.y2, 9.0);
    OfxPropertySetHandle img = nullptr;
    // A fetched image counts as outstanding until released; a second release of the same handle is
    // a bad handle.
    ASSERT_EQ(effects->clipGetImage(clip, 0.0, nullptr, &img), kOfxStatOK);
    EXPECT_EQ(host->outstandingImages(), 1);
    ASSERT_EQ(effects->clipReleaseImage(img), kOfxStatOK);
    EXPECT_EQ(effects->clipReleaseImage(img), kOfxStatErrBadHandle) << "released twice";
    // Clips can be defined on descriptors only, not on an instance.
    EXPECT_EQ(effects->clipDefine(inst->handle(), "Extra", &props), kOfxStatErrBadHandle);

    OfxImageMemoryHandle mem = nullptr;
    void *p = nullptr;
    // Image memory must be locked to get its address; unlocking an unlocked block and freeing a
    // freed one are both bad handles.
    ASSERT_EQ(effects->imageMemoryAlloc(inst->handle(), 64, &mem), kOfxStatOK);
    ASSERT_EQ(effects->imageMemoryLock(mem, &p), kOfxStatOK);
    std::memset(p, 1, 64);
    ASSERT_EQ(effects->imageMemoryUnlock(mem), kOfxStatOK);
    EXPECT_EQ(effects->imageMemoryUnlock(mem), kOfxStatErrBadHandle) << "not locked";
    ASSERT_EQ(effects->imageMemoryFree(mem), kOfxStatOK);
    EXPECT_EQ(effects->imageMemoryFree(mem), kOfxStatErrBadHandle);
    host->abortFlag = 1;
    // abort reports the host's abortFlag as it stands.
    EXPECT_EQ(effects->abort(inst->handle()), 1);
}

// multiThread takes a plain function, so worker reaches its state through these globals; gSeen is
// written by every spawned thread and so is guarded by gSeenMutex.
std::vector<unsigned int> gSeen;
std::mutex gSeenMutex;
const OfxMultiThreadSuiteV1 *gMt = nullptr;

// Records index*100 + max*10 + 1 when multiThreadIndex agrees with the index given, e.g. 131 for
// thread 1 of 3; adds the suite's spawned-thread answer to *arg under the same lock; thread 0 also
// checks that a nested multiThread call is refused with kOfxStatErrExists, pushing 999 otherwise.
void worker(unsigned int index, unsigned int max, void *arg)
{
    // 99 lies outside every index used, so a call that writes nothing cannot match.
    unsigned int self = 99;
    gMt->multiThreadIndex(&self);
    std::lock_guard<std::mutex> lock(gSeenMutex);
    gSeen.push_back(index * 100 + max * 10 + (self == index ? 1 : 0));
    *static_cast<int *>(arg) += gMt->multiThreadIsSpawnedThread();
    if (index == 0 && gMt->multiThread(worker, 2, arg) != kOfxStatErrExists)
        gSeen.push_back(999);
}

TEST_F(OfxSuites, MultiThreadMemoryAndInteractSuites)
{
    gMt = static_cast<const OfxMultiThreadSuiteV1 *>(host->fetchSuite(kOfxMultiThreadSuite, 1));
    gSeen.clear();
    int spawned = 0;
    // Three threads give 31, 131 and 231 once sorted, and each reports itself spawned; the calling
    // thread does not.
    ASSERT_EQ(gMt->multiThread(worker, 3, &spawned), kOfxStatOK);
    std::sort(gSeen.begin(), gSeen.end());
    EXPECT_EQ(gSeen, (std::vector<unsigned int>{31, 131, 231}));
    EXPECT_EQ(spawned, 3);
    EXPECT_EQ(gMt->multiThreadIsSpawnedThread(), 0);
    OfxMutexHandle m = nullptr;
    // A lock count of 1 creates the mutex already held by this thread, so another thread's
    // try-lock fails until this thread unlocks it.
    ASSERT_EQ(gMt->mutexCreate(&m, 1), kOfxStatOK);
    std::thread([&] { EXPECT_EQ(gMt->mutexTryLock(m), kOfxStatFailed) << "created locked"; }).join();
    ASSERT_EQ(gMt->mutexUnLock(m), kOfxStatOK);
    std::thread([&] {
        EXPECT_EQ(gMt->mutexTryLock(m), kOfxStatOK);
        gMt->mutexUnLock(m);
    }).join();
    ASSERT_EQ(gMt->mutexDestroy(m), kOfxStatOK);
    // A destroyed mutex handle is no longer accepted.
    EXPECT_EQ(gMt->mutexLock(m), kOfxStatErrBadHandle);

    auto *mem = static_cast<const OfxMemorySuiteV1 *>(host->fetchSuite(kOfxMemorySuite, 1));
    void *p = nullptr;
    // Memory may be allocated with a null handle; the host counts it outstanding until freed, and
    // freeing twice is a bad handle.
    ASSERT_EQ(mem->memoryAlloc(nullptr, 100, &p), kOfxStatOK);
    EXPECT_EQ(host->outstandingMemory(), 1);
    ASSERT_EQ(mem->memoryFree(p), kOfxStatOK);
    EXPECT_EQ(mem->memoryFree(p), kOfxStatErrBadHandle);

    auto *ia = static_cast<const OfxInteractSuiteV1 *>(host->fetchSuite(kOfxInteractSuite, 1));
    EXPECT_EQ(ia->interactRedraw(nullptr), kOfxStatErrBadHandle);
    // Only version 1 of each suite is served, and an unknown suite name also gives null.
    EXPECT_EQ(host->fetchSuite(kOfxPropertySuite, 2), nullptr) << "only version 1 exists";
    EXPECT_EQ(host->fetchSuite("NoSuchSuite", 1), nullptr);
}

// ---- Answers the standard allows, and the actions around a render -----------------

// The test effect's answers for one test (TEST_OFX_ANSWERS), gone after it.
struct Answers {
    // Sets TEST_OFX_ANSWERS for as long as the object lives, overwriting any value, and removes it
    // when it goes, so it must stay alive across every action that should see the answers.
    explicit Answers(const char *text) { setenv("TEST_OFX_ANSWERS", text, 1); }
    ~Answers() { unsetenv("TEST_OFX_ANSWERS"); }
};

TEST(OfxActionStatus, SuccessIsWhatTheStandardAllowsForEachAction)
{
    const char *actions[] = {kOfxActionLoad,
                             kOfxActionUnload,
                             kOfxActionDescribe,
                             kOfxImageEffectActionDescribeInContext,
                             kOfxActionCreateInstance,
                             kOfxActionDestroyInstance,
                             kOfxActionBeginInstanceChanged,
                             kOfxActionInstanceChanged,
                             kOfxActionEndInstanceChanged,
                             kOfxImageEffectActionGetClipPreferences,
                             kOfxImageEffectActionGetRegionOfDefinition,
                             kOfxImageEffectActionGetRegionsOfInterest,
                             kOfxImageEffectActionIsIdentity,
                             kOfxImageEffectActionBeginSequenceRender,
                             kOfxImageEffectActionEndSequenceRender,
                             kOfxImageEffectActionRender};
    for (const char *a : actions) {
        // kOfxStatOK is a success for every listed action.
        EXPECT_TRUE(actionSucceeded(a, kOfxStatOK)) << a;
        // The default reply is a success for every listed action except render, which must answer
        // OK.
        EXPECT_EQ(actionSucceeded(a, kOfxStatReplyDefault), std::string(a) != kOfxImageEffectActionRender) << a;
        for (OfxStatus st : {kOfxStatFailed, kOfxStatErrFatal, kOfxStatErrUnknown, kOfxStatErrMissingHostFeature,
                             kOfxStatErrMemory, kOfxStatReplyYes, kOfxStatReplyNo})
            EXPECT_FALSE(actionSucceeded(a, st)) << a << " answering " << st;
    }
}

TEST_F(OfxHarnessTest, APluginAnsweringTheDefaultFromLoadAndCreateInstanceStartsAndRenders)
{
    // The test effect answers kOfxStatReplyDefault from load and create-instance; the plugin must
    // take that as success and go on to describe, create and render.
    const Answers answers("load=default,create=default");
    plugin = std::make_unique<Plugin>(*host, lib->plugin(0));
    EXPECT_EQ(plugin->load(), kOfxStatReplyDefault);
    ASSERT_EQ(plugin->describe(), kOfxStatOK);
    ASSERT_EQ(plugin->describeInContext(kFilter), kOfxStatOK);
    OfxStatus st = kOfxStatOK;
    Instance &inst = plugin->createInstance(kFilter, &st);
    EXPECT_EQ(st, kOfxStatReplyDefault);
    const OfxRectI b{0, 0, 6, 4};
    auto src = makeImage({Depth::Byte, Components::RGBA, b, RowLayout::Packed, 0});
    auto dst = makeImage({Depth::Byte, Components::RGBA, b, RowLayout::Packed, 0});
    src->fill([](int x, int y, int k) { return sourceValue(Depth::Byte, x, y, k); });
    inst.clip("Source").setImage(src);
    inst.clip("Output").setImage(dst);
    ASSERT_EQ(inst.renderFrame(0.0, b), kOfxStatOK);
    expectRendered(*src, *dst, b, 1.0);
}

// "action:status" for every action since the last clearRecords().
std::vector<std::string> statusTrail(const Host &host)
{
    std::vector<std::string> v;
    for (const auto &a : host.actions())
        v.push_back(a.action + ":" + std::to_string(a.status));
    return v;
}

bool sameRect(const OfxRectD &a, const OfxRectD &b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

bool sameRect(const OfxRectI &a, const OfxRectI &b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// Action names as std::string so trails can be built with +.
const std::string kPrefs = kOfxImageEffectActionGetClipPreferences;
const std::string kBegin = kOfxImageEffectActionBeginSequenceRender;
const std::string kRod = kOfxImageEffectActionGetRegionOfDefinition;
const std::string kRoi = kOfxImageEffectActionGetRegionsOfInterest;
const std::string kIdentity = kOfxImageEffectActionIsIdentity;
const std::string kRender = kOfxImageEffectActionRender;
const std::string kEnd = kOfxImageEffectActionEndSequenceRender;

TEST_F(OfxHarnessTest, TheActionsAroundARenderComeInTheOrderHostsSendThem)
{
    start();
    Instance &inst = instance();
    const OfxRectI b{-2, -1, 6, 5};
    auto src = makeImage({Depth::Byte, Components::RGBA, b, RowLayout::Padded, 4});
    auto dst = makeImage({Depth::Byte, Components::RGBA, b, RowLayout::Packed, 0});
    src->fill([](int x, int y, int k) { return sourceValue(Depth::Byte, x, y, k); });
    inst.clip("Source").setImage(src);
    inst.clip("Output").setImage(dst);
    host->clearRecords();

    std::vector<FrameRecord> frames;
    // Two frames in one sequence: clip preferences and begin once, then region of definition,
    // regions of interest, identity and render per frame, then end once, 11 actions.
    ASSERT_EQ(inst.renderFrames({3.0, 4.0}, b, &frames), kOfxStatOK);
    // ":14" is the default reply and ":0" OK.
    const std::string d = ":14", ok = ":0";
    EXPECT_EQ(statusTrail(*host),
              (std::vector<std::string>{kPrefs + d, kBegin + d, kRod + d, kRoi + d, kIdentity + d, kRender + ok,
                                        kRod + d, kRoi + d, kIdentity + d, kRender + ok, kEnd + d}));
    // Each frame record keeps its time, the regions used, whether it was an identity and its
    // status; with no answers set, the defaults come from the source's bounds and the render
    // window.
    ASSERT_EQ(frames.size(), 2u);
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameRecord &f = frames[i];
        EXPECT_EQ(f.time, 3.0 + double(i));
        EXPECT_TRUE(sameRect(f.regionOfDefinition, OfxRectD{-2, -1, 6, 5})) << "the default: the source's";
        EXPECT_TRUE(sameRect(f.renderWindow, b));
        ASSERT_EQ(f.regionsOfInterest.size(), 1u);
        EXPECT_TRUE(sameRect(f.regionsOfInterest.at("Source"), OfxRectD{-2, -1, 6, 5})) << "the default: the window";
        EXPECT_FALSE(f.identity);
        EXPECT_EQ(f.status, kOfxStatOK);
    }
    expectRendered(*src, *dst, b, 1.0);
}

TEST_F(OfxHarnessTest, ThePluginsAnswersAroundARenderAreFollowed)
{
    start();
    Instance &inst = instance();
    const OfxRectI b{0, 0, 8, 6};
    auto src = makeImage({Depth::Byte, Components::RGBA, b, RowLayout::Packed, 0});
    src->fill([](int x, int y, int k) { return sourceValue(Depth::Byte, x, y, k); });
    auto later = makeImage({Depth::Byte, Components::RGB, b, RowLayout::Packed, 0});
    later->fill([](int x, int y, int k) { return double((x * 20 + y * 3 + k * 60) % 256); });
    inst.clip("Source").setImage(src);
    // The source has an image for any time and a separate RGB one at time 5, which the identity
    // case reads.
    inst.clip("Source").setImage(5.0, later);

    const std::string d = ":14", ok = ":0", failed = ":1";
    struct Case {
        const char *answers;
        std::vector<std::string> trail;
        OfxStatus status;
        // An empty rectangle means no frame was rendered.
        OfxRectI window; // the render window (empty: nothing to render)
        std::function<void(const FrameRecord &, Instance &, const ImageBuffer &)> check;
    };
    // Each case gives the test effect one answer: a region of definition of 2:1:6:4 clips the
    // window to it and the region of interest follows; the fractional 2.5:1.5:5.5:3.5 is rounded
    // outward to 2,1,6,4; 20:20:30:30 misses the 8×6 frame, so only end follows; a failed begin
    // stops the sequence with no end sent.
    const std::vector<Case> cases = {
        {"rod=2:1:6:4",
         {kPrefs + d, kBegin + d, kRod + ok, kRoi + d, kIdentity + d, kRender + ok, kEnd + d},
         kOfxStatOK,
         {2, 1, 6, 4},
         [](const FrameRecord &f, Instance &, const ImageBuffer &) {
             EXPECT_TRUE(sameRect(f.regionOfDefinition, OfxRectD{2, 1, 6, 4}));
             EXPECT_TRUE(sameRect(f.regionsOfInterest.at("Source"), OfxRectD{2, 1, 6, 4}));
         }},
        {"rod=2.5:1.5:5.5:3.5",
         {kPrefs + d, kBegin + d, kRod + ok, kRoi + d, kIdentity + d, kRender + ok, kEnd + d},
         kOfxStatOK,
         {2, 1, 6, 4},
         nullptr},
        {"rod=20:20:30:30", {kPrefs + d, kBegin + d, kRod + ok, kEnd + d}, kOfxStatOK, {0, 0, 0, 0}, nullptr},
        {"roi=3",
         {kPrefs + d, kBegin + d, kRod + d, kRoi + ok, kIdentity + d, kRender + ok, kEnd + d},
         kOfxStatOK,
         b,
         [](const FrameRecord &f, Instance &, const ImageBuffer &) {
             // The region asked for is the window grown by 3 on each side: 0 - 3 = -3 and 8 + 3 =
             // 11 across, 0 - 3 = -3 and 6 + 3 = 9 down.
             EXPECT_TRUE(sameRect(f.regionsOfInterest.at("Source"), OfxRectD{-3, -3, 11, 9}));
         }},
        {"identity=5",
         {kPrefs + d, kBegin + d, kRod + d, kRoi + d, kIdentity + ok, kEnd + d},
         kOfxStatOK,
         b,
         [&](const FrameRecord &f, Instance &, const ImageBuffer &out) {
             // An identity answer naming Source at time 5 skips render; the output is the time-5
             // image, which is RGB, so alpha is written as 255.
             EXPECT_TRUE(f.identity);
             EXPECT_EQ(f.identityClip, "Source");
             EXPECT_EQ(f.identityTime, 5.0);
             for (int y = b.y1; y < b.y2; ++y)
                 for (int x = b.x1; x < b.x2; ++x)
                     for (int c = 0; c < 4; ++c)
                         ASSERT_EQ(out.get(x, y, c), c < 3 ? later->get(x, y, c) : 255.0)
                             << "the source at time 5, opaque: " << x << "," << y << "," << c;
         }},
        {"begin=failed", {kPrefs + d, kBegin + failed}, kOfxStatFailed, {0, 0, 0, 0}, nullptr},
        {"prefs=OfxBitDepthFloat",
         {kPrefs + ok, kBegin + d, kRod + d, kRoi + d, kIdentity + d, kRender + ok, kEnd + d},
         kOfxStatOK,
         b,
         [](const FrameRecord &, Instance &i, const ImageBuffer &) {
             // Clip preferences are keyed OfxImageClipPropDepth_ plus the clip name; only the
             // output's depth changes to float, and the output clip's pixel depth then follows it.
             EXPECT_EQ(i.clipPreferences().getString("OfxImageClipPropDepth_Output"), kOfxBitDepthFloat);
             EXPECT_EQ(i.clipPreferences().getString("OfxImageClipPropDepth_Source"), kOfxBitDepthByte);
             EXPECT_EQ(i.clip("Output").props().getString(kOfxImageEffectPropPixelDepth), kOfxBitDepthFloat);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answers);
        const Answers answers(c.answers);
        // A fresh output filled with 77 for each case, so pixels a case should leave alone can be
        // told apart.
        auto dst = makeImage({Depth::Byte, Components::RGBA, b, RowLayout::Packed, 0});
        dst->fillConstant(77);
        inst.clip("Output").setImage(dst);
        host->clearRecords();
        FrameRecord frame;
        EXPECT_EQ(inst.renderFrame(0.0, b, &frame), c.status);
        const std::vector<std::string> trail = statusTrail(*host);
        EXPECT_EQ(trail, c.trail);
        EXPECT_TRUE(sameRect(frame.renderWindow, c.window));
        if (c.check)
            c.check(frame, inst, *dst);
        // An identity frame was checked in its own lambda, and the render check below does not
        // apply to it.
        if (frame.identity)
            continue;
        // Painted by the render action inside its window, untouched outside.
        const bool rendered = std::find(trail.begin(), trail.end(), kRender + ok) != trail.end();
        // When render was not sent, no pixel may differ from 77.
        const OfxRectI painted = rendered ? c.window : OfxRectI{0, 0, 0, 0};
        if (rendered) {
            expectRendered(*src, *dst, painted, 1.0);
        }
        for (int y = b.y1; y < b.y2; ++y)
            for (int x = b.x1; x < b.x2; ++x) {
                if (x >= painted.x1 && x < painted.x2 && y >= painted.y1 && y < painted.y2)
                    continue;
                // Only the first component is checked outside the window.
                ASSERT_EQ(dst->get(x, y, 0), 77) << "painted outside: " << x << "," << y;
            }
    }
}

TEST_F(OfxHarnessTest, OptionalClipsAreUnconnectedUntilConnected)
{
    // With this answer the test effect also defines an optional clip named Mask, which starts
    // unconnected.
    const Answers answers("mask");
    start();
    Instance &inst = instance();
    Clip &mask = inst.clip("Mask");
    EXPECT_EQ(mask.props().getInt(kOfxImageClipPropOptional), 1);
    EXPECT_EQ(mask.props().getInt(kOfxImageClipPropConnected), 0);
    EXPECT_EQ(inst.clip("Source").props().getInt(kOfxImageClipPropConnected), 1);

    const auto *effects = static_cast<const OfxImageEffectSuiteV1 *>(host->fetchSuite(kOfxImageEffectSuite, 1));
    ASSERT_NE(effects, nullptr);
    OfxImageClipHandle handle = nullptr;
    ASSERT_EQ(effects->clipGetHandle(inst.handle(), "Mask", &handle, nullptr), kOfxStatOK);
    OfxPropertySetHandle img = nullptr;
    const OfxRectI b{0, 0, 4, 4};
    auto maskImage = makeImage({Depth::Byte, Components::RGBA, b, RowLayout::Packed, 0});
    inst.clip("Source").setImage(makeImage({Depth::Byte, Components::RGBA, b, RowLayout::Packed, 0}));
    inst.clip("Output").setImage(makeImage({Depth::Byte, Components::RGBA, b, RowLayout::Packed, 0}));

    FrameRecord frame;
    ASSERT_EQ(inst.renderFrame(0.0, b, &frame), kOfxStatOK);
    // No region of interest is asked of an unconnected clip, and fetching its image fails.
    EXPECT_EQ(frame.regionsOfInterest.count("Mask"), 0u) << "no region is asked of an unconnected input";
    EXPECT_EQ(effects->clipGetImage(handle, 0.0, nullptr, &img), kOfxStatFailed);

    // Setting an image connects the clip; setConnected(false) later disconnects it again with the
    // image still set, and fetches fail once more.
    mask.setImage(maskImage);
    EXPECT_EQ(mask.props().getInt(kOfxImageClipPropConnected), 1);
    ASSERT_EQ(effects->clipGetImage(handle, 0.0, nullptr, &img), kOfxStatOK);
    EXPECT_EQ(effects->clipReleaseImage(img), kOfxStatOK);
    ASSERT_EQ(inst.renderFrame(0.0, b, &frame), kOfxStatOK);
    EXPECT_EQ(frame.regionsOfInterest.count("Mask"), 1u);

    mask.setConnected(false);
    EXPECT_EQ(effects->clipGetImage(handle, 0.0, nullptr, &img), kOfxStatFailed);
    EXPECT_EQ(host->outstandingImages(), 0);
}

} // namespace

namespace {

TEST(ElfDynamicInfo, ListsOnlyTheEntryPointsOfAHiddenBuild)
{
    // Reads the dynamic section of the test effect's binary: only the two entry points are
    // exported, libc.so.6 is among the needed libraries, and a nonexistent file or one that is not
    // ELF throws.
    const ElfDynamicInfo info = readElfDynamicInfo(TEST_OFX_BINARY);
    EXPECT_EQ(info.exported, (std::vector<std::string>{"OfxGetNumberOfPlugins", "OfxGetPlugin"}));
    EXPECT_NE(std::find(info.needed.begin(), info.needed.end(), "libc.so.6"), info.needed.end());
    EXPECT_THROW(readElfDynamicInfo("/nonexistent"), std::runtime_error);
    EXPECT_THROW(readElfDynamicInfo(__FILE__), std::runtime_error) << "a source file is not ELF";
}

} // namespace

/*
 * Tests the whole painting filter on synthetic A,R,G,B frames. Filter and FilterMeasured take a
 * frame size, source and destination bytes, and a Velmora_paramsCalc derived from a
 * Velmora_paramsUI record. Output is pinned by 64-bit FNV-1a hashes for five settings. It must
 * also be byte-identical on 1, 3 and 8 threads, in place, under concurrent calls, when the gap
 * fill or the stroke run runs on workers, and when the run is repeated. Further tests cover empty,
 * tiny, oversized and null frames, alpha, deformation, seed rounding, hostile settings, the trace
 * log and the stroke counters. The thread count is a global setting, which ThreadReset returns to
 * 0.
 */
#include "Filter.h"
#include "LocalRandom.h"
#include "ParallelRows.h"
#include "Presets.h"
#include "VelmoraParams.h"

#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Selvo;

namespace {

using Frame = std::vector<unsigned char>;

// A synthetic A,R,G,B frame: a colour ramp, a disc, stripes and noise, so
// that it has edges, flat areas and texture. `alpha` fills the alpha bytes.
Frame syntheticFrame(int w, int h, unsigned char alpha = 255)
{
    // Each pixel is stored as bytes in the order A, R, G, B; the fixed seed 12345 makes every call
    // produce the same frame.
    Frame f(4 * static_cast<std::size_t>(w) * h);
    c_localRandom rng(12345);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &f[4 * (static_cast<std::size_t>(y) * w + x)];
            // The background ramp has red rising and blue falling with x, and green rising with y;
            // at x = w / 2 (even w), red is 130 and blue 140.
            int r = 40 + 180 * x / w, g = 60 + 150 * y / h, b = 200 - 120 * x / w;
            const int dx = x - w / 3, dy = y - h / 2;
            // A red disc of radius h / 4 centred at (w / 3, h / 2).
            if (dx * dx + dy * dy < (h / 4) * (h / 4)) {
                r = 230;
                g = 40;
                b = 30;
            }
            // Dark stripes 4 rows high in the right third, alternating with the ramp.
            if (x > 2 * w / 3 && (y / 4) % 2 == 0) {
                r = 20;
                g = 20;
                b = 90;
            }
            // The same noise in -8..8 is added to all three channels, and each result is clamped
            // to 0..255.
            const int noise = rng() % 17 - 8;
            p[0] = alpha;
            p[1] = static_cast<unsigned char>(std::min(255, std::max(0, r + noise)));
            p[2] = static_cast<unsigned char>(std::min(255, std::max(0, g + noise)));
            p[3] = static_cast<unsigned char>(std::min(255, std::max(0, b + noise)));
        }
    return f;
}

// 64-bit FNV-1a: each byte is XORed into the hash, which is then multiplied by the FNV prime.
std::uint64_t fnv1a(const Frame& f)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : f) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

Velmora_paramsUI record(std::initializer_list<int> idsThenValues20)
{
    // Values in the order of the value ids 2-9, 12-17, 20-22, 23-25.
    Velmora_paramsUI ui;
    // The k-th value goes to field fields[k]; indexes 17, 18 and 19 are skipped and keep their
    // defaults.
    const int fields[20] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 21, 22};
    int k = 0;
    for (int v : idsThenValues20)
        ui[fields[k++]] = v;
    return ui;
}

struct NamedSettings {
    const char* name;
    Velmora_paramsUI ui;
};

// The five settings pinned by kPinnedHashes, in the same order; Default is the unmodified record.
std::vector<NamedSettings> pinnedSettings()
{
    return {
        {"Default", Velmora_paramsUI()},
        {"Vivid Art (deformation 6)", record({4, 65, 5, 29, 60, 10, 6, 0, 72, 49, 12, 60, 43, 21, 16, 0, 0, 6, 12, 1})},
        {"Crazy Colors (jitter, vivid, deformation 1)",
         record({3, 13, 3, 33, 26, 20, 54, 2837, 100, 40, 12, 71, 100, 100, 43, 19, 9, 1, 12, 1})},
        {"Heavy Strokes (relief 48)", record({10, 75, 5, 40, 80, 48, 2, 0, 40, 80, 10, 60, 30, 100, 0, 0, 0, 0, 12, 1})},
        {"Abstract (deformation 10)", record({7, 65, 8, 71, 60, 25, 8, 0, 81, 23, 7, 38, 5, 47, 0, 0, 0, 10, 12, 1})},
    };
}

// Output hashes of the 64 x 48 synthetic frame, produced once by a Release
// build. Debug builds must give the same bytes: the float rules of the build
// (no contraction, no fast-math) fix every result.
const std::uint64_t kPinnedHashes[] = {
    0xd415ef62a83aff29ull,
    0xfd21c4a56c0d6f6dull,
    0x188f50d8f9a7c2b8ull,
    0x1dcd727614c22b08ull,
    0xea0f6281a43415aaull,
};

// Paints into a zero-filled destination with rows packed at 4 * w bytes and 0 in the argument
// after the destination stride; ok receives Filter's result when given.
Frame paint(const Frame& src, int w, int h, const Velmora_paramsCalc& calc, bool* ok = nullptr)
{
    Frame dst(src.size(), 0);
    const bool done = Filter({w, h}, src.data(), 4 * w, dst.data(), 4 * w, 0, calc);
    if (ok)
        *ok = done;
    return dst;
}

// Sets the thread count back to 0 when a test ends, even after an ASSERT returns early, so later
// tests do not inherit 1, 3 or 8 threads.
struct ThreadReset {
    ~ThreadReset() { Detail::setParallelThreads(0); }
};

// Collects the engine's trace lines.
std::mutex g_logMutex;
std::vector<std::string> g_log;
void collect(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    // Keeps only warnings of the default category, where the filter's trace lines arrive; the
    // mutex guards g_log against calls from several threads.
    if (type == QtWarningMsg && std::string(ctx.category ? ctx.category : "") == "default")
        g_log.push_back(msg.toStdString());
}

} // namespace

TEST(Filter, PinnedOutputForPresets)
{
    const int w = 64, h = 48;
    const Frame src = syntheticFrame(w, h);
    const auto settings = pinnedSettings();
    for (std::size_t k = 0; k < settings.size(); ++k) {
        bool ok = false;
        const Frame out = paint(src, w, h, Velmora_paramsCalc(settings[k].ui), &ok);
        EXPECT_TRUE(ok);
        EXPECT_NE(out, src);
        // Each setting must paint successfully, change the frame and hash to its pinned value; on
        // a mismatch the new hash is printed in hex.
        EXPECT_EQ(fnv1a(out), kPinnedHashes[k]) << settings[k].name << ": 0x" << std::hex << fnv1a(out);
    }
}

TEST(Filter, SameBytesInPlaceRepeatedAcrossThreadCountsAndConcurrentCalls)
{
    ThreadReset reset;
    const int w = 80, h = 56;
    const Frame src = syntheticFrame(w, h);
    for (const auto& s : pinnedSettings()) {
        const Velmora_paramsCalc calc(s.ui);
        Detail::setParallelThreads(1);
        const Frame one = paint(src, w, h, calc);
        Detail::setParallelThreads(8);
        const Frame eight = paint(src, w, h, calc);
        Detail::setParallelThreads(3);
        const Frame three = paint(src, w, h, calc);
        // The same settings on 1, 8 and 3 threads must produce identical bytes.
        EXPECT_EQ(one, eight) << s.name;
        EXPECT_EQ(one, three) << s.name;

        Frame inPlace = src;
        // Here source and destination are one buffer; painting in place must equal the
        // separate-buffer result.
        ASSERT_TRUE(Filter({w, h}, inPlace.data(), 4 * w, inPlace.data(), 4 * w, 0, calc));
        EXPECT_EQ(inPlace, one) << s.name;

        // Four simultaneous calls share src and calc read-only and each write their own frame; all
        // must equal the one-thread result.
        std::vector<Frame> results(4);
        std::vector<std::thread> threads;
        for (auto& r : results)
            threads.emplace_back([&r, &src, &calc, w, h] { r = paint(src, w, h, calc); });
        for (auto& t : threads)
            t.join();
        for (const auto& r : results)
            EXPECT_EQ(r, one) << s.name;
    }
}

// Every built-in preset paints the same bytes on 1, 3 and 8 threads, on a
// frame large enough that strokes are painted side by side by the workers.
TEST(Filter, EveryBuiltInPresetPaintsTheSameBytesOnOneThreeAndEightThreads)
{
    ThreadReset reset;
    const int w = 128, h = 96;
    const Frame src = syntheticFrame(w, h);
    ASSERT_FALSE(builtinPresets().empty());
    for (const Preset& preset : builtinPresets()) {
        const Velmora_paramsCalc calc(preset.values);
        Detail::setParallelThreads(1);
        // The one-thread result is the reference for 3 and 8 threads.
        const Frame one = paint(src, w, h, calc);
        Detail::setParallelThreads(3);
        EXPECT_EQ(paint(src, w, h, calc), one) << preset.name << ", 3 threads";
        Detail::setParallelThreads(8);
        EXPECT_EQ(paint(src, w, h, calc), one) << preset.name << ", 8 threads";
    }
}

// With thick hair the gap fill hands its strokes to the workers and scans a
// coverage of its own instead of the painted one; the bytes are those of one
// thread painting everything. Thin hair keeps the gap fill on the calling
// thread. Many gap-fill strokes (finishing at its top) over a frame large
// enough for the hair to count as thick.
TEST(Filter, GapFillOnWorkersPaintsTheBytesOfOneThread)
{
    ThreadReset reset;
    const int w = 480, h = 320;
    const Frame src = syntheticFrame(w, h);
    // At 480 x 320, hair 5 counts as thick and 0.5 as thin; finishing 50 produces many gap-fill
    // strokes.
    for (const float hairThickness : {5.0f, 0.5f}) {
        Velmora_paramsCalc calc{Velmora_paramsUI()};
        calc.thicknessHair = hairThickness;
        calc.finishing = 50.0f;
        Detail::setParallelThreads(1);
        const Frame one = paint(src, w, h, calc);
        for (const int threads : {3, 8}) {
            Detail::setParallelThreads(threads);
            Frame dst(src.size());
            FilterStats stats;
            ASSERT_TRUE(FilterMeasured({w, h}, src.data(), dst.data(), calc, &stats));
            EXPECT_EQ(dst, one) << "hair " << hairThickness << ", " << threads << " threads";
            ASSERT_GT(stats.gapFillStrokes, 0);
            // Strokes queued to the workers or the caller: if they outnumber the accepted strokes,
            // gap-fill strokes were among them.
            const long long queued = stats.strokesByWorkers + stats.strokesByCaller;
            if (hairThickness > 1.0f)
                EXPECT_GT(queued, stats.acceptedStrokes) << "the gap fill's strokes went to the workers";
            else
                EXPECT_LE(queued, stats.acceptedStrokes) << "the gap fill stayed on the calling thread";
        }
    }
}

// The stroke run passes over candidates that strokes are still painting
// when they cannot win; the bytes are those of one thread, and so are they
// when the run is painted again from the start (as it is should a frame
// break what passing over rests on).
TEST(Filter, PassingOverCandidatesPaintsTheBytesOfOneThread)
{
    ThreadReset reset;
    const int w = 320, h = 240;
    const Frame src = syntheticFrame(w, h);
    const Velmora_paramsCalc calc{Velmora_paramsUI()};
    Detail::setParallelThreads(1);
    FilterStats serial;
    Frame one(src.size());
    ASSERT_TRUE(FilterMeasured({w, h}, src.data(), one.data(), calc, &serial));
    // A single thread never passes over candidates, which makes its run the reference.
    EXPECT_EQ(serial.candidatesPassedOver, 0);
    Detail::setParallelThreads(8);
    for (const bool repeat : {false, true}) {
        // Forces the stroke run to be painted a second time; the flag is cleared right afterwards
        // so that no later run repeats.
        Detail::setRepeatEveryStrokeRunForTesting(repeat);
        FilterStats stats;
        Frame dst(src.size());
        ASSERT_TRUE(FilterMeasured({w, h}, src.data(), dst.data(), calc, &stats));
        Detail::setRepeatEveryStrokeRunForTesting(false);
        EXPECT_EQ(dst, one) << "repeat " << repeat;
        // On 8 threads candidates are passed over, yet the accepted and rejected stroke counts and
        // the painted pixels must equal the serial run's, with exactly one repeat counted when it
        // is forced.
        EXPECT_GT(stats.candidatesPassedOver, 0);
        EXPECT_EQ(stats.strokeRunRepeats, repeat ? 1 : 0);
        EXPECT_EQ(stats.acceptedStrokes, serial.acceptedStrokes);
        EXPECT_EQ(stats.rejectedStrokes, serial.rejectedStrokes);
        EXPECT_EQ(stats.pixelsPainted, serial.pixelsPainted);
    }
}

TEST(Filter, SmallAndEmptyFramesAreCopiedOrLeftAlone)
{
    const Velmora_paramsCalc calc{Velmora_paramsUI()};
    struct Case {
        int w, h;
    };
    // Each of these frames has a side of at most 9 and is copied unchanged, alpha 77 included,
    // with stride 0 accepted; painted in place it stays as it was.
    for (const Case c : {Case{9, 100}, Case{100, 9}, Case{1, 1}, Case{9, 9}}) {
        const Frame src = syntheticFrame(c.w, c.h, 77);
        Frame dst(src.size(), 3);
        EXPECT_TRUE(Filter({c.w, c.h}, src.data(), 0, dst.data(), 0, 0, calc));
        EXPECT_EQ(dst, src);
        Frame same = src;
        EXPECT_TRUE(Filter({c.w, c.h}, same.data(), 0, same.data(), 0, 0, calc));
        EXPECT_EQ(same, src);
    }
    Frame some(4 * 20 * 20, 1);
    // A null source or destination returns false and leaves the other buffer untouched, even for a
    // 5 x 5 frame that would otherwise just be copied.
    EXPECT_FALSE(Filter({20, 20}, nullptr, 0, some.data(), 0, 0, calc));
    EXPECT_FALSE(Filter({20, 20}, some.data(), 0, nullptr, 0, 0, calc));
    EXPECT_FALSE(Filter({5, 5}, nullptr, 0, some.data(), 0, 0, calc));
    EXPECT_EQ(some, Frame(4 * 20 * 20, 1));
    // Zero, negative and INT_MIN sizes return true without writing, so the 64-byte buffers keep
    // their fill.
    for (const Case c : {Case{0, 50}, Case{50, 0}, Case{-3, 20}, Case{20, -3}, Case{-5, -5}, Case{INT_MIN, 12}}) {
        const Frame src(64, 9);
        Frame dst(64, 3);
        EXPECT_TRUE(Filter({c.w, c.h}, src.data(), 0, dst.data(), 0, 0, calc));
        EXPECT_EQ(dst, Frame(64, 3)) << c.w << "x" << c.h;
    }
}

TEST(Filter, FramesBeyondThirtyTwoBitByteCountsAreRefusedUntouched)
{
    const Velmora_paramsCalc calc{Velmora_paramsUI()};
    struct Case {
        int w, h;
    };
    // The buffers are tiny: a refused frame must not touch them at all.
    for (const Case c : {Case{70000, 70000}, Case{46341, 46341}, Case{INT_MAX, 10}, Case{23171, 23171}}) {
        const Frame src(16, 9);
        Frame dst(16, 3);
        EXPECT_FALSE(Filter({c.w, c.h}, src.data(), 0, dst.data(), 0, 0, calc)) << c.w << "x" << c.h;
        EXPECT_EQ(dst, Frame(16, 3));
    }
}

TEST(Filter, AlphaDecidesBetweenPaintAndWhiteWithoutDeformation)
{
    const int w = 40, h = 30;
    Frame src = syntheticFrame(w, h);
    // The left half gets alpha 254 and must come out pure white with alpha 254 kept; the right
    // half, at 255, keeps 255 and is painted.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            src[4 * (static_cast<std::size_t>(y) * w + x)] = 254;
    const Frame out = paint(src, w, h, Velmora_paramsCalc(Velmora_paramsUI()));
    bool paintedColour = false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = &out[4 * (static_cast<std::size_t>(y) * w + x)];
            if (x < w / 2) {
                ASSERT_EQ(p[0], 254);
                ASSERT_EQ(p[1], 255);
                ASSERT_EQ(p[2], 255);
                ASSERT_EQ(p[3], 255);
            } else {
                ASSERT_EQ(p[0], 255);
                paintedColour |= p[1] != 255 || p[2] != 255 || p[3] != 255;
            }
        }
    EXPECT_TRUE(paintedColour);
}

TEST(Filter, DeformationCarriesAlphaAlong)
{
    const int w = 48, h = 40;
    Frame src = syntheticFrame(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            src[4 * (static_cast<std::size_t>(y) * w + x)] = static_cast<unsigned char>(x < w / 2 ? 0 : 255);
    Velmora_paramsUI ui;
    ui[Velmora_paramsUI::DeformationAmount] = 60;
    const Frame out = paint(src, w, h, Velmora_paramsCalc(ui));
    int transparentWhite = 0, changedAlpha = 0;
    for (std::size_t p = 0; p < out.size() / 4; ++p) {
        // Every transparent output pixel must have red 255 (only red is checked); alpha differing
        // somewhere shows it was warped along with the colours.
        if (out[4 * p] == 0) {
            ++transparentWhite;
            EXPECT_EQ(out[4 * p + 1], 255);
        }
        changedAlpha += out[4 * p] != src[4 * p];
    }
    EXPECT_GT(transparentWhite, 0);
    EXPECT_GT(changedAlpha, 0);  // the edge between the halves moved
}

TEST(Filter, DeformationOfFramesWiderThanThirtyTwoBitSquares)
{
    // 46400^2 does not fit 32 bits: the frame's diagonal must still give a
    // finite amplitude, so the deformed frame keeps its picture instead of
    // collapsing onto one sampled pixel.
    const int w = 46400, h = 10;
    Frame src(4 * static_cast<std::size_t>(w) * h);
    for (std::size_t p = 0; p < src.size() / 4; ++p) {
        src[4 * p] = 255;
        // Red and green change every 40 and every 300 pixels, so the source has many distinct
        // (red, green) pairs.
        src[4 * p + 1] = static_cast<unsigned char>((p / 40) % 200);
        src[4 * p + 2] = static_cast<unsigned char>((p / 300) % 180);
        src[4 * p + 3] = 90;
    }
    Velmora_paramsUI ui;
    ui[Velmora_paramsUI::DeformationAmount] = 20;
    bool ok = false;
    const Frame out = paint(src, w, h, Velmora_paramsCalc(ui), &ok);
    ASSERT_TRUE(ok);
    std::vector<bool> seen(1 << 16);
    int distinct = 0;
    for (std::size_t p = 0; p < out.size() / 4; ++p) {
        // Counts distinct (red, green) pairs with a 65536-entry table; more than 50 means the
        // picture did not collapse onto one sample.
        const int key = out[4 * p + 1] << 8 | out[4 * p + 2];
        if (!seen[static_cast<std::size_t>(key)]) {
            seen[static_cast<std::size_t>(key)] = true;
            ++distinct;
        }
    }
    EXPECT_GT(distinct, 50);
}

TEST(Filter, StrokeSeedIsTruncatedAfterAddingTen)
{
    const int w = 40, h = 32;
    const Frame src = syntheticFrame(w, h);
    Velmora_paramsCalc calc{Velmora_paramsUI()};
    calc.seed = 26.999998f;
    const Frame a = paint(src, w, h, calc);
    calc.seed = 26.0f;
    const Frame b = paint(src, w, h, calc);
    calc.seed = 27.0f;
    const Frame c = paint(src, w, h, calc);
    // A seed just below 27 paints like 26 and unlike 27, so the fractional part is cut off rather
    // than rounded.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // The setting 27 derives 26.999998, which paints like 26.
    Velmora_paramsUI ui;
    ui[Velmora_paramsUI::Seed] = 27;
    EXPECT_EQ(paint(src, w, h, Velmora_paramsCalc(ui)), b);
}

TEST(Filter, HostileSettingsNeverCrashOrHang)
{
    const int w = 30, h = 24;
    const Frame src = syntheticFrame(w, h);
    struct Case {
        const char* what;
        int field;
        int value;
    };
    using F = Velmora_paramsUI;
    // Each case sets one field of a default record to zero, a negative value or an int extreme;
    // the deformation cases also set amount 40 so that the detail is actually used.
    const Case cases[] = {
        {"thickness hair 0", F::ThicknessHair, 0},       {"thickness hair -50", F::ThicknessHair, -50},
        {"thickness hair huge", F::ThicknessHair, INT_MAX}, {"thickness stroke 0", F::ThicknessStroke, 0},
        {"thickness stroke -9", F::ThicknessStroke, -9},  {"thickness stroke huge", F::ThicknessStroke, INT_MAX},
        {"length 0", F::LengthStroke, 0},                 {"length -100", F::LengthStroke, -100},
        {"length huge", F::LengthStroke, INT_MAX},        {"factor 0", F::Factor, 0},
        {"factor -20", F::Factor, -20},                   {"factor huge", F::Factor, INT_MAX},
        {"spread 0", F::SpreadStroke, 0},                 {"spread -4", F::SpreadStroke, -4},
        {"density 0", F::DensityHair, 0},                 {"density -7", F::DensityHair, -7},
        {"density huge", F::DensityHair, INT_MAX},        {"region -1", F::Region, -1},
        {"region huge", F::Region, INT_MAX},              {"region min", F::Region, INT_MIN},
        {"min length -30", F::MinLengthStroke, -30},      {"min length huge", F::MinLengthStroke, INT_MAX},
        {"tolerance -50", F::ToleranceStroke, -50},       {"finishing huge", F::Finishing, INT_MAX},
        {"relief huge", F::Relief, INT_MAX},              {"relief negative", F::Relief, -500},
        {"vivid -100", F::VividStroke, -100},             {"seed huge", F::Seed, INT_MAX},
        {"seed min", F::Seed, INT_MIN},                   {"hue huge", F::StrokeHue, INT_MAX},
        {"saturation huge", F::StrokeSaturation, 100000}, {"luminance huge", F::StrokeLuminance, INT_MAX},
        {"gradient level -5", F::GradientLevel, -5},      {"deformation detail 0", F::DeformationDetail, 0},
        {"deformation detail 1", F::DeformationDetail, 1}, {"deformation detail -8", F::DeformationDetail, -8},
        {"deformation detail huge", F::DeformationDetail, INT_MAX},
    };
    // Each run must succeed, finish within 60 seconds and keep alpha 255 on every pixel, since the
    // source is fully opaque.
    auto check = [&](const char* what, const Velmora_paramsCalc& calc) {
        const auto t0 = std::chrono::steady_clock::now();
        bool ok = false;
        const Frame out = paint(src, w, h, calc, &ok);
        EXPECT_TRUE(ok) << what;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60)) << what;
        for (std::size_t p = 0; p < out.size() / 4; ++p)
            ASSERT_EQ(out[4 * p], 255) << what;
    };
    for (const Case& c : cases) {
        Velmora_paramsUI ui;
        ui[c.field] = c.value;
        if (c.field == F::DeformationDetail)
            ui[F::DeformationAmount] = 40;
        check(c.what, Velmora_paramsCalc(ui));
    }
    // An empty or broken parameter text gives a record of zeros.
    Velmora_paramsUI zeros;
    // All kFieldCount fields are set to zero, then to INT_MIN, then to INT_MAX.
    for (int f = 0; f < Velmora_paramsUI::kFieldCount; ++f)
        zeros[f] = 0;
    check("all zeros", Velmora_paramsCalc(zeros));
    zeros[F::DeformationAmount] = 30;
    check("all zeros with deformation", Velmora_paramsCalc(zeros));
    Velmora_paramsUI mins, maxs;
    for (int f = 0; f < Velmora_paramsUI::kFieldCount; ++f) {
        mins[f] = INT_MIN;
        maxs[f] = INT_MAX;
    }
    check("all minimal", Velmora_paramsCalc(mins));
    check("all maximal", Velmora_paramsCalc(maxs));
}

TEST(Filter, HostileValuesOnlyChangeResultsOutsideTheirRanges)
{
    // The range extremes themselves paint as derived, untouched by the guards:
    // a value just inside the range differs from its neighbour inside.
    const int w = 30, h = 24;
    const Frame src = syntheticFrame(w, h);
    using F = Velmora_paramsUI;
    struct Case {
        int field, lo, loPlus;
    };
    // The lower range ends are hair thickness 10, density 1, spread 1 and factor 1; five below
    // each end must paint exactly like the end itself.
    for (const Case c : {Case{F::ThicknessHair, 10, 11}, Case{F::DensityHair, 1, 2}, Case{F::SpreadStroke, 1, 2},
                         Case{F::Factor, 1, 2}}) {
        Velmora_paramsUI a, b, below;
        a[c.field] = c.lo;
        b[c.field] = c.loPlus;
        below[c.field] = c.lo - 5;
        const Frame fa = paint(src, w, h, Velmora_paramsCalc(a));
        EXPECT_NE(fa, paint(src, w, h, Velmora_paramsCalc(b))) << c.field;
        // Below the range the guard holds the value at the range's end.
        EXPECT_EQ(fa, paint(src, w, h, Velmora_paramsCalc(below))) << c.field;
    }
}

TEST(Filter, LogsItsStagesThroughQtsMessageHandler)
{
    // Captures Qt messages during two paints, then restores the previous handler.
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_log.clear();
    }
    const Frame src = syntheticFrame(32, 20);
    paint(src, 32, 20, Velmora_paramsCalc(Velmora_paramsUI()));
    // The 8 x 20 frame is only copied: its trace has the dstRect line but no stage lines and no
    // exit line.
    paint(src, 8, 20, Velmora_paramsCalc(Velmora_paramsUI()));
    qInstallMessageHandler(previous);
    const std::vector<std::string> expected = {
        "FilterCore(): dstRect = [(0, 0),(32 x 20)]\n", "FO.1\n", "FO.2\n", "FO.4\n", "FO.5\n", "FO.8\n", "FO.10\n",
        "FO.11\n", "FO.12\n", "FilterCore(): exit\n", "FilterCore(): dstRect = [(0, 0),(8 x 20)]\n"};
    EXPECT_EQ(g_log, expected);
}

TEST(Filter, MeasuredRunCountsStrokesAndPaintsTheSameBytes)
{
    const int w = 64, h = 48;
    const Frame src = syntheticFrame(w, h);
    const Velmora_paramsCalc calc{Velmora_paramsUI()};
    Frame dst(src.size());
    FilterStats stats;
    ASSERT_TRUE(FilterMeasured({w, h}, src.data(), dst.data(), calc, &stats));
    EXPECT_EQ(dst, paint(src, w, h, calc));
    EXPECT_GT(stats.acceptedStrokes, 0);
    // More pixels are painted than strokes accepted, so strokes cover more than one pixel on
    // average.
    EXPECT_GT(stats.pixelsPainted, stats.acceptedStrokes);
    EXPECT_GE(stats.rejectedStrokes, 0);
    EXPECT_LE(stats.rejectedStrokes, 250000);
    // Each of the StageCount stage timings must be non-negative.
    for (int s = 0; s < FilterStats::StageCount; ++s)
        EXPECT_GE(stats.ms[s], 0.0);

    // Every pixel covered above Finishing after the run: no gap fill at all.
    Velmora_paramsCalc none = calc;
    none.finishing = -1.0f;
    FilterStats noGap;
    ASSERT_TRUE(FilterMeasured({w, h}, src.data(), dst.data(), none, &noGap));
    EXPECT_EQ(noGap.gapFillStrokes, 0);
    // Accepted strokes do not include gap-fill strokes, so the count stays the same when the gap
    // fill is off.
    EXPECT_EQ(noGap.acceptedStrokes, stats.acceptedStrokes);
    Velmora_paramsCalc all = calc;
    // Finishing 50 must produce more gap-fill strokes than the default setting does.
    all.finishing = 50.0f;
    FilterStats manyGaps;
    ASSERT_TRUE(FilterMeasured({w, h}, src.data(), dst.data(), all, &manyGaps));
    EXPECT_GT(manyGaps.gapFillStrokes, stats.gapFillStrokes);
}

// The engine against a plain second implementation of itself
// (tests/filter/reference), bit for bit. The engine is split over threads,
// vectorised and restructured for speed; the reference does every rule one
// statement at a time, in order. Both must give the same bits for the same
// input: stage by stage, and for the whole Filter on a table of small frames
// and settings, in place and not, on several thread counts.

#include "ColorConvert.h"
#include "Deformation.h"
#include "Direction.h"
#include "Filter.h"
#include "LocalRandom.h"
#include "MedianFilter.h"
#include "Multigrid.h"
#include "ParallelRows.h"
#include "PixelFormat.h"
#include "Strokes.h"
#include "VelmoraParams.h"

#include "reference/ReferenceFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace Selvo;
namespace Ref = Selvo::Detail::Reference;

namespace {

// Sets the engine's parallel thread count for the lifetime of the object and sets it back to 0
// when the object goes out of scope. A failed ASSERT returns from the test body, and the count
// still ends at 0 for the tests after it. The blocks below use this scoping to choose which calls
// run on which count.
class ThreadCount {
public:
    explicit ThreadCount(int n) { Detail::setParallelThreads(n); }
    ~ThreadCount() { Detail::setParallelThreads(0); }
};

// Bit-for-bit equality of two float arrays (so that -0 differs from 0 and a
// NaN from anything), with the first difference in the message.
::testing::AssertionResult sameBits(const float* engine, const float* reference, std::size_t n)
{
    // bad counts every differing element; first keeps the index of the earliest one and is read
    // only when bad is nonzero.
    std::size_t bad = 0, first = 0;
    // The loop does not stop at the first difference, so the message reports where the arrays
    // first part and how many elements differ in all.
    for (std::size_t i = 0; i < n; ++i)
        if (std::memcmp(&engine[i], &reference[i], sizeof(float)) != 0) {
            if (bad == 0)
                first = i;
            ++bad;
        }
    if (bad == 0)
        return ::testing::AssertionSuccess();
    // snprintf truncates to the 160-byte buffer rather than writing past it. %.9g prints nine
    // significant digits, enough to tell two neighbouring floats apart in the message.
    char text[160];
    std::snprintf(text, sizeof text, "%zu of %zu floats differ; first at %zu: engine %.9g, reference %.9g", bad, n,
                  first, static_cast<double>(engine[first]), static_cast<double>(reference[first]));
    return ::testing::AssertionFailure() << text;
}

::testing::AssertionResult sameBits(const std::vector<float>& engine, const std::vector<float>& reference)
{
    // Sizes are checked first because the pointer overload reads engine.size() elements from both
    // arrays.
    if (engine.size() != reference.size())
        return ::testing::AssertionFailure() << "sizes " << engine.size() << " and " << reference.size();
    return sameBits(engine.data(), reference.data(), engine.size());
}

::testing::AssertionResult sameBytes(const std::vector<unsigned char>& engine,
                                     const std::vector<unsigned char>& reference)
{
    // Walks engine.size() bytes of both frames; every caller passes two frames allocated from the
    // same source size.
    std::size_t bad = 0, first = 0;
    for (std::size_t i = 0; i < engine.size(); ++i)
        if (engine[i] != reference[i]) {
            if (bad == 0)
                first = i;
            ++bad;
        }
    if (bad == 0)
        return ::testing::AssertionSuccess();
    // Frames hold four bytes per pixel, so the byte index splits into pixel and channel: byte 10
    // is pixel 2, channel 2.
    return ::testing::AssertionFailure() << bad << " of " << engine.size() << " bytes differ; first at byte "
                                         << first << " (pixel " << first / 4 << ", channel " << first % 4
                                         << "): engine " << int(engine[first]) << ", reference "
                                         << int(reference[first]);
}

// A float 0..range from the generator, with a fractional part.
float randomValue(c_localRandom& rng, int range)
{
    // rng() % (range * 16) picks one of range * 16 steps, and dividing by 16 makes each a multiple
    // of 1/16 in [0, range), exact in a float. With range 80, a draw of 1234 gives 1234 / 16 =
    // 77.125. range must be positive, and each call uses one draw of the generator.
    return static_cast<float>(rng() % (range * 16)) / 16.0f;
}

// ---------------------------------------------------------------- colour --

TEST(ReferenceColour, ConversionsAndFloorAgreeBitForBit)
{
    // Counts the colour triples converted, so the final check proves the loops ran.
    int checked = 0;
    // Steps of 5, 7 and 3 give 52, 37 and 86 levels, 165,464 triples in all. Red and blue reach
    // 255 exactly; green stops at 252.
    for (int r = 0; r <= 255; r += 5)
        for (int g = 0; g <= 255; g += 7)
            for (int b = 0; b <= 255; b += 3) {
                // HSI takes channels in 0..1 and YUV in 0..255. Both sides get the very same
                // floats, including the rounding of fr * 255.
                const float fr = static_cast<float>(r) / 255.0f, fg = static_cast<float>(g) / 255.0f,
                            fb = static_cast<float>(b) / 255.0f;
                float e[3], q[3];
                RGBtoHSI(fr, fg, fb, e[0], e[1], e[2]);
                Ref::rgbToHsi(fr, fg, fb, q[0], q[1], q[2]);
                ASSERT_TRUE(sameBits(e, q, 3)) << "RGBtoHSI " << r << "," << g << "," << b;
                // The round trip passes the same array as input and output, so each implementation
                // is also compared when its outputs alias its inputs.
                HSItoRGB(e[0], e[1], e[2], e[0], e[1], e[2]);
                Ref::hsiToRgb(q[0], q[1], q[2], q[0], q[1], q[2]);
                ASSERT_TRUE(sameBits(e, q, 3)) << "HSItoRGB of " << r << "," << g << "," << b;
                RGBtoYUV(fr * 255.0f, fg * 255.0f, fb * 255.0f, e[0], e[1], e[2]);
                Ref::rgbToYuv(fr * 255.0f, fg * 255.0f, fb * 255.0f, q[0], q[1], q[2]);
                ASSERT_TRUE(sameBits(e, q, 3)) << "RGBtoYUV " << r << "," << g << "," << b;
                YUVtoRGB(e[0], e[1], e[2], e[0], e[1], e[2]);
                Ref::yuvToRgb(q[0], q[1], q[2], q[0], q[1], q[2]);
                ASSERT_TRUE(sameBits(e, q, 3)) << "YUVtoRGB of " << r << "," << g << "," << b;
                ++checked;
            }
    // Hues on and around the sector bounds, and outside the circle.
    const double third = 2.0 * Ref::kPi / 3.0;
    // 0, 2π/3, 4π/3 and 2π are the bounds between hue sectors, and each is probed from both sides.
    for (double base : {0.0, third, 2.0 * third, 3.0 * third})
        for (int k = -4; k <= 4; ++k) {
            // nextafter moves one float step down for negative k and up otherwise, then k times
            // 1e-7 is added. At base 0, k = -4 gives a hue just below zero; at base 2π, positive k
            // goes past the full circle.
            const float h = std::nextafter(static_cast<float>(base), k < 0 ? -10.0f : 10.0f) + 1e-7f * k;
            float e[3], q[3];
            HSItoRGB(h, 0.6f, 0.4f, e[0], e[1], e[2]);
            Ref::hsiToRgb(h, 0.6f, 0.4f, q[0], q[1], q[2]);
            ASSERT_TRUE(sameBits(e, q, 3)) << "HSItoRGB at hue " << h;
        }
    // These inputs sit where a floor and a truncation disagree or nearly do (-0.5 floors to -1 but
    // truncates to 0), plus values far from zero on both sides.
    for (float x : {-3.5f, -1.0f, -0.5f, -1e-7f, 0.0f, 1e-7f, 0.5f, 2.999f, 3.0f, 12345.678f, -98765.4f})
        EXPECT_EQ(Entier(x), Ref::entier(x)) << x;
    EXPECT_GT(checked, 0);
}

TEST(ReferenceMedian, EveryRadiusAndAsymmetricWindows)
{
    const int w = 23, h = 17;
    // Four bytes per pixel, matching the argb8 format passed to the engine below.
    std::vector<unsigned char> src(4 * w * h);
    c_localRandom rng(31);
    for (auto& b : src)
        b = static_cast<unsigned char>(rng() % 256);
    // Clearing the low four bits of channel 2 on every third pixel leaves only 16 possible values
    // there, so many window entries tie.
    for (int p = 0; p < w * h; p += 3)
        src[4 * p + 2] &= 0xF0;  // repeated values, so ranks tie
    // Pairs of horizontal and vertical radius. 0,0 is a one-pixel window, and 1,3 and 4,6 are
    // asymmetric. 30 is wider than the 23-pixel frame, so that window reaches past both side edges
    // at once.
    const std::pair<int, int> radii[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 7}, {15, 15}, {1, 3}, {4, 6}, {30, 2}};
    for (const auto& r : radii) {
        // Both outputs start from the same -7 fill, so a float written by one implementation and
        // skipped by the other shows as a difference.
        std::vector<float> e(4 * w * h, -7.0f), q(4 * w * h, -7.0f);
        MedianRectangleFilter(w, h, r.first, r.second, DataStorage::PixelFormat::argb8(), src.data(), e.data());
        Ref::median(w, h, r.first, r.second, src.data(), q.data());
        EXPECT_TRUE(sameBits(e, q)) << "radii " << r.first << ", " << r.second;
    }
}

// -------------------------------------------------------------- multigrid --

// How the fixed cells are laid out.
enum class Fixing { Sparse, Dense, SingleCentre };

// One plane in two forms, the engine's grid and the reference's; fillGrids gives both identical
// values.
struct GridPair {
    ns_multigrid::Values engine;
    Ref::Grid reference;
};

// Sizes all grids to w by h and decides per cell whether it is fixed (tag 0) or free (tag 1),
// writing the same tag and start value to both sides. Per cell, the generator is drawn in a set
// order: one draw to decide, for the random layouts, then one for the value when the cell is fixed
// or the layout is dense.
void fillGrids(int w, int h, Fixing fixing, c_localRandom& rng, ns_multigrid::Tags& tags, Ref::TagGrid& refTags,
               GridPair& grid)
{
    tags.resize(w, h);
    // The reference tag grid starts with every cell free, and the loop then overwrites each cell.
    refTags = Ref::TagGrid(w, h, 1);
    grid.engine.resize(w, h);
    grid.reference = Ref::Grid(w, h);
    for (int p = 0; p < w * h; ++p) {
        bool fixed = false;
        switch (fixing) {
        case Fixing::Sparse: fixed = rng() % 50 == 0; break;
        case Fixing::Dense: fixed = rng() % 3 == 0; break;
        // The only fixed cell is index w*h/2, for example cell 24, the exact centre of the 7 x 7
        // grid. No draw is made for this decision.
        case Fixing::SingleCentre: fixed = p == w * h / 2; break;
        }
        tags.data[p] = fixed ? 0 : 1;
        refTags.tag[static_cast<std::size_t>(p)] = tags.data[p];
        // Free cells start from nonzero values in the dense layout, so that
        // the starting guess matters.
        float v = fixed ? randomValue(rng, 80) - 20.0f : (fixing == Fixing::Dense ? randomValue(rng, 14) : 0.0f);
        grid.engine.data[p] = v;
        grid.reference.value[static_cast<std::size_t>(p)] = v;
    }
}

TEST(ReferenceMultigrid, FullMultiGridVCycleSweepAndShrinkOnManyShapes)
{
    // Odd, even, square and long sides, from 5 x 9 up to 300 x 211, so that shrinking meets both
    // odd and even sizes.
    const std::pair<int, int> sizes[] = {{5, 9}, {7, 7}, {8, 13}, {33, 17}, {64, 64}, {101, 77}, {300, 211}};
    c_localRandom rng(12345);
    // Four engine threads for every size and layout in this test.
    ThreadCount threads(4);
    for (const auto& s : sizes) {
        const int w = s.first, h = s.second;
        // One generator runs on across all cases. Each size and layout gets different data, yet
        // the whole sequence repeats from seed 12345.
        for (Fixing fixing : {Fixing::Sparse, Fixing::Dense, Fixing::SingleCentre}) {
            SCOPED_TRACE(::testing::Message() << w << "x" << h << " layout " << static_cast<int>(fixing));
            ns_multigrid::Tags tags;
            Ref::TagGrid refTags;
            GridPair a;
            fillGrids(w, h, fixing, rng, tags, refTags, a);

            ns_multigrid::Tags coarse;
            ns_multigrid::ShrinkTags(coarse, tags);
            const Ref::TagGrid refCoarse = Ref::shrinkTags(refTags);
            ASSERT_EQ(coarse.width, refCoarse.width);
            ASSERT_EQ(coarse.height, refCoarse.height);
            // The width and height assertions come first because std::equal reads as many
            // reference tags as the coarse grid stores.
            EXPECT_TRUE(std::equal(coarse.storage.begin(), coarse.storage.end(), refCoarse.tag.begin()));

            // Three planes solved together must each equal the plain solve.
            ns_multigrid::Values twice(w, h), negated(w, h);
            // Doubled and negated copies of the plane. Doubling and negating a float are exact, so
            // all three start from exactly related values. Each is still compared with its own
            // reference solve, since rounding inside a solve need not scale along.
            Ref::Grid refTwice = a.reference, refNegated = a.reference;
            for (int p = 0; p < w * h; ++p) {
                twice.data[p] = refTwice.value[static_cast<std::size_t>(p)] = a.engine.data[p] * 2.0f;
                negated.data[p] = refNegated.value[static_cast<std::size_t>(p)] = -a.engine.data[p];
            }
            // The copy must be taken before FullMultiGridPlanes, which solves a.engine in place;
            // taken after, single would start from the solution.
            ns_multigrid::Values single(w, h);
            std::copy(a.engine.storage.begin(), a.engine.storage.end(), single.storage.begin());
            // The first plane is a.engine itself, so its result is read back from a.engine below.
            ns_multigrid::Values* planes[3] = {&a.engine, &twice, &negated};
            ns_multigrid::FullMultiGridPlanes(planes, 3, tags);
            ns_multigrid::FullMultiGrid(single, tags);
            Ref::fullMultiGrid(a.reference, refTags);
            Ref::fullMultiGrid(refTwice, refTags);
            Ref::fullMultiGrid(refNegated, refTags);
            EXPECT_TRUE(sameBits(a.engine.storage, a.reference.value)) << "FullMultiGridPlanes";
            EXPECT_TRUE(sameBits(twice.storage, refTwice.value)) << "FullMultiGridPlanes, second plane";
            EXPECT_TRUE(sameBits(negated.storage, refNegated.value)) << "FullMultiGridPlanes, third plane";
            // The one-plane solve is held to the same reference as the first of the three planes,
            // so solving planes together must not change any plane's bits.
            EXPECT_TRUE(sameBits(single.storage, a.reference.value)) << "FullMultiGrid";

            // One V-cycle and one sweep with a nonzero right-hand side.
            ns_multigrid::Values u(w, h), f(w, h);
            Ref::Grid refU(w, h), refF(w, h);
            for (int p = 0; p < w * h; ++p) {
                u.data[p] = refU.value[static_cast<std::size_t>(p)] = randomValue(rng, 60);
                f.data[p] = refF.value[static_cast<std::size_t>(p)] = randomValue(rng, 6) - 3.0f;
            }
            ns_multigrid::VCycle(u, f, tags);
            Ref::vCycle(refU, refF, refTags);
            EXPECT_TRUE(sameBits(u.storage, refU.value)) << "VCycle";
            // The sweep starts from the u the V-cycle left behind, so its check means most when
            // the V-cycle check above passed.
            ns_multigrid::IterateGaussSeidel(u, f, tags);
            Ref::gaussSeidel(refU, refF, refTags);
            EXPECT_TRUE(sameBits(u.storage, refU.value)) << "IterateGaussSeidel";
        }
    }
}

// -------------------------------------------------------------- direction --

// A luma plane of blocks and noise: strong edges between flat blocks.
std::vector<float> blockPlane(int w, int h, int blockW, int blockH, std::uint32_t seed)
{
    // Each block gets 0, 60 or 120 from (x / blockW + y / blockH) % 3, plus noise 0..7. With 40 x
    // 55 blocks, pixel (85, 60) sums to 2 + 1 = 3, giving 0 plus noise, and (45, 0) gives 60 plus
    // noise. Neighbouring blocks thus differ by 60 or 120, far above the noise.
    std::vector<float> plane(static_cast<std::size_t>(w) * h);
    c_localRandom rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            plane[static_cast<std::size_t>(y) * w + x] =
                static_cast<float>((x / blockW + y / blockH) % 3) * 60.0f + static_cast<float>(rng() % 8);
    return plane;
}

TEST(ReferenceDirection, GradientsAndDirectionOnSmallFrames)
{
    const std::pair<int, int> sizes[] = {{40, 30}, {200, 150}, {13, 300}};
    c_localRandom rng(99);
    // The three sizes run on 1, 4 and 7 threads in turn. The ThreadCount in the loop body sets the
    // count back to 0 at the end of every pass.
    int threadCount = 1;
    for (const auto& s : sizes) {
        const int w = s.first, h = s.second;
        const std::size_t n = static_cast<std::size_t>(w) * h;
        ThreadCount threads(threadCount);
        threadCount += 3;
        std::vector<float> in(n);
        for (std::size_t p = 0; p < n; ++p)
            in[p] = static_cast<float>((p % w) * (p / w) % 97) + static_cast<float>(rng() % 20);
        std::vector<float> gx(n), gy(n), mag(n), rgx(n), rgy(n), rmag(n);
        // Both gradient steps read the same input and write to their own arrays, which are then
        // compared one by one.
        MakeGrads(0.85f, w, h, in.data(), gx.data(), gy.data(), mag.data());
        Ref::makeGrads(0.85f, w, h, in.data(), rgx.data(), rgy.data(), rmag.data());
        EXPECT_TRUE(sameBits(gx, rgx)) << w << "x" << h << " gx";
        EXPECT_TRUE(sameBits(gy, rgy)) << w << "x" << h << " gy";
        EXPECT_TRUE(sameBits(mag, rmag)) << w << "x" << h << " magnitude";
        // Threshold 0 fixes every pixel with a gradient, 1e9 none (the
        // twenty random points alone, which all agree), `few` about ten
        // measured pixels, so that the random points lie among measured ones.
        std::vector<float> squared(n);
        // Squared magnitudes are sorted ascending, and few is the square root of the tenth
        // largest. The smallest frame here has 1,200 pixels, so n - 10 stays in range.
        for (std::size_t p = 0; p < n; ++p)
            squared[p] = gx[p] * gx[p] + gy[p] * gy[p];
        std::sort(squared.begin(), squared.end());
        const float few = std::sqrt(squared[n - 10]);
        std::size_t measured = 0;
        // The count compares against few * few, a square root squared again that may round either
        // way, which is why the bounds are loose rather than an exact count.
        for (std::size_t p = 0; p < n; ++p)
            measured += gx[p] * gx[p] + gy[p] * gy[p] > few * few ? 1 : 0;
        EXPECT_GT(measured, 0u);
        EXPECT_LT(measured, 20u);
        for (float threshold : {0.0f, 26.0f, 80.0f, 1e9f, few}) {
            std::vector<float> angle(n), refAngle(n);
            // The whole frame is the rectangle. The engine reads its own gradients and the
            // reference its own, which were checked equal just above.
            MakeDirection(Detail::RectT<int>{0, 0, w, h}, threshold, angle.data(), gx.data(), gy.data());
            Ref::makeDirection(w, h, threshold, refAngle.data(), rgx.data(), rgy.data());
            EXPECT_TRUE(sameBits(angle, refAngle)) << w << "x" << h << " threshold " << threshold;
        }
    }
}

TEST(ReferenceDirection, ReduceAndExpandValues)
{
    const int w = 29, h = 22;
    c_localRandom rng(4);
    MatrixDynamic<unsigned char> tags(w, h);
    MatrixDynamic<float> values(w, h);
    Ref::TagGrid refTags(w, h, 1);
    Ref::Grid refValues(w, h);
    for (int p = 0; p < w * h; ++p) {
        // About one cell in five is fixed (tag 0) and the rest free; values lie in [-10, 40).
        tags.data[p] = refTags.tag[static_cast<std::size_t>(p)] = rng() % 5 == 0 ? 0 : 1;
        values.data[p] = refValues.value[static_cast<std::size_t>(p)] = randomValue(rng, 50) - 10.0f;
    }
    const Ref::TagGrid refCoarseTags = Ref::reduceTags(refTags);
    // The coarse tags come from the reference and are copied into the engine's grid, so this test
    // compares only the value reduction, not the tag reduction.
    MatrixDynamic<unsigned char> coarseTags(refCoarseTags.width, refCoarseTags.height);
    std::copy(refCoarseTags.tag.begin(), refCoarseTags.tag.end(), coarseTags.storage.begin());
    MatrixDynamic<float> coarse(refCoarseTags.width, refCoarseTags.height);
    reduceValues(tags, values, coarseTags, coarse);
    Ref::Grid refCoarse = Ref::reduceValues(refTags, refValues, refCoarseTags);
    EXPECT_TRUE(sameBits(coarse.storage, refCoarse.value)) << "reduceValues";

    // Expand a coarse plane with distinct values everywhere, not only where
    // the reduction put something.
    for (std::size_t i = 0; i < coarse.size(); ++i)
        coarse.data[i] = refCoarse.value[i] = randomValue(rng, 90) - 45.0f;
    // Both sides expand into their fine planes, which are then compared over every cell.
    expandValues(tags, values, coarse);
    Ref::expandValues(refTags, refValues, refCoarse);
    EXPECT_TRUE(sameBits(values.storage, refValues.value)) << "expandValues";
}

// Just above 2,359,296 pixels, so solved on the grid reduced 3 x 3.
TEST(ReferenceDirection, LargeFrameOnTheReducedGrid)
{
    // 1537 x 1536 = 2,360,832 pixels, one column more than 1536 x 1536.
    const int w = 1537, h = 1536;
    // If the limit were above this frame's size, the test would stop here rather than compare a
    // path other than the reduced one.
    ASSERT_GE(static_cast<long long>(w) * h, kReducedGridPixels);
    const std::size_t n = static_cast<std::size_t>(w) * h;
    const std::vector<float> in = blockPlane(w, h, 40, 55, 5);
    std::vector<float> gx(n), gy(n);
    {
        ThreadCount threads(8);
        // nullptr: no magnitude plane is requested, since only gx and gy feed the direction.
        MakeGrads(0.85f, w, h, in.data(), gx.data(), gy.data(), nullptr);
    }
    std::vector<float> angle(n), refAngle(n);
    {
        ThreadCount threads(8);
        MakeDirection(Detail::RectT<int>{0, 0, w, h}, 60.0f, angle.data(), gx.data(), gy.data());
    }
    // The reference gets the engine's gradients, so this test compares only the direction step.
    // Both ThreadCount blocks have ended before this call.
    Ref::makeDirection(w, h, 60.0f, refAngle.data(), gx.data(), gy.data());
    EXPECT_TRUE(sameBits(angle, refAngle));
}

// ------------------------------------------------------------ deformation --

TEST(ReferenceDeformation, BiCubicAndEveryDetailOfTheRange)
{
    c_localRandom rng(8);
    // A 7 x 7 grid of values in [-20, 20); the 7 passed with each call below matches its width.
    std::vector<float> grid(7 * 7);
    for (auto& v : grid)
        v = randomValue(rng, 40) - 20.0f;
    // x runs 1, 1.29, ... to about 3.9 and y runs 1, 1.37, ... to about 3.96. That gives 99 points
    // with fractional parts in both directions, away from the grid's edges.
    for (float y = 1.0f; y <= 4.0f; y += 0.37f)
        for (float x = 1.0f; x <= 4.0f; x += 0.29f) {
            const float e = BiCubic(x, y, 7, grid.data());
            const float q = Ref::biCubic(x, y, 7, grid.data());
            EXPECT_TRUE(sameBits(&e, &q, 1)) << "BiCubic at " << x << ", " << y;
        }

    const int w = 61, h = 37;
    // Details 2 and 25 are the ends of the slider range used in kMinimum and kMaximum; 5 and 12
    // lie between them.
    for (int detail : {2, 5, 12, 25}) {
        // The odd details, 5 and 25, run on three threads; the even ones run on one.
        ThreadCount threads(detail % 2 ? 3 : 1);
        std::vector<float> image(4 * w * h);
        for (auto& v : image)
            v = randomValue(rng, 256);
        std::vector<float> refImage = image;
        // Separate generators share one seed. Comparing their states afterwards checks that both
        // drew the same count of numbers, not only that the pixels agree.
        c_localRandom engineRng(77 + detail);
        Ref::Random refRng(77 + detail);
        Deformation(Detail::SizeT<int>{w, h}, Detail::RectT<int>{0, 0, w, h}, detail, 13.7f, engineRng,
                    image.data());
        // The reference takes the frame size and the rectangle corners as plain ints: width,
        // height, x0, y0, x1, y1.
        Ref::deformation(w, h, 0, 0, w, h, detail, 13.7f, refRng, refImage.data());
        EXPECT_TRUE(sameBits(image, refImage)) << "detail " << detail;
        EXPECT_EQ(engineRng.state, refRng.state) << "detail " << detail;
    }

    // A rectangle inside a larger frame: grid coordinates come from frame
    // positions, clamping from the rectangle's size.
    {
        // A 54 x 41 rectangle at (17, 9) in a 90 x 70 frame; the image holds only the rectangle's
        // pixels.
        const int fw = 90, fh = 70, x0 = 17, y0 = 9, x1 = 71, y1 = 50;
        const int rw = x1 - x0, rh = y1 - y0;
        std::vector<float> image(4 * rw * rh);
        for (auto& v : image)
            v = randomValue(rng, 256);
        std::vector<float> refImage = image;
        c_localRandom engineRng(5);
        Ref::Random refRng(5);
        Deformation(Detail::SizeT<int>{fw, fh}, Detail::RectT<int>{x0, y0, x1, y1}, 7, 9.25f, engineRng,
                    image.data());
        Ref::deformation(fw, fh, x0, y0, x1, y1, 7, 9.25f, refRng, refImage.data());
        EXPECT_TRUE(sameBits(image, refImage)) << "rectangle inside the frame";
        EXPECT_EQ(engineRng.state, refRng.state);
    }
}

// ---------------------------------------------------------------- strokes --

// A source plane of 4 floats per pixel: flat patches with soft noise, so
// that strokes meet both similar and different colours.
std::vector<float> sourcePlane(int w, int h, std::uint32_t seed)
{
    // Four floats per pixel; the fourth is never written and stays 0.
    std::vector<float> plane(4 * static_cast<std::size_t>(w) * h, 0.0f);
    c_localRandom rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &plane[4 * (static_cast<std::size_t>(y) * w + x)];
            // patch cycles 0..3 over 9 x 7 tiles. Pixel (20, 10) gives 2 + 2 * 1 = 4, so patch 0,
            // near (40, 200, 30) after the lines below.
            const int patch = (x / 9 + 2 * (y / 7)) % 4;
            p[0] = static_cast<float>(40 + 60 * patch) + randomValue(rng, 6);
            p[1] = static_cast<float>(200 - 45 * patch) + randomValue(rng, 6);
            p[2] = patch == 2 ? 128.0f : static_cast<float>(30 + 50 * patch) + randomValue(rng, 6);  // some greys
            // On patch 2 all three colour channels become 128, an exact grey. The noise drawn for
            // the first two channels is discarded but still advances the generator.
            if (patch == 2)
                p[0] = p[1] = p[2];
        }
    return plane;
}

// Outputs of a brush of n bristles: x and y positions, three floats each of sampled and paint
// colour, and one flag per bristle. Both sets start from the same -1 and 9 fills, so a field that
// one implementation writes and the other skips shows as a difference.
struct Bristles {
    std::vector<float> x, y, sampled, paint;
    std::vector<int> flag;
    explicit Bristles(int n) : x(n, -1.0f), y(n, -1.0f), sampled(3 * n, -1.0f), paint(3 * n, -1.0f), flag(n, 9) {}
};

::testing::AssertionResult sameBristles(const Bristles& e, const Bristles& q)
{
    // Flags are compared as integers first, then each float vector in turn; the first failing
    // comparison is returned with its message.
    if (e.flag != q.flag)
        return ::testing::AssertionFailure() << "flags differ";
    for (const auto& pair : {std::make_pair(&e.x, &q.x), std::make_pair(&e.y, &q.y),
                             std::make_pair(&e.sampled, &q.sampled), std::make_pair(&e.paint, &q.paint)}) {
        auto r = sameBits(*pair.first, *pair.second);
        if (!r)
            return r;
    }
    return ::testing::AssertionSuccess();
}

TEST(ReferenceStrokes, BrushLengthAndPaintOfManyStrokes)
{
    const int w = 53, h = 41;
    const std::vector<float> source = sourcePlane(w, h, 3);
    // Canvas and source come from different seeds, so the canvas does not start equal to the
    // source.
    std::vector<float> canvas = sourcePlane(w, h, 4), coverage(static_cast<std::size_t>(w) * h);
    c_localRandom setup(17);
    for (auto& c : coverage)
        c = setup() % 4 == 0 ? 0.0f : randomValue(setup, 6);  // some uncovered, some above 3.2
    std::vector<float> refCanvas = canvas, refCoverage = coverage;

    // rng and refRng feed only the functions under test. setup supplies every input, so the inputs
    // stay the same even if the tested functions draw differently.
    c_localRandom rng(2024);
    Ref::Random refRng(2024);
    // One jitter triple per stroke, cycling over none, all three, and each one alone. The entries
    // are passed in the order 1, 2, 0 to both functions.
    const float jitters[][3] = {{0, 0, 0}, {90, 40, 20}, {30, 0, 0}, {0, 25, 0}, {0, 0, 7}};
    int paintingBristles = 0;
    long long updates = 0;
    for (int stroke = 0; stroke < 60; ++stroke) {
        SCOPED_TRACE(::testing::Message() << "stroke " << stroke);
        // Inputs of the stroke from a generator of their own.
        const float x = static_cast<float>(setup() % w), y = static_cast<float>(setup() % h);
        // theta in [0, 7) covers a little over a full turn. (sin, -cos) is a unit vector, and at
        // theta 0 it points to smaller y.
        const float theta = randomValue(setup, 7);
        const float dx = std::sin(theta), dy = -std::cos(theta);
        const float size = 1.0f + randomValue(setup, 12);
        // Between 1 and 24 bristles per stroke.
        const int n = 1 + setup() % 24;
        const float tolerance = 5.0f + randomValue(setup, 60);
        const float* jitter = jitters[stroke % 5];
        const float* seed = &source[4 * (static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x))];
        Bristles e(n), q(n);
        GetBrush(rng, w, h, n, size, x, y, dx, dy, seed, tolerance, jitter[1], jitter[2], jitter[0], source.data(),
                 e.x.data(), e.y.data(), e.sampled.data(), e.paint.data(), e.flag.data());
        Ref::getBrush(refRng, w, h, n, size, x, y, dx, dy, seed, tolerance, jitter[1], jitter[2], jitter[0],
                      source.data(), q.x.data(), q.y.data(), q.sampled.data(), q.paint.data(), q.flag.data());
        ASSERT_TRUE(sameBristles(e, q)) << "GetBrush";
        // The generator states must match too, so later strokes start from the same draws.
        ASSERT_EQ(rng.state, refRng.state) << "GetBrush draws";

        const float maxLength = 3.0f + randomValue(setup, 30);
        // A random sign makes the stroke vector point along the direction or against it.
        const float sign = setup() % 2 ? 1.0f : -1.0f;
        const float vx = sign * maxLength * dx, vy = sign * maxLength * dy;
        // lengthTolerance is between one and two times the brush tolerance.
        const float lengthTolerance = tolerance * (1.0f + randomValue(setup, 1));
        float forward = 0.0f, backward = 0.0f, refForward = 0.0f, refBackward = 0.0f;
        // GetLenStroke returns an extent and writes forward and backward through its references;
        // all three are compared as bits. Each side uses its own bristles, already shown equal.
        const float extent = GetLenStroke(forward, backward, w, h, n, lengthTolerance, maxLength, vx, vy, e.x.data(),
                                          e.y.data(), e.sampled.data(), source.data(), e.flag.data());
        const float refExtent =
            Ref::getLenStroke(refForward, refBackward, w, h, n, lengthTolerance, maxLength, vx, vy, q.x.data(),
                              q.y.data(), q.sampled.data(), source.data(), q.flag.data());
        const float got[3] = {extent, forward, backward}, want[3] = {refExtent, refForward, refBackward};
        ASSERT_TRUE(sameBits(got, want, 3)) << "GetLenStroke";
        // Only bristles with a nonzero flag are measured. Both functions get the engine's bristle,
        // so any difference lies in the measurement itself.
        for (int i = 0; i < n; ++i)
            if (e.flag[i] != 0) {
                const float one = GetSizeStroke(w, h, maxLength, vx, vy, lengthTolerance, e.x[i], e.y[i],
                                                &e.sampled[3 * i], source.data());
                const float refOne = Ref::getSizeStroke(w, h, maxLength, vx, vy, lengthTolerance, e.x[i], e.y[i],
                                                        &e.sampled[3 * i], source.data());
                ASSERT_TRUE(sameBits(&one, &refOne, 1)) << "GetSizeStroke of bristle " << i;
                ++paintingBristles;
            }

        const float hair = 0.3f + randomValue(setup, 3);
        const float spread = 0.25f + randomValue(setup, 25);
        // PaintStroke returns its count of pixel updates and changes coverage and canvas in place.
        // These carry into the next stroke, so every check in the loop is an ASSERT: after one
        // mismatch, every later stroke would differ too.
        const long long made =
            PaintStroke(rng, forward, backward, w, h, e.x.data(), e.y.data(), n, maxLength, vx, vy, hair,
                        e.paint.data(), spread, coverage.data(), canvas.data(), e.flag.data());
        const long long refMade = Ref::paintStroke(refRng, refForward, refBackward, w, h, q.x.data(), q.y.data(), n,
                                                   maxLength, vx, vy, hair, q.paint.data(), spread,
                                                   refCoverage.data(), refCanvas.data(), q.flag.data());
        ASSERT_EQ(made, refMade) << "PaintStroke pixel updates";
        ASSERT_TRUE(sameBits(coverage, refCoverage)) << "PaintStroke coverage";
        ASSERT_TRUE(sameBits(canvas, refCanvas)) << "PaintStroke canvas";
        ASSERT_EQ(rng.state, refRng.state) << "PaintStroke draws";
        updates += made;
    }
    // The strokes did something worth comparing.
    EXPECT_GT(paintingBristles, 100);
    EXPECT_GT(updates, 1000);
}

// ----------------------------------------------------------------- Filter --

enum class AlphaLayout {
    Opaque,
    Sparse,  // every seventh pixel of a diagonal pattern gets a random alpha
    Ramp,    // alpha rises from 0 at the left edge to 255 at the right
    Flat,    // opaque, and every pixel the same colour
};

// A synthetic A,R,G,B frame: a disc, colour ramps, a product pattern and
// noise, so that it has edges, flat areas and texture.
std::vector<unsigned char> paintFrame(int w, int h, AlphaLayout alpha)
{
    std::vector<unsigned char> frame(4 * static_cast<std::size_t>(w) * h);
    // Fixed seed: every call with the same size and layout returns the same frame. The table check
    // below relies on this when it rebuilds a case's frame.
    c_localRandom rng(99);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &frame[4 * (static_cast<std::size_t>(y) * w + x)];
            // Noise is drawn for every pixel before the alpha, so the Sparse layout's extra draws
            // shift the noise of the pixels after them.
            const int noise = rng() % 16;
            switch (alpha) {
            case AlphaLayout::Opaque:
            case AlphaLayout::Flat: p[0] = 255; break;
            case AlphaLayout::Sparse:
                // Pixels whose x + y is a multiple of 7 get a random alpha, about one in seven.
                p[0] = (x + y) % 7 ? 255 : static_cast<unsigned char>(rng() % 256);
                break;
            // x * 255 / (w - 1) in integers; with w = 46, x = 22 gives 5610 / 45 = 124. w must be
            // above 1.
            case AlphaLayout::Ramp: p[0] = static_cast<unsigned char>(x * 255 / (w - 1)); break;
            }
            if (alpha == AlphaLayout::Flat) {
                p[1] = p[2] = p[3] = 120;
                // Flat pixels skip the colour rules, so the whole frame is one grey of 120.
                continue;
            }
            // The disc is centred, with squared radius w * w / 9 in integer division; for w = 48
            // that is 256, a radius of 16.
            const bool disc = (x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) < w * w / 9;
            // Outside the disc, x * 5 wraps modulo 256 when converted to unsigned char: x = 60
            // gives 300, stored as 44. y * 6 + noise wraps the same way below.
            p[1] = disc ? 200 : static_cast<unsigned char>(x * 5);
            p[2] = static_cast<unsigned char>(y * 6 + noise);
            p[3] = disc ? 40 : static_cast<unsigned char>((x * y) & 255);
        }
    return frame;
}

using F = Velmora_paramsUI;

// One row of the Filter table. The name also names the test instance, the settings override fields
// of a fresh Velmora_paramsUI, and threads is the count for the run into a separate frame.
struct FilterCase {
    const char* name;
    int width, height;
    std::vector<std::pair<int, int>> settings;  // field, slider value
    AlphaLayout alpha;
    int threads;  // for the copy; the in-place run uses another count
};

// GoogleTest calls PrintTo to show the parameter in messages, so a failing case appears by its
// name instead of as raw bytes.
void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.name;
}

// Every slider at the lower end of its range, and at the upper end.
const std::vector<std::pair<int, int>> kMinimum = {
    {F::Region, 1},          {F::GradientLevel, 0},   {F::Factor, 1},          {F::ToleranceStroke, 5},
    {F::Finishing, 0},       {F::Relief, 0},          {F::VividStroke, 0},     {F::Seed, 0},
    {F::ThicknessStroke, 1}, {F::LengthStroke, 1},    {F::MinLengthStroke, 1}, {F::ThicknessHair, 10},
    {F::DensityHair, 1},     {F::SpreadStroke, 1},    {F::StrokeHue, 0},       {F::StrokeSaturation, 0},
    {F::StrokeLuminance, 0}, {F::DeformationAmount, 0}, {F::DeformationDetail, 2}, {F::DeformationRandom, 0}};
// The upper ends: StrokeHue 90, StrokeSaturation 40, DeformationDetail 25 and both seeds 9999, in
// the same field order as kMinimum.
const std::vector<std::pair<int, int>> kMaximum = {
    {F::Region, 15},           {F::GradientLevel, 100},     {F::Factor, 10},           {F::ToleranceStroke, 100},
    {F::Finishing, 100},       {F::Relief, 100},            {F::VividStroke, 100},     {F::Seed, 9999},
    {F::ThicknessStroke, 100}, {F::LengthStroke, 100},      {F::MinLengthStroke, 100}, {F::ThicknessHair, 100},
    {F::DensityHair, 100},     {F::SpreadStroke, 100},      {F::StrokeHue, 90},        {F::StrokeSaturation, 40},
    {F::StrokeLuminance, 100}, {F::DeformationAmount, 100}, {F::DeformationDetail, 25}, {F::DeformationRandom, 9999}};

// Each row is run by the parametrised test below. Names must stay unique and made of letters and
// digits, since they become test names.
const FilterCase kFilterCases[] = {
    {"Default", 48, 36, {}, AlphaLayout::Opaque, 1},
    {"DefaultPartialAlphaGoesWhite", 40, 40, {}, AlphaLayout::Sparse, 3},
    {"ColourJitterAtMaxima", 50, 34, {{F::StrokeHue, 90}, {F::StrokeSaturation, 40}, {F::StrokeLuminance, 100}},
     AlphaLayout::Opaque, 8},
    {"DeformationDetail2", 44, 38, {{F::DeformationAmount, 30}, {F::DeformationDetail, 2}, {F::DeformationRandom, 77}},
     AlphaLayout::Sparse, 2},
    {"DeformationDetail5", 44, 38, {{F::DeformationAmount, 30}, {F::DeformationDetail, 5}, {F::DeformationRandom, 7}},
     AlphaLayout::Ramp, 1},
    {"DeformationDetail12", 60, 45,
     {{F::DeformationAmount, 100}, {F::DeformationDetail, 12}, {F::DeformationRandom, 1}}, AlphaLayout::Ramp, 8},
    {"DeformationDetail25", 52, 47,
     {{F::DeformationAmount, 64}, {F::DeformationDetail, 25}, {F::DeformationRandom, 9999}}, AlphaLayout::Opaque, 3},
    {"ReliefAndVivid", 52, 40, {{F::Relief, 80}, {F::VividStroke, 40}, {F::Finishing, 30}}, AlphaLayout::Opaque, 2},
    {"ReliefAtMaximumNoVivid", 46, 40, {{F::Relief, 100}, {F::VividStroke, 0}}, AlphaLayout::Ramp, 1},
    {"VividAtMaximumNoRelief", 46, 40, {{F::Relief, 0}, {F::VividStroke, 100}}, AlphaLayout::Opaque, 8},
    {"FineStrokes", 64, 48,
     {{F::Region, 2}, {F::GradientLevel, 18}, {F::Factor, 1}, {F::ToleranceStroke, 22}, {F::Finishing, 2},
      {F::Relief, 7}, {F::VividStroke, 5}, {F::ThicknessStroke, 17}, {F::LengthStroke, 20},
      {F::MinLengthStroke, 10}, {F::ThicknessHair, 15}, {F::DensityHair, 50}, {F::SpreadStroke, 100}},
     AlphaLayout::Opaque, 3},
    {"AllAtMinimum", 40, 32, kMinimum, AlphaLayout::Opaque, 2},
    {"AllAtMaximum", 40, 32, kMaximum, AlphaLayout::Sparse, 8},
    {"Seed27", 45, 33, {{F::Seed, 27}, {F::Region, 7}, {F::ThicknessHair, 100}, {F::DensityHair, 100}},
     AlphaLayout::Opaque, 1},
    {"FlatFrame", 30, 30, {{F::GradientLevel, 100}}, AlphaLayout::Flat, 3},
    {"FlatFrameDeformed", 30, 30, {{F::DeformationAmount, 50}, {F::DeformationDetail, 5}}, AlphaLayout::Flat, 2},
    // Strokes can never reach the minimum length (a stroke this short ends
    // after one 2.5-pixel step each way, under the 10.5 pixels asked for):
    // the run ends at the rejection limit and the gap fill paints the frame.
    {"EveryStrokeRejected", 110, 90, {{F::LengthStroke, 1}, {F::MinLengthStroke, 100}, {F::DensityHair, 1}},
     AlphaLayout::Opaque, 1},
    // Long minimum lengths with the lowest tolerance: many strokes are
    // rejected, and the strokes accepted after them depend on how far the
    // tolerance has grown (in the second case to several times its start).
    {"ManyRejectionsThenAccepted", 60, 50, {{F::ToleranceStroke, 5}, {F::MinLengthStroke, 70}, {F::Finishing, 0}},
     AlphaLayout::Opaque, 3},
    {"ToleranceGrownFarByRejections", 60, 50,
     {{F::ToleranceStroke, 5}, {F::MinLengthStroke, 74}, {F::Finishing, 0}}, AlphaLayout::Opaque, 8},
    {"TallNarrow", 10, 70, {{F::Relief, 50}}, AlphaLayout::Opaque, 8},
};

class ReferenceFilter : public ::testing::TestWithParam<FilterCase> {};

// Runs the reference once, then compares against its output: the engine into a separate frame, the
// engine in place on another thread count, and the reference in place.
TEST_P(ReferenceFilter, SameBytesAndStrokeCountsInPlaceAndNot)
{
    const FilterCase& c = GetParam();
    const int w = c.width, h = c.height;
    Velmora_paramsUI ui;
    for (const auto& s : c.settings)
        ui[s.first] = s.second;
    const Velmora_paramsCalc calc(ui);
    const std::vector<unsigned char> src = paintFrame(w, h, c.alpha);

    // The reference output starts as 0xA5 and the engine's copy as 0x5A, so a byte left unwritten
    // by either side differs between them.
    std::vector<unsigned char> reference(src.size(), 0xA5);
    const Ref::FilterCounts refCounts = Ref::filter(w, h, src.data(), reference.data(), calc);

    // Into a separate frame: every byte must be written.
    std::vector<unsigned char> copy(src.size(), 0x5A);
    FilterStats stats;
    {
        ThreadCount threads(c.threads);
        // FilterMeasured also fills stats, whose stroke and pixel counts are checked below against
        // the reference's counts.
        ASSERT_TRUE(FilterMeasured(Detail::SizeT<int>{w, h}, src.data(), copy.data(), calc, &stats));
    }
    EXPECT_TRUE(sameBytes(copy, reference)) << "into a separate frame, " << c.threads << " threads";
    EXPECT_EQ(stats.acceptedStrokes, refCounts.accepted);
    EXPECT_EQ(stats.rejectedStrokes, refCounts.rejected);
    EXPECT_EQ(stats.gapFillStrokes, refCounts.gapFill);
    EXPECT_EQ(stats.pixelsPainted, refCounts.pixelUpdates);

    // In place, through the plain entry point, on another thread count.
    std::vector<unsigned char> inPlace = src;
    {
        // Runs on one thread if the copy ran on more, otherwise on four, so every case runs on two
        // different counts.
        ThreadCount threads(c.threads == 1 ? 4 : 1);
        // Source and destination are one buffer with the same row stride of 4 * w bytes.
        ASSERT_TRUE(Filter(Detail::SizeT<int>{w, h}, inPlace.data(), 4 * w, inPlace.data(), 4 * w, 0, calc));
    }
    EXPECT_TRUE(sameBytes(inPlace, reference)) << "in place";

    // The reference in place too: it must not depend on a separate output.
    std::vector<unsigned char> refInPlace = src;
    // Runs on its own copy of the source, separate from every buffer compared above.
    Ref::filter(w, h, refInPlace.data(), refInPlace.data(), calc);
    EXPECT_TRUE(sameBytes(refInPlace, reference)) << "reference in place";
}

// The fourth argument turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(Cases, ReferenceFilter, ::testing::ValuesIn(kFilterCases),
                         [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// The table above must reach the paths it is meant to reach (both ends of
// the stroke run, rejections between accepted strokes, a tolerance grown far
// beyond its start), or its comparisons say little.
TEST(ReferenceFilterTable, CasesReachTheirPaths)
{
    // Finds the named case, rebuilds its frame and settings, and runs only the reference,
    // returning its counts. An unknown name adds a failure and returns default counts.
    auto run = [](const char* name) {
        for (const FilterCase& c : kFilterCases) {
            if (std::string(c.name) != name)
                continue;
            Velmora_paramsUI ui;
            for (const auto& s : c.settings)
                ui[s.first] = s.second;
            const std::vector<unsigned char> src = paintFrame(c.width, c.height, c.alpha);
            std::vector<unsigned char> out(src.size());
            return Ref::filter(c.width, c.height, src.data(), out.data(), Velmora_paramsCalc(ui));
        }
        ADD_FAILURE() << "no case " << name;
        return Ref::FilterCounts();
    };
    // Some strokes accepted and fewer rejections than the limit, so this run ended without
    // reaching the rejection limit.
    const Ref::FilterCounts byScore = run("Default");
    EXPECT_GT(byScore.accepted, 0);
    EXPECT_LT(byScore.rejected, Ref::kMaxRejections);

    // Exactly the full rejection limit, no stroke accepted, and gap-fill strokes painted the
    // frame.
    const Ref::FilterCounts allRejected = run("EveryStrokeRejected");
    EXPECT_EQ(allRejected.rejected, Ref::kMaxRejections);
    EXPECT_EQ(allRejected.accepted, 0);
    EXPECT_GT(allRejected.gapFill, 0);

    // Over 100 rejections and over 100 accepted strokes while staying below the limit, so both
    // paths occur in one run.
    const Ref::FilterCounts mixed = run("ManyRejectionsThenAccepted");
    EXPECT_GT(mixed.rejected, 100);
    EXPECT_LT(mixed.rejected, Ref::kMaxRejections);
    EXPECT_GT(mixed.accepted, 100);

    // Over 100,000 rejections, still below the limit, with over 100 strokes accepted as well.
    const Ref::FilterCounts grown = run("ToleranceGrownFarByRejections");
    EXPECT_GT(grown.rejected, 100000);
    EXPECT_LT(grown.rejected, Ref::kMaxRejections);
    EXPECT_GT(grown.accepted, 100);
}

// Frames with a side of 9: the engine must copy them unchanged into a separate frame and leave
// them untouched in place, matching the reference.
TEST(ReferenceFilterSmallFrames, AreCopiedUnchangedOrLeftAlone)
{
    const Velmora_paramsCalc calc{Velmora_paramsUI()};
    for (const auto& size : {std::make_pair(9, 100), std::make_pair(100, 9), std::make_pair(9, 9)}) {
        const int w = size.first, h = size.second;
        const std::vector<unsigned char> src = paintFrame(w, h, AlphaLayout::Sparse);
        // Different fills, 0x11 and 0x22, so a byte left unwritten by either side shows in the
        // first comparison.
        std::vector<unsigned char> engine(src.size(), 0x11), reference(src.size(), 0x22);
        // Filter still reports success for these frames.
        EXPECT_TRUE(Filter(Detail::SizeT<int>{w, h}, src.data(), 4 * w, engine.data(), 4 * w, 0, calc));
        Ref::filter(w, h, src.data(), reference.data(), calc);
        EXPECT_TRUE(sameBytes(engine, reference)) << w << "x" << h;
        EXPECT_TRUE(sameBytes(engine, src)) << w << "x" << h;
        std::vector<unsigned char> inPlace = src;
        EXPECT_TRUE(Filter(Detail::SizeT<int>{w, h}, inPlace.data(), 4 * w, inPlace.data(), 4 * w, 0, calc));
        EXPECT_TRUE(sameBytes(inPlace, src)) << w << "x" << h << " in place";
    }
}

} // namespace

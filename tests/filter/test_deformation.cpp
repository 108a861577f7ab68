/*
 * Tests the Deformation warp and its BiCubic sampler using images whose channels 0 and 1 hold
 * their own x and y. After a warp, those channels therefore read back the source position each
 * pixel was sampled from. The tests check that zero amplitude changes only the last column and
 * row, and that offsets depend on the random state rather than on image content. They also check
 * that a run takes 2 * (detail + 3)^2 draws, that invalid detail values or rectangles leave both
 * the image and the generator untouched, and that neither the thread count nor a caller's scratch
 * plane changes the bytes.
 */
#include "Deformation.h"
#include "LocalRandom.h"
#include "ParallelRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace Selvo;

namespace {

// Counts the calls of before() needed to reach the state of after, by stepping a copy (passed by
// value) one draw at a time; returns -1 if 100000000 steps do not reach it. Equal state members
// are taken as the generators being in step.
long long drawsBetween(c_localRandom before, const c_localRandom& after)
{
    for (long long k = 0; k < 100000000; ++k) {
        if (before.state == after.state)
            return k;
        before();
    }
    return -1;
}

// Channel 0 holds x, channel 1 holds y, channel 2 noise, channel 3 a constant.
std::vector<float> coordinateImage(int w, int h, unsigned noiseSeed)
{
    // Four interleaved floats per pixel; the size is computed in size_t so that w * h cannot
    // overflow int.
    std::vector<float> img(4 * static_cast<std::size_t>(w) * h);
    c_localRandom rng(noiseSeed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &img[4 * (static_cast<std::size_t>(y) * w + x)];
            p[0] = static_cast<float>(x);
            p[1] = static_cast<float>(y);
            // Noise comes from its own generator, so images built with different noiseSeed values
            // differ only in channel 2.
            p[2] = static_cast<float>(rng() % 256);
            p[3] = 200.0f;
        }
    return img;
}

} // namespace

// BiCubic takes x, y, the row width n and a row-major grid; at integer points it must return the
// node exactly. Only nodes 1..3 are tested, so the 4 x 4 neighbourhood stays inside the 6 x 6
// grid.
TEST(BiCubic, ReturnsNodesAtIntegersAndReproducesCubics)
{
    const int n = 6;
    std::vector<float> grid(n * n);
    c_localRandom rng(2);
    for (auto& v : grid)
        v = static_cast<float>(rng() % 1000) - 500.0f;
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x)
            EXPECT_EQ(BiCubic(static_cast<float>(x), static_cast<float>(y), n, grid.data()), grid[y * n + x]);

    // A cubic in x times a line in y is reproduced between the nodes.
    auto fn = [](float x, float y) { return (x * x * x - 2.0f * x + 1.0f) * (0.5f * y + 2.0f); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            grid[y * n + x] = fn(static_cast<float>(x), static_cast<float>(y));
    // The tolerance is relative: 1e-3 times the function's magnitude, or at least 1e-3.
    for (float y : {1.25f, 2.5f, 2.9f})
        for (float x : {1.1f, 2.5f, 3.75f})
            EXPECT_NEAR(BiCubic(x, y, n, grid.data()), fn(x, y), 1e-3f * std::max(1.0f, std::fabs(fn(x, y))));
}

// At amplitude 0 no offset moves a pixel, so every interior pixel keeps its exact values; only the
// last column and row are sampled slightly inside the frame.
TEST(Deformation, ZeroAmplitudeOnlyResamplesLastColumnAndRow)
{
    const int w = 30, h = 20;
    auto img = coordinateImage(w, h, 1);
    const auto before = img;
    c_localRandom rng(5);
    Deformation({w, h}, {0, 0, w, h}, 12, 0.0f, rng, img.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t p = 4 * (static_cast<std::size_t>(y) * w + x);
            if (x < w - 1 && y < h - 1) {
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(img[p + c], before[p + c]) << x << "," << y;
            }
        }
    // The last column is sampled at w - 1.01: 1 % toward its neighbour.
    EXPECT_NEAR(img[4 * (5 * w + (w - 1))], static_cast<float>(w) - 1.01f, 1e-4f);
    // The last row is checked the same way, through channel 1 (y) at column 3: it must read h -
    // 1.01.
    EXPECT_NEAR(img[4 * ((h - 1) * w + 3) + 1], static_cast<float>(h) - 1.01f, 1e-4f);
}

TEST(Deformation, OffsetsComeFromTheSeedOnlyAndValuesStayInRange)
{
    const int w = 64, h = 48;
    for (int detail : {2, 12, 25}) {
        auto a = coordinateImage(w, h, 1), b = coordinateImage(w, h, 2);
        c_localRandom ra(42), rb(42);
        const c_localRandom start = ra;
        Deformation({w, h}, {0, 0, w, h}, detail, 9.0f, ra, a.data());
        Deformation({w, h}, {0, 0, w, h}, detail, 9.0f, rb, b.data());
        // The run takes two draws per node of a (detail + 3) by (detail + 3) grid; for example,
        // detail 12 takes 2 * 15 * 15 = 450 draws.
        EXPECT_EQ(drawsBetween(start, ra), 2LL * (detail + 3) * (detail + 3));
        // Both generators end in the same state, so the number of draws does not depend on image
        // content.
        EXPECT_EQ(ra.state, rb.state);
        bool moved = false;
        for (std::size_t p = 0; p < a.size() / 4; ++p) {
            // Same seed, different images: the same positions (channels 0, 1).
            ASSERT_EQ(a[4 * p], b[4 * p]);
            ASSERT_EQ(a[4 * p + 1], b[4 * p + 1]);
            // Sampled x positions must stay within [0, w - 1].
            ASSERT_GE(a[4 * p], 0.0f);
            ASSERT_LE(a[4 * p], static_cast<float>(w - 1));
            ASSERT_GE(a[4 * p + 2], 0.0f);
            ASSERT_LE(a[4 * p + 2], 255.0f);
            // Channel 3 was a constant 200, so interpolating it anywhere must still give 200, up
            // to rounding.
            ASSERT_NEAR(a[4 * p + 3], 200.0f, 1e-3f);
            const float x = static_cast<float>(p % w);
            // At least one pixel must move by more than half a pixel; otherwise amplitude 9 would
            // have been a no-op.
            moved |= std::fabs(a[4 * p] - x) > 0.5f;
        }
        EXPECT_TRUE(moved) << detail;
    }
}

TEST(Deformation, DetailOneShiftsUniformlyAndOutOfModelDetailIsRefused)
{
    const int w = 40, h = 30;
    auto img = coordinateImage(w, h, 3);
    c_localRandom rng(17);
    Deformation({w, h}, {0, 0, w, h}, 1, 4.0f, rng, img.data());
    // Every pixel maps to grid coordinate (1, 1): one shift for the frame.
    const float shift = img[4 * (10 * w + 10)] - 10.0f;
    // Only an interior window is checked, away from the resampled last column and row and from the
    // frame edges.
    for (int y = 5; y < h - 8; ++y)
        for (int x = 5; x < w - 8; ++x)
            ASSERT_NEAR(img[4 * (static_cast<std::size_t>(y) * w + x)] - static_cast<float>(x), shift, 1e-4f);

    // Detail 0, a negative detail and one above kMaxDeformationDetail are all refused: the image
    // is unchanged and the generator is not advanced, so its state is still the seed 17.
    for (int detail : {0, -3, kMaxDeformationDetail + 1}) {
        auto pic = coordinateImage(w, h, 3);
        const auto before = pic;
        c_localRandom r(17);
        Deformation({w, h}, {0, 0, w, h}, detail, 4.0f, r, pic.data());
        EXPECT_EQ(pic, before) << detail;
        EXPECT_EQ(r.state, 17u);
    }
    // A rectangle reaching outside the frame is refused as well.
    auto pic = coordinateImage(w, h, 3);
    const auto before = pic;
    c_localRandom r(17);
    Deformation({w, h}, {0, 0, w + 1, h}, 12, 4.0f, r, pic.data());
    EXPECT_EQ(pic, before);
}

TEST(Deformation, ResultDoesNotDependOnThreadCount)
{
    // With 257 x 190 the rows do not divide evenly among 8 threads.
    const int w = 257, h = 190;
    auto a = coordinateImage(w, h, 4), b = a;
    c_localRandom ra(9), rb(9);
    Detail::setParallelThreads(1);
    Deformation({w, h}, {0, 0, w, h}, 7, 12.0f, ra, a.data());
    Detail::setParallelThreads(8);
    Deformation({w, h}, {0, 0, w, h}, 7, 12.0f, rb, b.data());
    // Restores the setting 0 so that later tests do not run on 8 threads.
    Detail::setParallelThreads(0);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

// The caller's scratch plane, whatever it held, gives the same image and the
// same draws as the deformation's own; a refused setting leaves both alone.
TEST(Deformation, ScratchPlaneOfTheCallerGivesTheSameResult)
{
    struct Case {
        int w, h, x0, y0, x1, y1, detail;
        float amplitude;
    };
    // The second case uses a rectangle inset from the frame. The third has detail 0, which is
    // refused, so the scratch contents must not reach either image.
    const Case cases[] = {{64, 40, 0, 0, 64, 40, 5, 9.5f}, {50, 31, 3, 2, 41, 30, 12, 30.0f}, {20, 20, 0, 0, 20, 20, 0, 3.0f}};
    for (const Case& c : cases) {
        auto own = coordinateImage(c.w, c.h, 21), given = own;
        const std::size_t rectPixels = static_cast<std::size_t>(c.x1 - c.x0) * static_cast<std::size_t>(c.y1 - c.y0);
        // The scratch holds 4 floats per rectangle pixel, not per frame pixel, and is filled with
        // -123 so that any stale content read back would show in the output.
        std::vector<float> scratch(4 * rectPixels, -123.0f);
        c_localRandom ra(77), rb(77);
        Deformation({c.w, c.h}, {c.x0, c.y0, c.x1, c.y1}, c.detail, c.amplitude, ra, own.data());
        Deformation({c.w, c.h}, {c.x0, c.y0, c.x1, c.y1}, c.detail, c.amplitude, rb, given.data(), scratch.data());
        EXPECT_EQ(std::memcmp(own.data(), given.data(), own.size() * sizeof(float)), 0) << c.detail;
        EXPECT_EQ(ra.state, rb.state);
    }
}

/*
 * Tests the gradient and direction stages. MakeGrads filters a plane into x and y gradients plus
 * an optional magnitude, and MakeDirection turns those gradients into a per-pixel angle. The local
 * referenceAngles rebuilds the direction field step by step using the multigrid solver and the
 * reduced-grid helpers. MakeDirection must match it bit for bit, both on the full grid and, from
 * kReducedGridPixels pixels on, on the grid reduced by 3 in each direction. reduceValues and
 * expandValues are also tested directly on a 5 x 4 plane.
 */
#include "Direction.h"
#include "LocalRandom.h"
#include "Multigrid.h"
#include "ParallelRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace Selvo;

namespace {

using Plane = std::vector<float>;

// Builds a row-major plane of width w whose value is ax * x + ay * y.
Plane ramp(int w, int h, float ax, float ay)
{
    Plane p(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[static_cast<std::size_t>(y) * w + x] = ax * static_cast<float>(x) + ay * static_cast<float>(y);
    return p;
}

// The direction field as the algorithm states it, step by step: tensor
// sums at strong-gradient pixels, random points when there are fewer than
// 20, the full or the reduced solve, and the angle.
Plane referenceAngles(const Plane& gx, const Plane& gy, int w, int h, float threshold, bool reduced)
{
    // These are the tensor components per pixel plus tags, where 1 marks a free pixel the solver
    // fills and 0 a fixed pixel that keeps its value.
    MatrixDynamic<float> jxx(w, h), jxy(w, h), jyy(w, h);
    MatrixDynamic<unsigned char> tags(w, h);
    long long count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t p = static_cast<std::size_t>(y) * w + x;
            tags.at(x, y) = 1;
            // The comparison is strict, so a gradient whose squared magnitude equals the threshold
            // squared stays free; the negated form also leaves NaN gradients free.
            if (!(gx[p] * gx[p] + gy[p] * gy[p] > threshold * threshold))
                continue;
            tags.at(x, y) = 0;
            ++count;
            float a = 0, b = 0, c = 0;
            // Sums over the 3 x 3 neighbourhood clipped at the frame edges, so a corner pixel sums
            // only 4 pixels.
            for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy)
                for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) {
                    const std::size_t q = static_cast<std::size_t>(yy) * w + xx;
                    a += gx[q] * gx[q];
                    b += gx[q] * gy[q];
                    c += gy[q] * gy[q];
                }
            jxx.at(x, y) = a;
            jxy.at(x, y) = b;
            jyy.at(x, y) = c;
        }
    // With fewer than 20 fixed pixels, 20 random points are fixed to the tensor (1, -1, 1), seeded
    // from the count (count 0 gives seed 11). Points may repeat.
    if (count < 20) {
        c_localRandom rng(static_cast<std::uint32_t>(7 * count + 11));
        for (int k = 0; k < 20; ++k) {
            const int x = rng() % w;
            const int y = rng() % h;
            tags.at(x, y) = 0;
            jxx.at(x, y) = 1.0f;
            jxy.at(x, y) = -1.0f;
            jyy.at(x, y) = 1.0f;
        }
    }
    MatrixDynamic<float>* planes[3] = {&jxx, &jxy, &jyy};
    // On the full path, each of the three planes is solved separately over the whole frame.
    if (!reduced) {
        for (auto* pl : planes)
            ns_multigrid::FullMultiGrid(*pl, tags);
    } else {
        // The coarse size rounds up: a 5 x 4 frame gives 2 x 2, with the last blocks clipped.
        const int cw = (w + 2) / 3, ch = (h + 2) / 3;
        MatrixDynamic<unsigned char> ct(cw, ch);
        for (int i = 0; i < ch; ++i)
            for (int j = 0; j < cw; ++j) {
                // A coarse cell is free only if every pixel of its 3 x 3 block is free; a single
                // fixed pixel fixes the cell.
                unsigned char free = 1;
                for (int y = 3 * i; y < std::min(3 * i + 3, h); ++y)
                    for (int x = 3 * j; x < std::min(3 * j + 3, w); ++x)
                        if (!tags.at(x, y))
                            free = 0;
                ct.at(j, i) = free;
            }
        for (auto* pl : planes) {
            MatrixDynamic<float> coarse;
            // Each plane is reduced to the coarse grid, solved there, and expanded back into the
            // fine plane, whose fixed pixels keep their values.
            reduceValues(tags, *pl, ct, coarse);
            ns_multigrid::FullMultiGrid(coarse, ct);
            expandValues(tags, *pl, coarse);
        }
    }
    Plane angle(static_cast<std::size_t>(w) * h);
    for (std::size_t p = 0; p < angle.size(); ++p)
        angle[p] = 0.5f * std::atan2(2.0f * jxy.data[p], jxx.data[p] - jyy.data[p]);
    return angle;
}

// With all-zero gradients no pixel passes threshold 26, so the field comes only from the 20 random
// points.
Plane flatFrameAngles(int w, int h, bool reduced)
{
    const Plane zero(static_cast<std::size_t>(w) * h, 0.0f);
    return referenceAngles(zero, zero, w, h, 26.0f, reduced);
}

} // namespace

TEST(MakeGrads, ConstantPlaneHasNoGradient)
{
    const int w = 23, h = 17;
    // The outputs start at 1, so any value MakeGrads failed to write would show up as nonzero.
    Plane in(static_cast<std::size_t>(w) * h, 77.0f), gx(in.size(), 1.0f), gy(in.size(), 1.0f), m(in.size(), 1.0f);
    MakeGrads(0.85f, w, h, in.data(), gx.data(), gy.data(), m.data());
    for (std::size_t p = 0; p < in.size(); ++p) {
        EXPECT_EQ(gx[p], 0.0f);
        EXPECT_EQ(gy[p], 0.0f);
        EXPECT_EQ(m[p], 0.0f);
    }
}

TEST(MakeGrads, RampGivesKernelGainInsideAndNothingAcross)
{
    // Interior response of a ramp v = x: the unnormalised smoothing gain
    // times the derivative gain sum_k D[k] * (-2k), taps 0..4 for 0.85.
    const float sigma = 0.85f;
    auto e = [&](float x) { return std::exp(-(x * x) / (2.0f * sigma * sigma)); };
    double gainG = 0, gainD = 0;
    for (int i = 0; i < 5; ++i) {
        // Each smoothing tap averages the Gaussian at i - 0.5, i and i + 0.5; taps off the centre
        // count twice because they appear on both sides.
        const double g = (e(i - 0.5f) + (e(i + 0.5f) + e(static_cast<float>(i)))) / 3.0f;
        gainG += i == 0 ? g : 2 * g;
        // The i = 0 term is zero, so only taps 1..4 contribute to the derivative gain.
        gainD += -2.0 * i * (-i * e(static_cast<float>(i)) / (sigma * sigma));
    }
    const int w = 40, h = 30;
    Plane in = ramp(w, h, 1.0f, 0.0f), gx(in.size()), gy(in.size()), m(in.size());
    MakeGrads(sigma, w, h, in.data(), gx.data(), gy.data(), m.data());
    for (int y = 0; y < h; ++y)
        for (int x = 8; x < w - 8; ++x) {
            const std::size_t p = static_cast<std::size_t>(y) * w + x;
            EXPECT_NEAR(gx[p], gainG * gainD, 1e-3);
            EXPECT_EQ(gy[p], 0.0f);
            // Since gy is zero, the magnitude must equal |gx|.
            EXPECT_NEAR(m[p], std::fabs(gx[p]), 1e-6);
        }
    // The same ramp along y answers in gy only.
    Plane inY = ramp(h, w, 0.0f, 1.0f), gx2(inY.size()), gy2(inY.size());
    // The plane is transposed here (width h, height w), and nullptr is passed for the magnitude.
    MakeGrads(sigma, h, w, inY.data(), gx2.data(), gy2.data(), nullptr);
    for (int y = 8; y < w - 8; ++y)
        for (int x = 0; x < h; ++x) {
            const std::size_t p = static_cast<std::size_t>(y) * h + x;
            EXPECT_EQ(gx2[p], 0.0f);
            EXPECT_NEAR(gy2[p], gainG * gainD, 1e-3);
        }
}

TEST(MakeGrads, NullMagnitudeWritesGradientsOnly)
{
    const int w = 19, h = 12;
    Plane in(static_cast<std::size_t>(w) * h);
    c_localRandom rng(4);
    for (auto& v : in)
        v = static_cast<float>(rng() % 256);
    Plane gx1(in.size()), gy1(in.size()), m(in.size()), gx2(in.size()), gy2(in.size());
    MakeGrads(0.85f, w, h, in.data(), gx1.data(), gy1.data(), m.data());
    // Omitting the magnitude output must not change the gradients.
    MakeGrads(0.85f, w, h, in.data(), gx2.data(), gy2.data(), nullptr);
    EXPECT_EQ(gx1, gx2);
    EXPECT_EQ(gy1, gy2);
}

TEST(MakeDirection, FlatFrameUsesTwentyRandomPointsAndPointsDiagonally)
{
    const int w = 37, h = 29;
    Plane gx(static_cast<std::size_t>(w) * h), gy(gx.size()), angle(gx.size(), 9.0f);
    // MakeDirection must overwrite the preset 9s; with zero gradients its result must equal the
    // reference flat-frame field.
    MakeDirection(Detail::RectT<int>{0, 0, w, h}, 26.0f, angle.data(), gx.data(), gy.data());
    const Plane expected = flatFrameAngles(w, h, false);
    EXPECT_EQ(angle, expected);
    // 0.5 * atan2(-2, 0) = -pi/4, the angle of the tensor (1, -1, 1) used at the random points.
    const float diagonal = 0.5f * std::atan2(-2.0f, 0.0f);
    for (float a : angle)
        EXPECT_EQ(a, diagonal);
}

TEST(MakeDirection, GradientEqualToThresholdStaysFree)
{
    const int w = 30, h = 20;
    Plane gx(static_cast<std::size_t>(w) * h), gy(gx.size()), angle(gx.size());
    const std::size_t p = 10 * w + 15;
    gx[p] = 3.0f;
    // Its neighbours have zero gradients, so the 3 x 3 sums are the pixel's own tensor (9, 12,
    // 16), which gives fixedAngle.
    gy[p] = 4.0f;  // magnitude exactly 5
    const float fixedAngle = 0.5f * std::atan2(2.0f * 12.0f, 9.0f - 16.0f);

    // At 4.99 the pixel is fixed; with only one fixed pixel, the 20 random points are added as
    // well.
    MakeDirection(Detail::RectT<int>{0, 0, w, h}, 4.99f, angle.data(), gx.data(), gy.data());
    EXPECT_EQ(angle[p], fixedAngle);  // fixed: its own tensor, kept exactly

    // At threshold 5, the test 25 > 25 fails, so the pixel becomes free.
    MakeDirection(Detail::RectT<int>{0, 0, w, h}, 5.0f, angle.data(), gx.data(), gy.data());
    EXPECT_NE(angle[p], fixedAngle);  // free: the solver's value
    // Free, the pixel sits in a frame without fixed points of its own: it is
    // the flat frame's answer.
    EXPECT_EQ(angle, flatFrameAngles(w, h, false));

    // Threshold 0 fixes every pixel with a nonzero gradient.
    MakeDirection(Detail::RectT<int>{0, 0, w, h}, 0.0f, angle.data(), gx.data(), gy.data());
    EXPECT_EQ(angle[p], fixedAngle);
}

TEST(MakeDirection, LargeFramesSwitchToReducedGrid)
{
    // 1536 x 1536 is the largest frame solved at full resolution; one
    // column more, and every 4K frame, take the reduced grid.
    struct Size {
        int w, h;
        bool reduced;
    };
    for (const Size sz : {Size{1536, 1536, false}, Size{1537, 1536, true}, Size{3840, 2160, true}}) {
        const int w = sz.w, h = sz.h;
        // A few hundred strong gradients of random orientation.
        Plane gx(static_cast<std::size_t>(w) * h), gy(gx.size()), angle(gx.size());
        // Seeded with the width so each size gets its own gradients; at most 300 points are set,
        // so most pixels stay free.
        c_localRandom rng(static_cast<std::uint32_t>(w));
        for (int k = 0; k < 300; ++k) {
            const std::size_t p = static_cast<std::size_t>(rng() % h) * w + static_cast<std::size_t>(rng() % w);
            gx[p] = static_cast<float>(rng() % 200) - 100.0f;
            gy[p] = static_cast<float>(rng() % 200) - 100.0f;
        }
        MakeDirection(Detail::RectT<int>{0, 0, w, h}, 26.0f, angle.data(), gx.data(), gy.data());
        // The switch depends on the pixel count: 1536 * 1536 lies below kReducedGridPixels and
        // 1537 * 1536 reaches it.
        EXPECT_EQ(static_cast<long long>(w) * h >= kReducedGridPixels, sz.reduced);
        EXPECT_TRUE(angle == referenceAngles(gx, gy, w, h, 26.0f, sz.reduced)) << w << "x" << h;
        // The other path gives a different field: the comparison tells them apart.
        if (w == 1537) {
            EXPECT_FALSE(angle == referenceAngles(gx, gy, w, h, 26.0f, false));
        }
    }
}

TEST(MakeDirection, ResultDoesNotDependOnThreadCount)
{
    const int w = 300, h = 200;
    Plane in(static_cast<std::size_t>(w) * h);
    c_localRandom rng(9);
    for (auto& v : in)
        v = static_cast<float>(rng() % 256);
    Plane gx(in.size()), gy(in.size()), a1(in.size()), a8(in.size());
    // Gradients of random noise with threshold 150 fix some pixels; the angle fields from 1 and 8
    // threads must match byte for byte.
    MakeGrads(0.85f, w, h, in.data(), gx.data(), gy.data(), nullptr);
    Detail::setParallelThreads(1);
    MakeDirection(Detail::RectT<int>{0, 0, w, h}, 150.0f, a1.data(), gx.data(), gy.data());
    Detail::setParallelThreads(8);
    MakeDirection(Detail::RectT<int>{0, 0, w, h}, 150.0f, a8.data(), gx.data(), gy.data());
    Detail::setParallelThreads(0);
    EXPECT_TRUE(std::memcmp(a1.data(), a8.data(), a1.size() * sizeof(float)) == 0);
}

TEST(ReducedGrid, ReduceAveragesFixedPixelsAndExpandInterpolates)
{
    // Fine 5 x 4: coarse 2 x 2; blocks are clipped at the right and bottom.
    MatrixDynamic<unsigned char> ft(5, 4), ct(2, 2);
    MatrixDynamic<float> fv(5, 4), cv;
    for (std::size_t p = 0; p < ft.size(); ++p) {
        ft.data[p] = 1;
        fv.data[p] = 100.0f;
    }
    ft.at(0, 0) = 0; fv.at(0, 0) = 2.0f;
    ft.at(2, 1) = 0; fv.at(2, 1) = 4.0f;
    ft.at(4, 3) = 0; fv.at(4, 3) = 9.0f;
    ct.at(0, 0) = 0; ct.at(1, 0) = 1; ct.at(0, 1) = 1; ct.at(1, 1) = 0;
    // reduceValues averages the fixed fine pixels of each fixed coarse cell and gives 0 for free
    // cells: cell (0,0) holds the fixed values 2 and 4, mean 3, and cell (1,1) holds only 9.
    reduceValues(ft, fv, ct, cv);
    ASSERT_EQ(cv.width, 2);
    ASSERT_EQ(cv.height, 2);
    EXPECT_EQ(cv.at(0, 0), 3.0f);
    EXPECT_EQ(cv.at(1, 0), 0.0f);
    EXPECT_EQ(cv.at(0, 1), 0.0f);
    EXPECT_EQ(cv.at(1, 1), 9.0f);

    MatrixDynamic<float> coarse(2, 2);
    coarse.at(0, 0) = 3.0f; coarse.at(1, 0) = 6.0f; coarse.at(0, 1) = 12.0f; coarse.at(1, 1) = 0.0f;
    // expandValues fills each free fine pixel as (2 * own cell + neighbouring cell) / 3, taking
    // the neighbour on the side of the block where the pixel lies; fixed pixels keep their values.
    expandValues(ft, fv, coarse);
    EXPECT_EQ(fv.at(1, 1), 3.0f);                          // block centre
    EXPECT_EQ(fv.at(2, 1), 4.0f);                          // fixed pixel keeps its value
    EXPECT_EQ(fv.at(1, 0), (2.0f * 3.0f + 3.0f) / 3.0f);   // neighbour above clamps to itself
    EXPECT_EQ(fv.at(1, 2), (2.0f * 3.0f + 12.0f) / 3.0f);  // toward the cell below
    EXPECT_EQ(fv.at(2, 0), (2.0f * 3.0f + 6.0f) / 3.0f);   // row clamped, column toward the right cell
    EXPECT_EQ(fv.at(3, 3), (2.0f * 0.0f + 3.0f) / 3.0f);   // cell (1,1), diagonal neighbour (0,0)
    EXPECT_EQ(fv.at(4, 3), 9.0f);
}

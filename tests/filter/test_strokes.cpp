/*
 * Checks the stroke routines of Selvo's painting filter against their random draw order and their
 * geometry: a stroke's sign, the bristles GetBrush places and colours, the run lengths
 * GetSizeStroke and GetLenStroke measure, and PaintStroke's marks and draw counts. Each test seeds
 * a c_localRandom, calls a routine, then replays the generator or counts its draws, because every
 * later stroke depends on how many draws each one took. Plane4 and Canvas hold four floats per
 * pixel, with colour in the first three. Brush fills its outputs with sentinels so that entries
 * left untouched show.
 */
#include "Strokes.h"
#include "LocalRandom.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace Selvo;

namespace {

// How many draws took a generator from `before` to `after` (the generator
// counts its own draws: stepping a copy until the states meet).
long long drawsBetween(c_localRandom before, const c_localRandom& after, long long limit = 10000000)
{
    // The loop checks limit + 1 states, so a distance of exactly `limit` is still found; -1 means
    // the states never met.
    for (long long k = 0; k <= limit; ++k) {
        if (before.state == after.state)
            return k;
        before();
    }
    return -1;
}

// Source picture of w*h pixels, four floats each; the fourth channel stays zero because only the
// colour channels are filled.
struct Plane4 {
    int w, h;
    std::vector<float> v;
    Plane4(int w_, int h_, float r, float g, float b) : w(w_), h(h_), v(4 * static_cast<std::size_t>(w_) * h_)
    {
        for (std::size_t p = 0; p < v.size() / 4; ++p) {
            v[4 * p] = r;
            v[4 * p + 1] = g;
            v[4 * p + 2] = b;
        }
    }
    void set(int x, int y, float r, float g, float b)
    {
        // Row-major offset: pixel (x, y) starts at 4 * (y * w + x); the size_t cast keeps the
        // product out of int arithmetic on large planes.
        float* px = &v[4 * (static_cast<std::size_t>(y) * w + x)];
        px[0] = r;
        px[1] = g;
        px[2] = b;
    }
};

struct Brush {
    std::vector<float> X, Y, sampled, paint;
    std::vector<int> flag;
    // GetBrush never writes -7 or 5 in these tests, so a bristle it skips keeps them and the tests
    // can tell skipped entries from written ones.
    explicit Brush(int n) : X(n), Y(n), sampled(3 * n, -7.0f), paint(3 * n, -7.0f), flag(n, 5) {}
};

} // namespace

TEST(StrokeSign, ComesFromBitSixteenOfTheNewState)
{
    int plus = 0, minus = 0;
    // The seeds include 0 and 0xFFFFFFFF; seed + k * 7919 wraps modulo 2^32, which gives 300
    // starting states.
    for (std::uint32_t seed : {0u, 1u, 10u, 36u, 12345u, 0xFFFFFFFFu}) {
        for (int k = 0; k < 50; ++k) {
            c_localRandom rng(seed + static_cast<std::uint32_t>(k) * 7919u);
            // One step of the generator's linear congruential recurrence, done by hand so the test
            // can check both the state after the call and the bit the sign came from.
            const std::uint32_t next = rng.state * 214013u + 2531011u;
            const float sign = drawStrokeSign(rng);
            EXPECT_EQ(rng.state, next);  // exactly one draw
            // Bit 16 set gives +1 and clear gives -1; for example next = 0x00010000 gives +1.
            EXPECT_EQ(sign, (next >> 16) & 1u ? 1.0f : -1.0f);
            (sign > 0 ? plus : minus)++;
        }
    }
    // Both signs must occur across the 300 seeds, so a routine stuck on one sign fails.
    EXPECT_GT(plus, 0);
    EXPECT_GT(minus, 0);
}

TEST(GetBrush, DrawsThreeThenFourPerPlacementAttempt)
{
    Plane4 src(60, 50, 100, 120, 140);
    const float seed[3] = {100, 120, 140};
    const float dx = 0.6f, dy = -0.8f, size = 12.0f, x = 30.0f, y = 25.0f;
    // n = 0 is a brush with no bristles: only the three leading draws happen, and (3 - 3) % 4 is
    // 0.
    for (int n : {0, 1, 7, 40}) {
        c_localRandom rng(1234u + static_cast<unsigned>(n));
        const c_localRandom start = rng;
        Brush b(n);
        GetBrush(rng, src.w, src.h, n, size, x, y, dx, dy, seed, 10.0f, 0, 0, 0, src.v.data(), b.X.data(),
                 b.Y.data(), b.sampled.data(), b.paint.data(), b.flag.data());
        // Replay: three draws, then four per attempt until the ellipse accepts.
        c_localRandom replay = start;
        replay();
        replay();
        replay();
        for (int i = 0; i < n; ++i) {
            float p, q;
            for (;;) {
                // Each coordinate is the sum of two uniform draws, giving a triangular spread; the
                // order p then q must match GetBrush's own draw order for the replay to stay in
                // step.
                p = uniformFromDraw(replay()) + uniformFromDraw(replay());
                q = uniformFromDraw(replay()) + uniformFromDraw(replay());
                // Rejection test of the rotated ellipse; a point outside it costs four more draws
                // and another try, hence 3 + 4 * attempts in total.
                if (q * q * (dx * dx + 6.0f * (dy * dy)) + p * p * (6.0f * (dx * dx) + dy * dy) +
                        10.0f * dx * dy * p * q <= 1.0f)
                    break;
            }
            EXPECT_EQ(b.X[i], x + size * 0.5f * p);
            EXPECT_EQ(b.Y[i], y + size * 0.5f * q);
            // The sign of the cross product of (p, q) with the direction picks the side: +1 when
            // p*dy < q*dx, else -1.
            EXPECT_EQ(b.flag[i], p * dy < q * dx ? 1 : -1);
            // The ellipse is r / sqrt(6) along the direction and r across it.
            const float along = (b.X[i] - x) * dx + (b.Y[i] - y) * dy;
            EXPECT_LE(std::fabs(along), size * 0.5f / std::sqrt(6.0f) + 1e-3f);
        }
        // Matching states prove that GetBrush made no draw beyond those replayed.
        EXPECT_EQ(rng.state, replay.state) << "n = " << n;
        EXPECT_EQ((drawsBetween(start, rng) - 3) % 4, 0);
    }
}

TEST(GetBrush, OutsideBristlesDoNotPaintAndKeepTheirColours)
{
    Plane4 src(20, 20, 50, 50, 50);
    const float seed[3] = {50, 50, 50};
    const int n = 200;
    Brush b(n);
    c_localRandom rng(7);
    // Centre (1, 18.5) with size 30 puts the brush across the left and bottom edges, so both
    // inside and outside bristles occur.
    GetBrush(rng, src.w, src.h, n, 30.0f, 1.0f, 18.5f, 1.0f, 0.0f, seed, 5.0f, 0, 0, 0, src.v.data(), b.X.data(),
             b.Y.data(), b.sampled.data(), b.paint.data(), b.flag.data());
    int outside = 0, inside = 0;
    for (int i = 0; i < n; ++i) {
        // A bristle already counts as outside at w - 1 and h - 1, not only from w and h onwards.
        const bool out = b.X[i] < 0 || b.X[i] >= src.w - 1 || b.Y[i] < 0 || b.Y[i] >= src.h - 1;
        if (out) {
            ++outside;
            EXPECT_EQ(b.flag[i], 0);
            // The sentinel -7 still in place shows that neither the sample nor the paint was
            // written.
            EXPECT_EQ(b.sampled[3 * i], -7.0f);
            EXPECT_EQ(b.paint[3 * i + 2], -7.0f);
        } else {
            ++inside;
            EXPECT_NE(b.flag[i], 0);
            EXPECT_NEAR(b.sampled[3 * i], 50.0f, 1e-3f);
        }
    }
    EXPECT_GT(outside, 0);
    EXPECT_GT(inside, 0);
}

TEST(GetBrush, BristlesBeyondToleranceAreStoredButDoNotPaint)
{
    // The left part is black and the right part is white from column 21; the seed colour is black
    // with tolerance 10.
    Plane4 src(40, 40, 0, 0, 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 21; x < 40; ++x)
            src.set(x, y, 255, 255, 255);
    const float seed[3] = {0, 0, 0};
    const int n = 300;
    Brush b(n);
    c_localRandom rng(21);
    GetBrush(rng, src.w, src.h, n, 16.0f, 20.0f, 20.0f, 0.0f, -1.0f, seed, 10.0f, 0, 0, 0, src.v.data(), b.X.data(),
             b.Y.data(), b.sampled.data(), b.paint.data(), b.flag.data());
    int white = 0;
    for (int i = 0; i < n; ++i) {
        // From column 21 the sample is pure white, 255 away from the seed, so the bristle is
        // stored with flag 0.
        if (b.X[i] >= 21.0f) {
            ++white;
            EXPECT_EQ(b.flag[i], 0);
            EXPECT_NEAR(b.sampled[3 * i], 255.0f, 1e-3f);
        } else if (b.X[i] < 19.9f) {
            EXPECT_NE(b.flag[i], 0);
        }
    }
    EXPECT_GT(white, 10);
}

TEST(GetBrush, PaintColourFollowsJitterSettings)
{
    Plane4 coloured(30, 30, 200, 90, 40);
    Plane4 grey(30, 30, 120, 120, 120);
    const float seedC[3] = {200, 90, 40}, seedG[3] = {120, 120, 120};
    const int n = 30;
    struct Case {
        float hue, sat, lum;
    };
    for (const Case c : {Case{0, 0, 0}, Case{90, 0, 0}, Case{0, 40, 0}, Case{0, 0, 20}, Case{45, 20, 10}}) {
        Brush b(n), g(n);
        // Equal seeds give both brushes the same bristle positions, so only the picture and the
        // seed colour differ.
        c_localRandom r1(99), r2(99);
        GetBrush(r1, 30, 30, n, 10.0f, 15.0f, 15.0f, 1.0f, 0.0f, seedC, 50.0f, c.sat, c.lum, c.hue,
                 coloured.v.data(), b.X.data(), b.Y.data(), b.sampled.data(), b.paint.data(), b.flag.data());
        GetBrush(r2, 30, 30, n, 10.0f, 15.0f, 15.0f, 1.0f, 0.0f, seedG, 50.0f, c.sat, c.lum, c.hue, grey.v.data(),
                 g.X.data(), g.Y.data(), g.sampled.data(), g.paint.data(), g.flag.data());
        const bool jitter = c.hue > 0 || c.sat > 0 || c.lum > 0;
        // Byte comparison: with all three jitters zero the paint must be an exact copy of the
        // sample, and any jitter must change at least one value.
        const bool same = std::memcmp(b.paint.data(), b.sampled.data(), b.paint.size() * sizeof(float)) == 0;
        EXPECT_EQ(same, !jitter);
        for (int i = 0; i < n; ++i) {
            // A grey has no hue: hue and saturation shifts leave it grey,
            // only the luminance shift moves it (still grey).
            EXPECT_NEAR(g.paint[3 * i], g.paint[3 * i + 1], 1e-3f);
            EXPECT_NEAR(g.paint[3 * i], g.paint[3 * i + 2], 1e-3f);
            if (c.lum == 0) {
                EXPECT_NEAR(g.paint[3 * i], 120.0f, 1e-3f);
            }
        }
    }
}

TEST(GetSizeStroke, StopsAtFirstFailingStepOrFirstStepPastOne)
{
    Plane4 src(50, 20, 80, 80, 80);
    const float col[3] = {80, 80, 80};
    // First position already outside: the first step is returned.
    EXPECT_EQ(GetSizeStroke(50, 20, 10.0f, 10.0f, 0.0f, 5.0f, 48.0f, 5.0f, col, src.v.data()), 0.25f);
    // First position beyond the tolerance.
    const float far[3] = {200, 80, 80};
    EXPECT_EQ(GetSizeStroke(50, 20, 10.0f, 10.0f, 0.0f, 5.0f, 10.0f, 5.0f, far, src.v.data()), 0.25f);
    // Uniform plane: the first t >= 1, which can exceed 1 by less than a step.
    EXPECT_EQ(GetSizeStroke(50, 20, 10.0f, 10.0f, 0.0f, 5.0f, 10.0f, 5.0f, col, src.v.data()), 1.0f);
    // On a 7-pixel vector, steps of 2.5/7 do not hit 1 exactly, so t overshoots 1 by less than one
    // step.
    const float t = GetSizeStroke(50, 20, 7.0f, 7.0f, 0.0f, 5.0f, 10.0f, 5.0f, col, src.v.data());
    EXPECT_GE(t, 1.0f);
    EXPECT_LT(t, 1.0f + 2.5f / 7.0f);
    // A colour edge at column 23: the sample at x = 22.5 (fifth step of 2.5
    // pixels) already mixes in the white and ends the run.
    for (int y = 0; y < 20; ++y)
        for (int x = 23; x < 50; ++x)
            src.set(x, y, 255, 255, 255);
    // On a 40-pixel vector a 2.5-pixel step is 0.0625 of it. The positions are 12.5, 15, 17.5, 20
    // and 22.5, and the fifth, at t = 5 * 0.0625 = 0.3125, is the first to fail.
    EXPECT_EQ(GetSizeStroke(50, 20, 40.0f, 40.0f, 0.0f, 5.0f, 10.0f, 5.0f, col, src.v.data()), 0.3125f);
}

TEST(GetSizeStroke, HostileLengthsEndAtOnce)
{
    Plane4 src(30, 30, 80, 80, 80);
    const float col[3] = {80, 80, 80};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Zero, negative and NaN lengths give a zero or undefined step, and 1e30 and 1e12 would need
    // vast numbers of steps; each must still return a finite value within 5 seconds.
    for (float len : {0.0f, -5.0f, nan, 1e30f, 1e12f}) {
        const auto t0 = std::chrono::steady_clock::now();
        const float t = GetSizeStroke(30, 30, len, len, 0.0f, 5.0f, 10.0f, 10.0f, col, src.v.data());
        EXPECT_TRUE(std::isfinite(t)) << len;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << len;
    }
}

TEST(GetLenStroke, AveragesEachSideAndIgnoresNonPaintingBristles)
{
    Plane4 src(60, 30, 80, 80, 80);
    for (int y = 0; y < 30; ++y)
        for (int x = 45; x < 60; ++x)
            src.set(x, y, 255, 0, 0);
    // Bristle 2 has a red sample but gets flag 0 in both cases, so its value must reach neither
    // average.
    const float X[4] = {20.0f, 30.0f, 25.0f, 40.0f};
    const float Y[4] = {10.0f, 12.0f, 14.0f, 16.0f};
    const float sampled[12] = {80, 80, 80, 80, 80, 80, 255, 0, 0, 80, 80, 80};
    const float L = 20.0f, vx = 20.0f, vy = 0.0f, tol = 5.0f;
    auto gss = [&](int i, float sx) {
        // Forward bristles run along +v and backward ones along -v.
        return GetSizeStroke(60, 30, L, sx * vx, sx * vy, tol, X[i], Y[i], &sampled[3 * i], src.v.data());
    };
    {
        const int flag[4] = {1, -1, 0, 1};
        float f = 0, b = 0;
        const float s = GetLenStroke(f, b, 60, 30, 4, tol, L, vx, vy, X, Y, sampled, src.v.data(), flag);
        // EXPECT_EQ is exact, so the sums are written in the order in which GetLenStroke adds
        // them.
        EXPECT_EQ(f, (gss(0, 1) + gss(3, 1)) / 2.0f);
        EXPECT_EQ(b, gss(1, -1));
        EXPECT_EQ(s, f + b);
    }
    {
        const int flag[4] = {-1, -1, 0, -1};
        float f = 0, b = 0;
        GetLenStroke(f, b, 60, 30, 4, tol, L, vx, vy, X, Y, sampled, src.v.data(), flag);
        // No bristle points forward, so the forward length is 0 rather than an average of nothing.
        EXPECT_EQ(f, 0.0f);
        EXPECT_EQ(b, ((gss(0, -1) + gss(1, -1)) + gss(3, -1)) / 3.0f);
    }
}

namespace {

// Target of PaintStroke: colour in the first three of four floats per pixel, plus one coverage
// value per pixel, each set to the same start value.
struct Canvas {
    int w, h;
    std::vector<float> canvas, coverage;
    Canvas(int w_, int h_, float colour, float cov)
        : w(w_), h(h_), canvas(4 * static_cast<std::size_t>(w_) * h_), coverage(static_cast<std::size_t>(w_) * h_, cov)
    {
        for (std::size_t p = 0; p < coverage.size(); ++p)
            canvas[4 * p] = canvas[4 * p + 1] = canvas[4 * p + 2] = colour;
    }
};

} // namespace

TEST(PaintStroke, DrawsTwoThenTwoPerPaintingBristle)
{
    Canvas c(40, 30, 0, 0);
    const float X[5] = {10, 12, 14, 16, 18}, Y[5] = {15, 15, 15, 15, 15};
    const float paint[15] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    const int flag[5] = {1, 0, -1, 1, 0};
    c_localRandom rng(5);
    const c_localRandom start = rng;
    const long long painted = PaintStroke(rng, 0.5f, 0.3f, 40, 30, X, Y, 5, 10.0f, 10.0f, 0.0f, 1.5f, paint, 4.0f,
                                          c.coverage.data(), c.canvas.data(), flag);
    // Two leading draws, then two for each of the three bristles with a nonzero flag; bristles
    // with flag 0 draw nothing.
    EXPECT_EQ(drawsBetween(start, rng), 2 + 2 * 3);
    EXPECT_GT(painted, 0);
}

TEST(PaintStroke, BackwardOnlyStrokePaintsBehindItsBristles)
{
    Canvas c(60, 30, 0, 0);
    const float X[3] = {30, 30, 30}, Y[3] = {14, 15, 16};
    const float paint[9] = {255, 0, 0, 255, 0, 0, 255, 0, 0};
    const int flag[3] = {-1, -1, -1};
    c_localRandom rng(77);
    // forward 0, backward 0.5 of a 20-pixel vector along +x.
    PaintStroke(rng, 0.0f, 0.5f, 60, 30, X, Y, 3, 20.0f, 20.0f, 0.0f, 1.0f, paint, 4.0f, c.coverage.data(),
                c.canvas.data(), flag);
    // The bristles sit at x = 30, and the backward half of 20 pixels reaches about x = 20; the
    // two-pixel margins allow for hair radius 1.
    int behind = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) {
            const float cov = c.coverage[static_cast<std::size_t>(y) * 60 + x];
            if (cov > 0 && x > 32)
                ADD_FAILURE() << "paint ahead of the bristles at " << x << "," << y;
            if (cov > 0 && x < 28)
                ++behind;
        }
    EXPECT_GT(behind, 0);
}

TEST(PaintStroke, OldColourWeightIsCappedAboveCoverageOfThreePointTwo)
{
    // With an overwhelming spread the bristle keeps its colour, so the canvas
    // only depends on the old colour's weight min(0.8, c / 4).
    const float X[1] = {20}, Y[1] = {10};
    const float paint[3] = {255, 255, 255};
    const int flag[1] = {1};
    auto run = [&](float coverage) {
        Canvas c(40, 20, 0, coverage);
        c_localRandom rng(3);
        PaintStroke(rng, 0.6f, 0.0f, 40, 20, X, Y, 1, 10.0f, 10.0f, 0.0f, 1.5f, paint, 1e20f, c.coverage.data(),
                    c.canvas.data(), flag);
        return c.canvas;
    };
    // Coverage 4 gives c / 4 = 1 and coverage 400 gives 100, both capped at 0.8, so their canvases
    // must be equal; coverage 2 gives 0.5, below the cap, so its canvas differs.
    const auto a = run(4.0f), b = run(400.0f), low = run(2.0f);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, low);
    bool paintedSomething = false;
    for (float v : a)
        paintedSomething |= v > 0.0f;
    EXPECT_TRUE(paintedSomething);
}

TEST(PaintStroke, HostileHairOrLengthPaintsNothingButKeepsDrawOrder)
{
    const float X[2] = {20, 22}, Y[2] = {10, 10};
    const float paint[6] = {255, 255, 255, 255, 255, 255};
    const int flag[2] = {1, -1};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float hair, len, fwd, bwd;
    };
    // A hair of zero, negative or NaN, a length of zero or below, and zero forward and backward
    // extents must each leave no mark.
    for (const Case k : {Case{0.0f, 10.0f, 0.5f, 0.5f}, Case{-2.0f, 10.0f, 0.5f, 0.5f}, Case{nan, 10.0f, 0.5f, 0.5f},
                         Case{1.0f, 0.0f, 0.5f, 0.5f}, Case{1.0f, -3.0f, 0.5f, 0.5f}, Case{1.0f, 10.0f, 0.0f, 0.0f}}) {
        Canvas c(40, 20, 10, 0);
        c_localRandom rng(8);
        const c_localRandom start = rng;
        const long long painted = PaintStroke(rng, k.fwd, k.bwd, 40, 20, X, Y, 2, k.len, k.len, 0.0f, k.hair, paint,
                                              4.0f, c.coverage.data(), c.canvas.data(), flag);
        EXPECT_EQ(painted, 0);
        // The draws still happen, 2 + 2 per painting bristle, so later strokes see the same random
        // sequence whether or not this one painted.
        EXPECT_EQ(drawsBetween(start, rng), 2 + 2 * 2);
        for (float v : c.coverage)
            ASSERT_EQ(v, 0.0f);
    }
    // A radius far beyond the frame: the pixel box is clamped to the frame
    // before any conversion, and the canvas stays a valid colour.
    for (float hair : {3e9f, 1e38f}) {
        Canvas c(40, 20, 10, 1.0f);
        c_localRandom rng(8);
        PaintStroke(rng, 0.5f, 0.5f, 40, 20, X, Y, 2, 10.0f, 10.0f, 0.0f, hair, paint, 4.0f, c.coverage.data(),
                    c.canvas.data(), flag);
        for (float v : c.canvas)
            ASSERT_TRUE(v >= 0.0f && v <= 255.0f) << hair;
        for (float v : c.coverage)
            ASSERT_TRUE(std::isfinite(v)) << hair;
    }
}

#include "LocalRandom.h"
#include "MedianFilter.h"
#include "ParallelRows.h"
#include "PixelFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

using namespace Selvo;
using namespace Selvo::DataStorage;

namespace {

// A frame of random bytes in the given format; `levels` limits the values to
// 0..levels-1 so that windows are full of ties.
std::vector<unsigned char> randomFrame(int w, int h, int pixelBytes, int levels, std::uint32_t seed)
{
    c_localRandom rng(seed);
    std::vector<unsigned char> f(static_cast<size_t>(w) * h * pixelBytes);
    for (auto& b : f)
        b = static_cast<unsigned char>(rng() % levels);
    return f;
}

// The straightforward median: gather the clamped window, sort, take the
// value of rank (N + 1) / 2.
float bruteMedian(const std::vector<unsigned char>& f, int w, int h, int pixelBytes, int pos, int x, int y, int rx, int ry)
{
    std::vector<int> vals;
    for (int dy = -ry; dy <= ry; ++dy)
        for (int dx = -rx; dx <= rx; ++dx) {
            const int sx = std::min(std::max(x + dx, 0), w - 1);
            const int sy = std::min(std::max(y + dy, 0), h - 1);
            vals.push_back(f[(static_cast<size_t>(sy) * w + sx) * pixelBytes + pos]);
        }
    std::sort(vals.begin(), vals.end());
    const size_t rank = (vals.size() + 1) / 2;
    return static_cast<float>(vals[rank - 1]);
}

constexpr float kSentinel = -7.25f;

std::vector<float> runMedian(const std::vector<unsigned char>& f, int w, int h, int rx, int ry, const PixelFormat& fmt)
{
    std::vector<float> out(static_cast<size_t>(w) * h * 4, kSentinel);
    MedianRectangleFilter(w, h, rx, ry, fmt, f.data(), out.data());
    return out;
}

void expectMatchesBrute(const std::vector<unsigned char>& f, int w, int h, int rx, int ry, const PixelFormat& fmt)
{
    const std::vector<float> out = runMedian(f, w, h, rx, ry, fmt);
    const Channel rgb[3] = {kChannelRed, kChannelGreen, kChannelBlue};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* px = &out[(static_cast<size_t>(y) * w + x) * 4];
            for (int c = 0; c < 3; ++c) {
                const int pos = fmt.offset[fmt.indexOf[rgb[c]]];
                ASSERT_EQ(px[c], bruteMedian(f, w, h, fmt.pixelBytes, pos, x, y, rx, ry))
                    << "frame " << w << "x" << h << " radii " << rx << "," << ry << " pixel " << x << "," << y
                    << " channel " << c;
            }
            ASSERT_EQ(px[3], kSentinel) << "float 3 must stay untouched";
        }
}

class ThreadCount {
public:
    explicit ThreadCount(int n) { Detail::setParallelThreads(n); }
    ~ThreadCount() { Detail::setParallelThreads(0); }
};

} // namespace

// Every radius 0..15 in both directions on frames smaller and larger than
// the window, including single pixels, single rows and single columns.
TEST(MedianRectangleFilter, MatchesBruteForceForEveryRadius)
{
    const PixelFormat fmt = PixelFormat::argb8();
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{1, 1}, {1, 9}, {9, 1}, {3, 3}, {5, 4}, {23, 17}};
    std::uint32_t seed = 1;
    for (const Size& s : sizes)
        for (int r = 0; r <= 15; ++r) {
            const auto f = randomFrame(s.w, s.h, 4, 256, seed++);
            expectMatchesBrute(f, s.w, s.h, r, r, fmt);
            const auto ties = randomFrame(s.w, s.h, 4, 3, seed++);
            expectMatchesBrute(ties, s.w, s.h, r, 15 - r, fmt);
        }
}

TEST(MedianRectangleFilter, MatchesBruteForceOnLargerFramesAndAsymmetricRadii)
{
    const PixelFormat fmt = PixelFormat::argb8();
    const int radii[][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 7}, {7, 2}, {3, 3}, {15, 15}, {15, 1}};
    std::uint32_t seed = 100;
    for (const auto& r : radii) {
        const auto f = randomFrame(61, 47, 4, 256, seed++);
        expectMatchesBrute(f, 61, 47, r[0], r[1], fmt);
    }
}

// A smooth frame moves the median by many bins per step, in both directions.
TEST(MedianRectangleFilter, MatchesBruteForceOnGradients)
{
    const PixelFormat fmt = PixelFormat::argb8();
    const int w = 40, h = 30;
    std::vector<unsigned char> f(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &f[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = 0;
            p[1] = static_cast<unsigned char>(x * 6);
            p[2] = static_cast<unsigned char>(255 - y * 8);
            p[3] = static_cast<unsigned char>((x * 37 + y * 91) % 256);
        }
    for (int r : {1, 4, 9})
        expectMatchesBrute(f, w, h, r, r, fmt);
}

TEST(MedianRectangleFilter, ThreeByThreeWithRadiusOne)
{
    // Channel red: 1..9 row by row; green and blue fixed.
    const int w = 3, h = 3;
    std::vector<unsigned char> f(static_cast<size_t>(w) * h * 4);
    const unsigned char red[9] = {90, 10, 50, 20, 80, 30, 70, 40, 60};
    for (int k = 0; k < 9; ++k) {
        f[k * 4 + 0] = 255;
        f[k * 4 + 1] = red[k];
        f[k * 4 + 2] = 7;
        f[k * 4 + 3] = 200;
    }
    const auto out = runMedian(f, w, h, 1, 1, PixelFormat::argb8());
    // Top-left window: 90 four times, 10 and 20 twice, 80 once -> rank 5 is 80.
    EXPECT_EQ(out[0], 80.0f);
    // Centre window holds all nine values: median 50.
    EXPECT_EQ(out[4 * 4 + 0], 50.0f);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(out[k * 4 + 1], 7.0f);
        EXPECT_EQ(out[k * 4 + 2], 200.0f);
    }
}

TEST(MedianRectangleFilter, UniformFrameKeepsItsValuesAndFloatThree)
{
    const int w = 13, h = 11;
    std::vector<unsigned char> f(static_cast<size_t>(w) * h * 4);
    for (size_t k = 0; k < f.size(); k += 4) {
        f[k] = 3;
        f[k + 1] = 200;
        f[k + 2] = 0;
        f[k + 3] = 255;
    }
    for (int r : {0, 5, 15}) {
        const auto out = runMedian(f, w, h, r, r, PixelFormat::argb8());
        for (size_t k = 0; k < out.size(); k += 4) {
            ASSERT_EQ(out[k], 200.0f);
            ASSERT_EQ(out[k + 1], 0.0f);
            ASSERT_EQ(out[k + 2], 255.0f);
            ASSERT_EQ(out[k + 3], kSentinel);
        }
    }
}

// Channel positions come from the format, not from a fixed layout.
TEST(MedianRectangleFilter, ReadsChannelsWhereTheFormatPutsThem)
{
    const PixelFormat bgra({kChannelBlue, kChannelGreen, kChannelRed, kChannelAlpha}, -1);
    const PixelFormat rgb({kChannelRed, kChannelGreen, kChannelBlue}, -1);
    const auto f4 = randomFrame(19, 14, 4, 256, 7);
    expectMatchesBrute(f4, 19, 14, 2, 3, bgra);
    const auto f3 = randomFrame(19, 14, 3, 256, 8);
    expectMatchesBrute(f3, 19, 14, 3, 2, rgb);
}

TEST(MedianRectangleFilter, ChannelMissingFromTheFormatGivesZero)
{
    const PixelFormat ga({kChannelGreen, kChannelAlpha}, -1);
    const auto f = randomFrame(6, 5, 2, 256, 9);
    const auto out = runMedian(f, 6, 5, 1, 1, ga);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const float* px = &out[(static_cast<size_t>(y) * 6 + x) * 4];
            EXPECT_EQ(px[0], 0.0f);
            EXPECT_EQ(px[1], bruteMedian(f, 6, 5, 2, 0, x, y, 1, 1));
            EXPECT_EQ(px[2], 0.0f);
            EXPECT_EQ(px[3], kSentinel);
        }
}

// Radii far beyond the frame are still exact and cost no more than the
// frame's extent: the window is the clamped frame with edge multiplicities.
TEST(MedianRectangleFilter, HugeRadiiAreExactAndCheap)
{
    const int w = 4, h = 3;
    const auto f = randomFrame(w, h, 4, 256, 11);
    // Radius 40 can still be checked by brute force.
    expectMatchesBrute(f, w, h, 40, 33, PixelFormat::argb8());
    // Radius 100000 must not allocate or loop over the window's area; with
    // edges weighing almost everything, the medians come from the corners.
    for (int r : {100000, 1 << 29, INT_MAX}) {
        const auto out = runMedian(f, w, h, r, r, PixelFormat::argb8());
        for (size_t k = 0; k < out.size(); k += 4) {
            // Every median is one of the frame's own values of that channel.
            for (int c = 0; c < 3; ++c) {
                bool found = false;
                for (size_t p = 0; p < f.size(); p += 4)
                    found = found || static_cast<float>(f[p + 1 + static_cast<size_t>(c)]) == out[k + static_cast<size_t>(c)];
                EXPECT_TRUE(found) << "radius " << r;
            }
            EXPECT_EQ(out[k + 3], kSentinel);
        }
    }
    EXPECT_EQ(runMedian(f, w, h, INT_MAX, 7, PixelFormat::argb8()), runMedian(f, w, h, 1 << 29, 7, PixelFormat::argb8()));
}

TEST(MedianRectangleFilter, NegativeRadiusCountsAsZeroAndEmptyFramesDoNothing)
{
    const auto f = randomFrame(5, 5, 4, 256, 12);
    EXPECT_EQ(runMedian(f, 5, 5, -3, -1, PixelFormat::argb8()), runMedian(f, 5, 5, 0, 0, PixelFormat::argb8()));
    const auto out = runMedian(f, 5, 5, 0, 0, PixelFormat::argb8());
    for (int k = 0; k < 25; ++k)
        EXPECT_EQ(out[k * 4], static_cast<float>(f[k * 4 + 1]));

    std::vector<float> untouched(4, kSentinel);
    MedianRectangleFilter(0, 5, 1, 1, PixelFormat::argb8(), f.data(), untouched.data());
    MedianRectangleFilter(5, -1, 1, 1, PixelFormat::argb8(), f.data(), untouched.data());
    MedianRectangleFilter(1, 1, 1, 1, PixelFormat::argb8(), nullptr, untouched.data());
    EXPECT_EQ(untouched, std::vector<float>(4, kSentinel));
}

TEST(MedianRectangleFilter, SameResultOnAnyNumberOfThreads)
{
    const int w = 97, h = 131;
    const auto f = randomFrame(w, h, 4, 256, 13);
    std::vector<float> one, several, odd;
    {
        ThreadCount t(1);
        one = runMedian(f, w, h, 3, 5, PixelFormat::argb8());
    }
    {
        ThreadCount t(4);
        several = runMedian(f, w, h, 3, 5, PixelFormat::argb8());
    }
    {
        ThreadCount t(7);
        odd = runMedian(f, w, h, 3, 5, PixelFormat::argb8());
    }
    EXPECT_EQ(one, several);
    EXPECT_EQ(one, odd);
    // Row-range seams must not show: spot-check rows around every split.
    for (int y : {0, 32, 33, 64, 65, 98, 130})
        for (int x : {0, 1, 48, 96})
            EXPECT_EQ(several[(static_cast<size_t>(y) * w + x) * 4 + 1], bruteMedian(f, w, h, 4, 2, x, y, 3, 5));
}

// The window's counts take 32 bits up to a window of 2^31 - 1 values and 64
// bits beyond; on either side of that line the medians stay exact. The
// reference counts every source pixel's clamped multiplicity in 64 bits.
TEST(MedianRectangleFilter, ExactOnBothSidesOfTheThirtyTwoBitWindow)
{
    const int w = 5, h = 4;
    const auto f = randomFrame(w, h, 4, 256, 21);
    auto reference = [&](int x, int y, long long r, int pos) {
        long long bins[256] = {};
        for (int sy = 0; sy < h; ++sy)
            for (int sx = 0; sx < w; ++sx) {
                // Unclamped coordinates that clamp to sx: the whole span
                // beyond an edge belongs to the edge pixel.
                auto along = [r](int s, int c, int size) {
                    const long long lo = s == 0 ? c - r : std::max<long long>(c - r, s);
                    const long long hi = s == size - 1 ? c + r : std::min<long long>(c + r, s);
                    return hi >= lo ? hi - lo + 1 : 0;
                };
                bins[f[(static_cast<size_t>(sy) * w + sx) * 4 + static_cast<size_t>(pos)]] +=
                    along(sx, x, w) * along(sy, y, h);
            }
        const long long rank = ((2 * r + 1) * (2 * r + 1) + 1) / 2;
        long long cum = 0;
        int v = 0;
        while (cum + bins[v] < rank)
            cum += bins[v++];
        return static_cast<float>(v);
    };
    // 46339^2 < 2^31 - 1 < 46341^2.
    for (int r : {23169, 23170}) {
        ThreadCount t(3);
        const auto out = runMedian(f, w, h, r, r, PixelFormat::argb8());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(out[(static_cast<size_t>(y) * w + x) * 4 + static_cast<size_t>(c)], reference(x, y, r, c + 1))
                        << "radius " << r << " pixel " << x << "," << y << " channel " << c;
    }
}

// Frames wider than the strips the columns are taken in, on several
// threads: every pixel against the brute force, across the strip seams, the
// row-block seams and the edges, for windows of up to 255 values (byte
// counts) and beyond.
TEST(MedianRectangleFilter, WideFramesMatchBruteForceAcrossStripsAndThreads)
{
    const int w = 601, h = 37;
    const int radii[][2] = {{0, 0}, {1, 1}, {3, 3}, {5, 4}, {7, 7}, {15, 3}, {2, 12}, {8, 8}, {20, 1}};
    std::uint32_t seed = 300;
    for (int threads : {1, 3, 8}) {
        ThreadCount t(threads);
        for (const auto& r : radii) {
            const auto f = randomFrame(w, h, 4, threads == 3 ? 7 : 256, seed++);
            expectMatchesBrute(f, w, h, r[0], r[1], PixelFormat::argb8());
        }
    }
}

// The overload that also sets float 3 gives the same R, G, B as the plain
// filter on every path (byte and 16-bit nibble counts, the sliding
// histogram of the largest windows, a format lacking channels), and float 3
// of every pixel is the value given.
TEST(MedianRectangleFilter, SettingFloatThreeLeavesTheMediansAlone)
{
    const int w = 45, h = 29;
    const PixelFormat ga({kChannelGreen, kChannelAlpha}, -1);
    struct Case {
        int rx, ry;
        const PixelFormat* format;
        int pixelBytes;
    };
    const PixelFormat argb = PixelFormat::argb8();
    const Case cases[] = {{2, 3, &argb, 4}, {9, 9, &argb, 4}, {200, 200, &argb, 4}, {1, 2, &ga, 2}};
    std::uint32_t seed = 500;
    for (int threads : {1, 3}) {
        ThreadCount t(threads);
        for (const Case& c : cases) {
            const auto f = randomFrame(w, h, c.pixelBytes, 256, seed++);
            std::vector<float> plain = runMedian(f, w, h, c.rx, c.ry, *c.format);
            std::vector<float> filled(plain.size(), kSentinel);
            MedianRectangleFilter(w, h, c.rx, c.ry, *c.format, f.data(), filled.data(), -0.5f);
            for (std::size_t k = 0; k < plain.size(); k += 4) {
                for (std::size_t ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(filled[k + ch], plain[k + ch]) << "radii " << c.rx << "," << c.ry << " pixel " << k / 4;
                ASSERT_EQ(filled[k + 3], -0.5f) << "radii " << c.rx << "," << c.ry << " pixel " << k / 4;
            }
        }
    }
}

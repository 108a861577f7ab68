#include "LocalRandom.h"
#include "PixelFormat.h"
#include "Relief.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace Selvo;
using namespace Selvo::DataStorage;

namespace {

// Planes as the painting leaves them, with the values no painting should
// produce mixed in (negative and huge coverage, colours out of range, NaN
// and infinities), so that every clamp and selection is exercised.
struct Planes {
    int w, h;
    std::vector<float> canvas, coverage, source;
    std::vector<unsigned char> frame;  // A, R, G, B
    std::vector<unsigned char> other;  // another frame, for its alpha bytes

    Planes(int width, int height, std::uint32_t seed) : w(width), h(height)
    {
        c_localRandom rng(seed);
        auto unit = [&] { return static_cast<float>(rng() % 100000) / 100000.0f; };
        const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), -0.0f, 0.0f, 1e30f, -3.0f};
        auto value = [&](float lo, float hi) {
            return rng() % 23 == 0 ? odd[rng() % 7] : lo + (hi - lo) * unit();
        };
        const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        for (std::size_t p = 0; p < n; ++p) {
            for (int c = 0; c < 4; ++c)
                canvas.push_back(value(-40.0f, 300.0f));
            // A third of the pixels unpainted, the rest with slopes of every size.
            coverage.push_back(rng() % 3 == 0 ? 0.0f : value(-5.0f, 400.0f));
            for (int c = 0; c < 4; ++c)
                source.push_back(value(-30.0f, 290.0f));
            const unsigned int pick = rng() % 4;
            frame.push_back(static_cast<unsigned char>(pick == 0 ? 0 : pick == 1 ? 255 : rng() % 256));
            for (int c = 0; c < 3; ++c)
                frame.push_back(static_cast<unsigned char>(rng() % 256));
            for (int c = 0; c < 4; ++c)
                other.push_back(static_cast<unsigned char>(c > 0 || rng() % 2 ? rng() % 256 : 255));
        }
    }
};

} // namespace

// The vector path against the pixel-by-pixel definition, byte for byte, on
// widths around the four-pixel step and on rows with and without neighbours
// above and below.
TEST(ReliefComposite, VectorsMatchThePixelByPixelDefinition)
{
    const PixelFormat argb = PixelFormat::argb8();
    const int widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 17, 64};
    const int heights[] = {1, 2, 3, 6};
    const float reliefs[] = {0.0f, -2.0f, 0.37f, 6.2f, 900.0f, std::numeric_limits<float>::quiet_NaN()};
    const float vivids[] = {0.0f, 0.5f, 40.0f};
    std::uint32_t seed = 1;
    int compared = 0;
    for (int w : widths)
        for (int h : heights) {
            const Planes planes(w, h, seed++);
            for (float relief : reliefs)
                for (float vivid : vivids)
                    for (int variant = 0; variant < 4; ++variant) {
                        // With and without deformation, alpha from dst or from another frame.
                        const bool deformed = variant % 2 == 1;
                        const ReliefSettings s{relief, vivid, deformed, variant >= 2 ? planes.other.data() : nullptr};
                        std::vector<unsigned char> vec = planes.frame, ref = planes.frame;
                        // The middle rows only where there are three: rows
                        // outside the range are read, never written.
                        const int y0 = h >= 3 ? 1 : 0, y1 = h >= 3 ? h - 1 : h;
                        ReliefComposite(w, h, y0, y1, planes.canvas.data(), planes.coverage.data(),
                                        planes.source.data(), s, argb, vec.data());
                        ReliefCompositeScalar(w, h, y0, y1, planes.canvas.data(), planes.coverage.data(),
                                              planes.source.data(), s, argb, ref.data());
                        ASSERT_EQ(vec, ref) << w << "x" << h << " relief " << relief << " vivid " << vivid
                                            << " deformed " << deformed;
                        for (std::size_t k = 0; k < 4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(y0); ++k)
                            ASSERT_EQ(vec[k], planes.frame[k]);
                        const std::vector<unsigned char>& alphas = s.alpha ? planes.other : planes.frame;
                        for (std::size_t k = 4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(y0);
                             k < 4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(y1); k += 4)
                            ASSERT_EQ(vec[k], alphas[k]);
                        ++compared;
                    }
        }
    EXPECT_EQ(compared, 13 * 4 * 6 * 3 * 4);
}

// Known pixels: unpainted and opaque keeps the canvas colour rounded; alpha
// below 255 without deformation shows the white background; a deformed
// opacity mixes with white; alpha bytes are never written.
TEST(ReliefComposite, CompositesOverWhiteByTheOpacity)
{
    const int w = 6, h = 1;
    std::vector<float> canvas(4 * w), coverage(w, 0.0f), source(4 * w, 0.0f);
    for (int x = 0; x < w; ++x) {
        canvas[4 * x] = 10.4f;
        canvas[4 * x + 1] = 100.5f;
        canvas[4 * x + 2] = 300.0f;
    }
    std::vector<unsigned char> frame = {255, 0, 0, 0, 254, 0, 0, 0, 0, 0, 0, 0,
                                        255, 0, 0, 0, 255, 0, 0, 0, 7, 0, 0, 0};
    ReliefComposite(w, h, 0, h, canvas.data(), coverage.data(), source.data(), {}, PixelFormat::argb8(), frame.data());
    const std::vector<unsigned char> plain = {255, 10, 101, 255, 254, 255, 255, 255, 0, 255, 255, 255,
                                              255, 10, 101, 255, 255, 10, 101, 255, 7, 255, 255, 255};
    EXPECT_EQ(frame, plain);

    // Deformed: opacity 127.5 / 255 = one half, mixed half and half with white.
    for (int x = 0; x < w; ++x)
        source[4 * x + 3] = 127.5f;
    ReliefSettings s;
    s.deformed = true;
    ReliefComposite(w, h, 0, h, canvas.data(), coverage.data(), source.data(), s, PixelFormat::argb8(), frame.data());
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(frame[4 * x + 1], 133) << x;  // (127.5 + 10.4 * 0.5) / 1 = 132.7
        EXPECT_EQ(frame[4 * x + 2], 178) << x;  // 127.5 + 50.25
        EXPECT_EQ(frame[4 * x + 3], 255) << x;  // 300 is not clamped before the mix: 127.5 + 150
    }
    EXPECT_EQ(frame[4], 254);
    EXPECT_EQ(frame[20], 7);
}

// Other byte orders take the pixel-by-pixel path and put each colour where
// the format says.
TEST(ReliefComposite, OtherByteOrdersGetTheSameColours)
{
    const int w = 11, h = 4;
    const Planes planes(w, h, 77);
    const ReliefSettings s{3.5f, 2.0f, false};
    std::vector<unsigned char> argbFrame = planes.frame;
    ReliefComposite(w, h, 0, h, planes.canvas.data(), planes.coverage.data(), planes.source.data(), s,
                    PixelFormat::argb8(), argbFrame.data());
    // The same pixels as B, G, R, A.
    std::vector<unsigned char> bgraFrame(planes.frame.size());
    for (std::size_t p = 0; p < planes.frame.size(); p += 4)
        for (int k = 0; k < 4; ++k)
            bgraFrame[p + static_cast<std::size_t>(k)] = planes.frame[p + static_cast<std::size_t>(3 - k)];
    const PixelFormat bgra({kChannelBlue, kChannelGreen, kChannelRed, kChannelAlpha}, -1);
    ReliefComposite(w, h, 0, h, planes.canvas.data(), planes.coverage.data(), planes.source.data(), s, bgra,
                    bgraFrame.data());
    for (std::size_t p = 0; p < argbFrame.size(); p += 4)
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(bgraFrame[p + static_cast<std::size_t>(3 - k)], argbFrame[p + static_cast<std::size_t>(k)]) << p / 4;
}

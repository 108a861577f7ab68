/*
 * Tests the colour conversions and the rounding helper. RGBtoHSI and HSItoRGB are checked on grey,
 * black, the six primary and secondary colours and 20000 random colours, which must round-trip
 * within 2e-4. Hue is in radians on [0, 2pi], -2 marks a colour without hue, and any hue outside
 * the circle converts back to grey at the given intensity. RGBtoYUV and YUVtoRGB are checked on
 * white, red and random byte colours, and Entier is checked as a floor that saturates at the int
 * limits and maps NaN to 0.
 */
#include "ColorConvert.h"
#include "LocalRandom.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace Selvo;

namespace {
// Pi as a double, so expected hues are computed in double and compared with the float results
// using a tolerance.
constexpr double kPi = 3.14159265358979323846;
}

// Equal channels give saturation 0 and the no-hue marker -2; converting that back must give the
// grey exactly, not just approximately.
TEST(ColorConvert, GreyHasNoHue)
{
    float h, s, i;
    RGBtoHSI(0.5f, 0.5f, 0.5f, h, s, i);
    EXPECT_EQ(h, -2.0f);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(i, 0.5f);
    float r, g, b;
    HSItoRGB(h, s, i, r, g, b);
    EXPECT_EQ(r, 0.5f);
    EXPECT_EQ(g, 0.5f);
    EXPECT_EQ(b, 0.5f);
}

// Black is the intensity-0 edge case: saturation is reported as 1 here, not 0 as for grey, while
// the hue still carries the -2 marker.
TEST(ColorConvert, BlackHasFullSaturationAndNoHue)
{
    float h, s, i;
    RGBtoHSI(0.0f, 0.0f, 0.0f, h, s, i);
    EXPECT_EQ(h, -2.0f);
    EXPECT_EQ(s, 1.0f);
    EXPECT_EQ(i, 0.0f);
}

// The primaries land on the sector bounds: red at 0, green at 2pi/3 and blue
// at 4pi/3, and come back within rounding.
TEST(ColorConvert, PrimariesRoundTrip)
{
    struct Case {
        float r, g, b;
        double hue;
    };
    const Case cases[] = {
        {1, 0, 0, 0.0},
        {0, 1, 0, 2.0 * kPi / 3.0},
        {0, 0, 1, 4.0 * kPi / 3.0},
        {1, 1, 0, kPi / 3.0},
        {0, 1, 1, kPi},
        {1, 0, 1, 5.0 * kPi / 3.0},
    };
    for (const Case& c : cases) {
        float h, s, i;
        RGBtoHSI(c.r, c.g, c.b, h, s, i);
        EXPECT_NEAR(h, c.hue, 1e-6) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(s, 1.0f);
        // Intensity is the mean of the channels, e.g. yellow (1, 1, 0) gives 2/3.
        EXPECT_EQ(i, (c.r + c.b + c.g) / 3.0f);
        float r, g, b;
        HSItoRGB(h, s, i, r, g, b);
        EXPECT_NEAR(r, c.r, 1e-6);
        EXPECT_NEAR(g, c.g, 1e-6);
        EXPECT_NEAR(b, c.b, 1e-6);
    }
    // Red is checked again with exact equality: its hue must be exactly 0, not a tiny negative
    // value or a value near 2pi.
    float h, s, i;
    RGBtoHSI(1.0f, 0.0f, 0.0f, h, s, i);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(i, 1.0f / 3.0f);
}

TEST(ColorConvert, RandomColoursRoundTripThroughEverySector)
{
    c_localRandom rng(42);
    int sectors[3] = {0, 0, 0};
    for (int k = 0; k < 20000; ++k) {
        // Each draw is divided by 32767, so the channels fall in [0, 1] when the generator's draws
        // lie in 0..32767.
        const float r = static_cast<float>(rng()) / 32767.0f;
        const float g = static_cast<float>(rng()) / 32767.0f;
        const float b = static_cast<float>(rng()) / 32767.0f;
        float h, s, i;
        RGBtoHSI(r, g, b, h, s, i);
        ASSERT_GE(s, 0.0f);
        ASSERT_LE(s, 1.0f);
        // The hue is range-checked only when the colour has one; greys carry -2 and skip these
        // checks.
        if (h != -2.0f) {
            ASSERT_GE(h, 0.0f);
            ASSERT_LE(static_cast<double>(h), 2.0 * kPi);
            // Counts hits per third of the circle; min(2, ...) puts a hue of exactly 2pi into the
            // last sector instead of a fourth. For example, h = 3.0 gives 3.0 / 2.094 = 1.43,
            // which is sector 1.
            ++sectors[std::min(2, static_cast<int>(static_cast<double>(h) / (2.0 * kPi / 3.0)))];
            // The upper half circle belongs to colours with more blue than green.
            if (b > g) {
                EXPECT_GE(static_cast<double>(h), kPi - 1e-6) << r << "," << g << "," << b;
            } else {
                EXPECT_LE(static_cast<double>(h), kPi + 1e-6) << r << "," << g << "," << b;
            }
        }
        float r2, g2, b2;
        HSItoRGB(h, s, i, r2, g2, b2);
        ASSERT_NEAR(r2, r, 2e-4) << r << "," << g << "," << b;
        ASSERT_NEAR(g2, g, 2e-4) << r << "," << g << "," << b;
        ASSERT_NEAR(b2, b, 2e-4) << r << "," << g << "," << b;
    }
    // Each sector must be hit more than 1000 times out of 20000, so all three branches of the
    // conversion are exercised.
    for (int n : sectors)
        EXPECT_GT(n, 1000);
}

TEST(ColorConvert, HueOutsideTheCircleGivesGrey)
{
    // These are the marker, a value just below 0, one just above 2pi and one far outside; each
    // must give r = g = b = intensity exactly, and the saturation 0.7 is ignored.
    for (float h : {-2.0f, -0.001f, 6.3f, 100.0f}) {
        float r, g, b;
        HSItoRGB(h, 0.7f, 0.25f, r, g, b);
        EXPECT_EQ(r, 0.25f);
        EXPECT_EQ(g, 0.25f);
        EXPECT_EQ(b, 0.25f);
    }
}

TEST(ColorConvert, LumaChromaSplitAndInverse)
{
    float y, cb, cr;
    RGBtoYUV(255.0f, 255.0f, 255.0f, y, cb, cr);
    EXPECT_NEAR(y, 255.0f, 1e-3);
    EXPECT_NEAR(cb, 0.0f, 1e-3);
    EXPECT_NEAR(cr, 0.0f, 1e-3);
    RGBtoYUV(255.0f, 0.0f, 0.0f, y, cb, cr);
    // Full red yields luma 0.299 * 255 and chroma -0.16874 * 255 and 0.5 * 255, which fixes the
    // weights used by the conversion.
    EXPECT_FLOAT_EQ(y, 0.299f * 255.0f);
    EXPECT_FLOAT_EQ(cb, -0.16874f * 255.0f);
    EXPECT_FLOAT_EQ(cr, 0.5f * 255.0f);

    c_localRandom rng(7);
    for (int k = 0; k < 1000; ++k) {
        const float r = static_cast<float>(rng() % 256);
        const float g = static_cast<float>(rng() % 256);
        const float b = static_cast<float>(rng() % 256);
        RGBtoYUV(r, g, b, y, cb, cr);
        float r2, g2, b2;
        YUVtoRGB(y, cb, cr, r2, g2, b2);
        // Byte-valued colours must survive the luma/chroma round trip within 0.05.
        ASSERT_NEAR(r2, r, 0.05f);
        ASSERT_NEAR(g2, g, 0.05f);
        ASSERT_NEAR(b2, b, 0.05f);
    }
}

TEST(ColorConvert, EntierIsTheFloor)
{
    struct Case {
        float x;
        int expected;
    };
    // Entier must round toward minus infinity: -0.5 gives -1 and -1.0001 gives -2, where
    // truncation would give 0 and -1.
    const Case cases[] = {
        {-0.5f, -1},       {2.999f, 2},     {0.0f, 0},           {-0.0f, 0},
        {-1.0f, -1},       {-1.0001f, -2},  {3.0f, 3},           {0.49999997f, 0},
        {8388609.0f, 8388609},   // a half added in single precision would round this up
        {-8388609.0f, -8388609}, {16777216.0f, 16777216},
        {1e20f, INT_MAX},  {-1e20f, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Entier(c.x), c.expected) << c.x;
    // NaN maps to 0 and the infinities map to INT_MAX and INT_MIN, just as finite values beyond
    // the int range such as 1e20 do.
    EXPECT_EQ(Entier(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(Entier(std::numeric_limits<float>::infinity()), INT_MAX);
    EXPECT_EQ(Entier(-std::numeric_limits<float>::infinity()), INT_MIN);
}

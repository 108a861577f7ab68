// The OpenFX plug-in's pixel conversions between host images and the
// filter's 8-bit A,R,G,B rows, and the checks that keep a render inside the
// memory an image description allows.
#include "PixelConvert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using namespace Selvo::OFX;

namespace {

TEST(OfxPixels, ComponentsConvertTo8BitsAsTheFilterExpects)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct F {
        float v;
        int b;
    };
    // The values are clamped to 0 to 1 and scaled by 255 with rounding to nearest: 0.5 → 127.5 →
    // 128, 0.998 → 254.49 → 254, 0.999 → 254.75 → 255. NaN of either sign gives 0, and infinities
    // clamp to their end.
    for (const F f : {F{1.5f, 255}, F{-0.2f, 0}, F{0.5f, 128}, F{1.0f, 255}, F{0.0f, 0}, F{nan, 0}, F{-nan, 0},
                      F{inf, 255}, F{-inf, 0}, F{1e30f, 255}, F{-1e30f, 0}, F{std::numeric_limits<float>::max(), 255},
                      F{std::numeric_limits<float>::denorm_min(), 0}, F{0.998f, 254}, F{0.999f, 255}})
        EXPECT_EQ(byteFromFloat(f.v), f.b) << f.v;
    // Every byte must survive a trip through float or through 16 bits and back.
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(byteFromFloat(floatFromByte(static_cast<std::uint8_t>(b))), b);
        EXPECT_EQ(byteFromShort(shortFromByte(static_cast<std::uint8_t>(b))), b);
    }
    // These values fit division by 257 with rounding: 128/257 ≈ 0.498 → 0, 129/257 ≈ 0.502 → 1,
    // 32768/257 ≈ 127.5 → 128.
    EXPECT_EQ(byteFromShort(65535), 255);
    EXPECT_EQ(byteFromShort(32768), 128);
    EXPECT_EQ(byteFromShort(0), 0);
    EXPECT_EQ(byteFromShort(128), 0);
    EXPECT_EQ(byteFromShort(129), 1);
    // shortFromByte multiplies by 257: 128 × 257 = 32896 and 255 × 257 = 65535.
    EXPECT_EQ(shortFromByte(128), 32896);
    EXPECT_EQ(shortFromByte(255), 65535);
    EXPECT_EQ(floatFromByte(128), 128.0f / 255.0f);
}

TEST(OfxPixels, TheHeaderTimeIsTruncatedAndKeptInRange)
{
    // The time is truncated toward zero, NaN gives 0, and values beyond the int range saturate at
    // INT_MAX or INT_MIN.
    EXPECT_EQ(headerTime(12.75), 12);
    EXPECT_EQ(headerTime(-3.5), -3);
    EXPECT_EQ(headerTime(0.99), 0);
    EXPECT_EQ(headerTime(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(headerTime(1e300), 2147483647);
    EXPECT_EQ(headerTime(-1e300), -2147483647 - 1);
}

TEST(OfxPixels, OnlyDescriptionsThatStayInsideTheirMemoryAreUsable)
{
    unsigned char block[64] = {};
    HostImage img;
    // Short RGB, 4 pixels wide (x 2 to 6) and 4 rows (y −1 to 3); the "packed" case's 24 bytes a
    // row fits 2 bytes per component.
    img.depth = PixelDepth::Short;
    img.components = 3;
    img.x1 = 2;
    img.y1 = -1;
    img.x2 = 6;
    img.y2 = 3;
    img.data = block;
    struct Case {
        const char *what;
        int rowBytes;
        bool nullData;
        int x2, y2;
        bool usable;
    };
    // A stride one byte short of a row is refused in either sign. With one row (y −1 to 0) the
    // stride is never used, so 0 is accepted, and so is an image with no pixels.
    for (const Case &k : {Case{"packed", 24, false, 6, 3, true}, Case{"padded", 30, false, 6, 3, true},
                          Case{"negative", -24, false, 6, 3, true}, Case{"too small", 23, false, 6, 3, false},
                          Case{"negative too small", -23, false, 6, 3, false}, Case{"null", 24, true, 6, 3, false},
                          Case{"inverted x", 24, false, 1, 3, false}, Case{"inverted y", 24, false, 6, -2, false},
                          Case{"one row needs no stride", 0, false, 6, 0, true},
                          Case{"empty", 0, false, 2, -1, true}}) {
        // Each case starts from a copy of the base, so no case changes the next one.
        HostImage i = img;
        i.rowBytes = k.rowBytes;
        i.data = k.nullData ? nullptr : block;
        i.x2 = k.x2;
        i.y2 = k.y2;
        EXPECT_EQ(i.usable(), k.usable) << k.what;
    }
}

// A window of a 16-bit RGBA image with negative row bytes and bounds off 0
// travels top row first and comes back to the same places.
TEST(OfxPixels, WindowsPackTopRowFirstAndUnpackToTheSamePlaces)
{
    // RGBA at 16 bits is 8 bytes a pixel; 6 bytes of padding give a stride of −46.
    const int w = 5, h = 4, rowBytes = -(w * 8 + 6);
    std::vector<unsigned char> memory(static_cast<size_t>(h) * -rowBytes, 0);
    HostImage img;
    img.depth = PixelDepth::Short;
    img.components = 4;
    img.rowBytes = rowBytes;
    img.x1 = -3;
    img.y1 = 7;
    img.x2 = img.x1 + w;
    img.y2 = img.y1 + h;
    // With a negative stride the lower-left row comes last in memory, 3 × 46 = 138 bytes in.
    img.data = memory.data() + static_cast<size_t>(h - 1) * -rowBytes; // bottom row is last in memory
    // The values reach at most 40 + 3 + 180 = 223, so they fit a byte, and each differs per pixel
    // and component.
    for (int y = img.y1; y < img.y2; ++y)
        for (int x = img.x1; x < img.x2; ++x)
            for (int c = 0; c < 4; ++c)
                writeComponent(img.pixel(x, y), img.depth, c, static_cast<std::uint8_t>((x + 3) * 10 + (y - 7) + c * 60));

    // Window (−2, 8)-(1, 10): 3 × 2 pixels.
    std::vector<unsigned char> rows(3 * 2 * 4);
    // The window starts at x = −2, y = 8 and is 3 × 2 pixels; it is packed as four bytes A, R, G,
    // B per pixel.
    packWindow(img, -2, 8, 3, 2, rows.data());
    // Row 0 is the host's row 9, pixel 0 is x = −2; A first.
    EXPECT_EQ(rows[0], 10 + 2 + 180);
    EXPECT_EQ(rows[1], 10 + 2);
    EXPECT_EQ(rows[2], 10 + 2 + 60);
    EXPECT_EQ(rows[3], 10 + 2 + 120);
    // Index 13 is row 1, pixel 0, R: the host's row 8 gives 10 + 1.
    EXPECT_EQ(rows[12 + 1], 10 + 1) << "row 1 is the host's row 8";

    // The bytes are inverted so that the values written back differ from the originals.
    for (auto &b : rows)
        b = static_cast<unsigned char>(255 - b);
    unpackWindow(rows.data(), -2, 8, 3, 2, img);
    for (int y = img.y1; y < img.y2; ++y)
        for (int x = img.x1; x < img.x2; ++x) {
            const bool inside = x >= -2 && x < 1 && y >= 8 && y < 10;
            for (int c = 0; c < 4; ++c) {
                const int orig = (x + 3) * 10 + (y - 7) + c * 60;
                EXPECT_EQ(readComponent(img.pixel(x, y), img.depth, c), inside ? 255 - orig : orig)
                    << x << "," << y << "," << c;
            }
        }
}

TEST(OfxPixels, RgbImagesAreSentOpaqueAndTakeNoAlphaBack)
{
    float px[2 * 3] = {0.0f, 0.5f, 1.0f, 0.25f, 2.0f, -1.0f};
    HostImage img;
    img.depth = PixelDepth::Float;
    img.components = 3;
    // A single row, so the stride is the whole array: 2 pixels × 3 floats.
    img.rowBytes = static_cast<int>(sizeof px);
    img.x2 = 2;
    img.y2 = 1;
    img.data = reinterpret_cast<unsigned char *>(px);
    unsigned char rows[8];
    packWindow(img, 0, 0, 2, 1, rows);
    // An RGB image is sent with A = 255. 0.5 → 128, 0.25 → 63.75 → 64, and 2 and −1 clamp to 255
    // and 0.
    const unsigned char want[8] = {255, 0, 128, 255, 255, 64, 255, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rows[i], want[i]) << i;
    // The A bytes 7 and 9 are dropped; R, G and B go back as byte/255.
    const unsigned char back[8] = {7, 255, 0, 51, 9, 1, 2, 3};
    unpackWindow(back, 0, 0, 2, 1, img);
    EXPECT_EQ(px[0], 1.0f);
    EXPECT_EQ(px[1], 0.0f);
    EXPECT_EQ(px[2], 51.0f / 255.0f);
    EXPECT_EQ(px[3], 1.0f / 255.0f);
}

} // namespace

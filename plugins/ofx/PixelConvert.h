#pragma once
// Host images of the OpenFX plug-in and their conversion to and from the
// filter's 8-bit A,R,G,B rows. Pure functions over memory the caller has
// checked; nothing here talks to the host or the link.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Selvo {
namespace OFX {

enum class PixelDepth { Byte = 1, Short = 2, Float = 4 };

// One host image as its properties describe it.
struct HostImage {
    PixelDepth depth = PixelDepth::Byte;
    int components = 4; // 4: R, G, B, A; 3: R, G, B
    int rowBytes = 0;   // signed distance from one row to the next one up
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0; // bounds
    unsigned char* data = nullptr;      // the pixel at (x1, y1)

    int bytesPerComponent() const { return static_cast<int>(depth); }
    long long pixelBytes() const { return static_cast<long long>(components) * bytesPerComponent(); }
    long long width() const { return static_cast<long long>(x2) - x1; }
    long long height() const { return static_cast<long long>(y2) - y1; }

    // Whether the description can be read without touching memory outside
    // the image: a data pointer, bounds that are not inverted, and rows at
    // least one row of pixels apart.
    bool usable() const
    {
        if (!data || x2 < x1 || y2 < y1)
            return false;
        const long long need = width() * pixelBytes();
        const long long have = rowBytes < 0 ? -static_cast<long long>(rowBytes) : rowBytes;
        return height() <= 1 || have >= need;
    }

    unsigned char* pixel(int x, int y) const
    {
        return data + (static_cast<std::ptrdiff_t>(y) - y1) * rowBytes +
               (static_cast<std::ptrdiff_t>(x) - x1) * static_cast<std::ptrdiff_t>(pixelBytes());
    }
};

// ---- One component to 8 bits ----------------------------------------------

inline std::uint8_t byteFromShort(std::uint16_t v)
{
    return static_cast<std::uint8_t>((static_cast<std::uint32_t>(v) * 255u + 32768u) / 65535u);
}

// v × 255 + 0.5 in single precision, truncated and clamped to 0..255. NaN
// and values below 0 give 0, infinities and values above 1 saturate; none
// of them reaches a float-to-int conversion out of range.
inline std::uint8_t byteFromFloat(float v)
{
    const float f = v * 255.0f + 0.5f;
    if (!(f > 0.0f)) // also NaN
        return 0;
    if (f >= 255.0f)
        return 255;
    return static_cast<std::uint8_t>(static_cast<int>(f));
}

// ---- 8 bits to one component ----------------------------------------------

inline std::uint16_t shortFromByte(std::uint8_t b)
{
    return static_cast<std::uint16_t>((static_cast<std::uint32_t>(b) * 65535u + 128u) / 255u);
}

inline float floatFromByte(std::uint8_t b)
{
    return static_cast<float>(b) / 255.0f;
}

// Component c of the pixel at p, as 8 bits.
inline std::uint8_t readComponent(const unsigned char* p, PixelDepth depth, int c)
{
    switch (depth) {
    case PixelDepth::Byte:
        return p[c];
    case PixelDepth::Short: {
        std::uint16_t v;
        std::memcpy(&v, p + 2 * c, sizeof v);
        return byteFromShort(v);
    }
    case PixelDepth::Float: {
        float v;
        std::memcpy(&v, p + 4 * c, sizeof v);
        return byteFromFloat(v);
    }
    }
    return 0;
}

inline void writeComponent(unsigned char* p, PixelDepth depth, int c, std::uint8_t b)
{
    switch (depth) {
    case PixelDepth::Byte:
        p[c] = b;
        break;
    case PixelDepth::Short: {
        const std::uint16_t v = shortFromByte(b);
        std::memcpy(p + 2 * c, &v, sizeof v);
        break;
    }
    case PixelDepth::Float: {
        const float v = floatFromByte(b);
        std::memcpy(p + 4 * c, &v, sizeof v);
        break;
    }
    }
}

// ---- Whole windows ----------------------------------------------------------

// Writes the window (x1, y1)-(x1 + width, y1 + height) of `src` as rows of
// A,R,G,B bytes, the window's top row first. RGB sources get A = 255. The
// window must lie inside the image's bounds.
inline void packWindow(const HostImage& src, int x1, int y1, int width, int height, unsigned char* out)
{
    const int n = src.components;
    const long long pb = src.pixelBytes();
    for (int r = 0; r < height; ++r) {
        const int y = y1 + (height - 1 - r);
        const unsigned char* p = src.pixel(x1, y);
        unsigned char* o = out + static_cast<std::size_t>(r) * static_cast<std::size_t>(width) * 4;
        for (int c = 0; c < width; ++c, p += pb, o += 4) {
            o[0] = n == 4 ? readComponent(p, src.depth, 3) : 255;
            o[1] = readComponent(p, src.depth, 0);
            o[2] = readComponent(p, src.depth, 1);
            o[3] = readComponent(p, src.depth, 2);
        }
    }
}

// Writes A,R,G,B rows (top row first) into the window of `dst`; an RGB
// output takes no alpha. The window must lie inside the image's bounds.
inline void unpackWindow(const unsigned char* in, int x1, int y1, int width, int height, const HostImage& dst)
{
    const int n = dst.components;
    const long long pb = dst.pixelBytes();
    for (int r = 0; r < height; ++r) {
        const int y = y1 + (height - 1 - r);
        unsigned char* p = dst.pixel(x1, y);
        const unsigned char* i = in + static_cast<std::size_t>(r) * static_cast<std::size_t>(width) * 4;
        for (int c = 0; c < width; ++c, p += pb, i += 4) {
            writeComponent(p, dst.depth, 0, i[1]);
            writeComponent(p, dst.depth, 1, i[2]);
            writeComponent(p, dst.depth, 2, i[3]);
            if (n == 4)
                writeComponent(p, dst.depth, 3, i[0]);
        }
    }
}

// The request header's time: the render time truncated toward zero, kept
// inside the int range (NaN gives 0).
inline std::int32_t headerTime(double t)
{
    if (!(t == t))
        return 0;
    if (t >= 2147483647.0)
        return 2147483647;
    if (t <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<std::int32_t>(t);
}

} // namespace OFX
} // namespace Selvo

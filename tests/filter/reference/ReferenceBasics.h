#pragma once

// A plain, single-threaded second implementation of the oil-paint engine,
// used only by the tests to check the real engine bit for bit. It is written
// for reading, not for speed: one statement per rule, no threads, no SIMD, no
// buffers reused between stages. Wherever the order of float operations
// decides the last bit of a result, the order here is the one the engine
// promises, and the comments say so.
//
// This header holds the small pieces every stage shares: the random
// generator, the uniform value made from one draw, the floor used by the
// bilinear lookups, the bilinear sample itself and the colour difference.

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace Selvo {
namespace Detail {
namespace Reference {

constexpr double kPi = 3.14159265358979323846;

// The 32-bit linear congruential generator. Each call advances the state and
// yields its bits 16..30, a value 0..32767.
struct Random {
    std::uint32_t state;

    explicit Random(std::uint32_t seed) : state(seed) {}

    int operator()()
    {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFFu);
    }
};

// A uniform value -1..1 from one draw u: (2u / 32767) - 1.
inline float uniform(int u)
{
    float twice = 2.0f * static_cast<float>(u);
    float ratio = twice / 32767.0f;
    return ratio - 1.0f;
}

// The floor of x as an int: floor(x), plus 0.5 (minus 0.5 when the floor is
// negative), truncated toward zero.
inline int entier(float x)
{
    float f = std::floor(x);
    double shifted;
    if (f < 0.0f)
        shifted = static_cast<double>(f) - 0.5;
    else
        shifted = static_cast<double>(f) + 0.5;
    return static_cast<int>(shifted);
}

inline std::size_t pixelIndex(int x, int y, int width)
{
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

// Bilinear sample of R, G, B of a plane of 4 floats per pixel at (X, Y).
// Callers only sample at 0 <= X < width - 1 and 0 <= Y < height - 1. Each
// channel is P00 (1-fx)(1-fy) + P10 fx (1-fy) + P01 (1-fx) fy + P11 fx fy,
// added left to right.
inline void bilinearRGB(const float* plane, int width, float X, float Y, float* out)
{
    int ix = entier(X);
    int iy = entier(Y);
    float fx = X - static_cast<float>(ix);
    float fy = Y - static_cast<float>(iy);
    const float* p00 = plane + 4 * pixelIndex(ix, iy, width);
    const float* p10 = plane + 4 * pixelIndex(ix + 1, iy, width);
    const float* p01 = plane + 4 * pixelIndex(ix, iy + 1, width);
    const float* p11 = plane + 4 * pixelIndex(ix + 1, iy + 1, width);
    for (int c = 0; c < 3; ++c) {
        float value = p00[c] * (1.0f - fx) * (1.0f - fy);
        value = value + p10[c] * fx * (1.0f - fy);
        value = value + p01[c] * (1.0f - fx) * fy;
        value = value + p11[c] * fx * fy;
        out[c] = value;
    }
}

// Colour difference of two 0..255 colours: 0.299 |dR| + (0.587 |dG| + 0.114 |dB|).
inline float colourDifference(const float* a, const float* b)
{
    float red = 0.299f * std::fabs(a[0] - b[0]);
    float green = 0.587f * std::fabs(a[1] - b[1]);
    float blue = 0.114f * std::fabs(a[2] - b[2]);
    return red + (green + blue);
}

} // namespace Reference
} // namespace Detail
} // namespace Selvo

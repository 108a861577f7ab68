#pragma once

// Median smoothing and colour conversions of the reference engine (see
// ReferenceBasics.h for what the reference is for).

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ReferenceBasics.h"

namespace Selvo {
namespace Detail {
namespace Reference {

// Median of R, G, B over a (2 rx + 1) x (2 ry + 1) window, coordinates
// clamped to the frame, by brute force: count the window's values in a
// 256-bin histogram and take the smallest value whose cumulative count
// reaches rank (N + 1) / 2. The frame is A,R,G,B bytes; the result goes to
// floats 0, 1, 2 of each 4-float pixel of dst, float 3 stays as it was.
inline void median(int width, int height, int rx, int ry, const unsigned char* src, float* dst)
{
    const int byteOfChannel[3] = {1, 2, 3};
    for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int histogram[256] = {0};
                int count = 0;
                for (int dy = -ry; dy <= ry; ++dy) {
                    for (int dx = -rx; dx <= rx; ++dx) {
                        int xx = std::min(width - 1, std::max(0, x + dx));
                        int yy = std::min(height - 1, std::max(0, y + dy));
                        unsigned char value = src[4 * pixelIndex(xx, yy, width) + byteOfChannel[c]];
                        histogram[value] += 1;
                        count += 1;
                    }
                }
                int rank = (count + 1) / 2;
                int cumulative = 0;
                int v = 0;
                for (v = 0; v < 256; ++v) {
                    cumulative += histogram[v];
                    if (cumulative >= rank)
                        break;
                }
                dst[4 * pixelIndex(x, y, width) + c] = static_cast<float>(v);
            }
        }
    }
}

// RGB (0..1) to hue (radians, -2 when r = g = b), saturation, intensity.
inline void rgbToHsi(float r, float g, float b, float& h, float& s, float& i)
{
    i = (r + b + g) / 3.0f;
    float m = std::min(r, std::min(g, b));
    if (m > 0.0f)
        s = 1.0f - m / i;
    else
        s = 1.0f;
    float d = 2.0f * ((r - g) * (r - g) + (r - b) * (r - b) + (g - b) * (g - b));
    if (d == 0.0f) {
        h = -2.0f;
        return;
    }
    float c = (2.0f * r - g - b) / std::sqrt(d);
    c = std::min(1.0f, std::max(-1.0f, c));
    float theta = std::acos(c);
    // The reflex angle is taken in double precision and rounded once.
    if (b > g)
        h = static_cast<float>(2.0 * kPi - static_cast<double>(theta));
    else
        h = theta;
}

// The peak channel of a 120-degree sector: (1 + s cos h / cos(pi/3 - h)) i,
// the cosine of h in single precision, the quotient in double precision.
inline float hsiPeak(float h, float s, float i)
{
    double numerator = static_cast<double>(s * std::cos(h));
    double denominator = std::cos(kPi / 3.0 - static_cast<double>(h));
    float quotient = static_cast<float>(numerator / denominator);
    return (1.0f + quotient) * i;
}

// Hue, saturation, intensity back to RGB (0..1), by sectors whose bounds are
// compared in double precision; any hue outside 0..2pi gives grey.
inline void hsiToRgb(float hue, float s, float i, float& r, float& g, float& b)
{
    double h = hue;
    if (h >= 0.0 && h <= 2.0 * kPi / 3.0) {
        b = (1.0f - s) * i;
        r = hsiPeak(hue, s, i);
        g = 3.0f * i - r - b;
    } else if (h > 2.0 * kPi / 3.0 && h <= 4.0 * kPi / 3.0) {
        float shifted = static_cast<float>(h - 2.0 * kPi / 3.0);
        r = (1.0f - s) * i;
        g = hsiPeak(shifted, s, i);
        b = 3.0f * i - r - g;
    } else if (h > 4.0 * kPi / 3.0 && h <= 2.0 * kPi) {
        float shifted = static_cast<float>(h - 4.0 * kPi / 3.0);
        g = (1.0f - s) * i;
        b = hsiPeak(shifted, s, i);
        r = 3.0f * i - g - b;
    } else {
        r = i;
        g = i;
        b = i;
    }
}

// JPEG YCbCr without the 128 offset of the chroma, and its inverse.
inline void rgbToYuv(float r, float g, float b, float& y, float& cb, float& cr)
{
    y = 0.299f * r + 0.587f * g + 0.114f * b;
    cb = -0.16874f * r - 0.33126f * g + 0.5f * b;
    cr = 0.5f * r - 0.41869f * g - 0.08131f * b;
}

inline void yuvToRgb(float y, float cb, float cr, float& r, float& g, float& b)
{
    r = y + 1.402f * cr;
    g = y - 0.34414f * cb - 0.71414f * cr;
    b = y + 1.772f * cb;
}

} // namespace Reference
} // namespace Detail
} // namespace Selvo

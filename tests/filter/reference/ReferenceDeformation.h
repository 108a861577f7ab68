#pragma once

// The random deformation of the reference engine (see ReferenceBasics.h).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "ReferenceBasics.h"

namespace Selvo {
namespace Detail {
namespace Reference {

// Cubic Lagrange weights for the node offsets -1, 0, 1, 2 at fraction e.
inline void lagrangeWeights(float e, float* w)
{
    w[0] = -e * (e - 1.0f) * (e - 2.0f) / 6.0f;
    w[1] = (e + 1.0f) * (e - 1.0f) * (e - 2.0f) / 2.0f;
    w[2] = -(e + 1.0f) * e * (e - 2.0f) / 2.0f;
    w[3] = (e + 1.0f) * e * (e - 1.0f) / 6.0f;
}

// Interpolation through the 4 x 4 nodes around (x, y): each row's nodes are
// summed first, then the rows.
inline float biCubic(float x, float y, int rowLength, const float* grid)
{
    int ix = static_cast<int>(std::floor(x));
    int iy = static_cast<int>(std::floor(y));
    float wx[4];
    float wy[4];
    lagrangeWeights(x - static_cast<float>(ix), wx);
    lagrangeWeights(y - static_cast<float>(iy), wy);
    float sum = 0.0f;
    for (int j = 0; j < 4; ++j) {
        float rowSum = 0.0f;
        for (int i = 0; i < 4; ++i)
            rowSum += wx[i] * grid[(iy + j - 1) * rowLength + ix + i - 1];
        sum += wy[j] * rowSum;
    }
    return sum;
}

// Resamples the 4-float pixels of the rectangle (x0, y0)-(x1, y1) of a
// frameWidth x frameHeight frame (the image holds the rectangle's rows only)
// through a (detail + 3)^2 grid of random offsets of up to +-amplitude pixels.
inline void deformation(int frameWidth, int frameHeight, int x0, int y0, int x1, int y1, int detail, float amplitude,
                        Random& rng, float* image)
{
    const int n = detail + 3;
    std::vector<float> offsetX(static_cast<std::size_t>(n * n));
    std::vector<float> offsetY(static_cast<std::size_t>(n * n));
    for (int k = 0; k < n * n; ++k) {
        offsetX[static_cast<std::size_t>(k)] = uniform(rng()) * amplitude;
        offsetY[static_cast<std::size_t>(k)] = uniform(rng()) * amplitude;
    }
    float cellX = static_cast<float>(frameWidth - 1) / static_cast<float>(detail - 1);
    float cellY = static_cast<float>(frameHeight - 1) / static_cast<float>(detail - 1);

    const int w = x1 - x0;
    const int h = y1 - y0;
    std::vector<float> channel(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < h; ++r)
            for (int k = 0; k < w; ++k)
                channel[pixelIndex(k, r, w)] = image[4 * pixelIndex(k, r, w) + static_cast<std::size_t>(c)];
        for (int r = 0; r < h; ++r) {
            for (int k = 0; k < w; ++k) {
                float gx = static_cast<float>(x0 + k) / cellX + 1.0f;
                float gy = static_cast<float>(y0 + r) / cellY + 1.0f;
                float px = static_cast<float>(k) + biCubic(gx, gy, n, offsetX.data());
                px = std::min(std::max(px, 0.0f), static_cast<float>(w) - 1.01f);
                float py = static_cast<float>(r) + biCubic(gx, gy, n, offsetY.data());
                py = std::min(std::max(py, 0.0f), static_cast<float>(h) - 1.01f);
                int ix = static_cast<int>(std::floor(px));
                int iy = static_cast<int>(std::floor(py));
                float fx = px - static_cast<float>(ix);
                float fy = py - static_cast<float>(iy);
                float value = (1.0f - fx) * (1.0f - fy) * channel[pixelIndex(ix, iy, w)];
                value = value + fx * (1.0f - fy) * channel[pixelIndex(ix + 1, iy, w)];
                value = value + (1.0f - fx) * fy * channel[pixelIndex(ix, iy + 1, w)];
                value = value + fx * fy * channel[pixelIndex(ix + 1, iy + 1, w)];
                image[4 * pixelIndex(k, r, w) + static_cast<std::size_t>(c)] = value;
            }
        }
    }
}

} // namespace Reference
} // namespace Detail
} // namespace Selvo

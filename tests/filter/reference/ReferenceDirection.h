#pragma once

// Gradients and the stroke direction field of the reference engine (see
// ReferenceBasics.h).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "ReferenceBasics.h"
#include "ReferenceMultigrid.h"

namespace Selvo {
namespace Detail {
namespace Reference {

inline int clampIndex(int v, int n)
{
    return std::min(n - 1, std::max(0, v));
}

// Gaussian-derivative gradients. Smoothing taps G[i] = (e(i - 0.5) +
// (e(i + 0.5) + e(i))) / 3 and derivative taps D[i] = -i e(i) / sigma^2 with
// e(x) = exp(-x^2 / (2 sigma^2)), at most 10, cut at the first G[i] < 1e-6.
// gx is the derivative of the row-smoothed plane, gy that of the
// column-smoothed plane; coordinates clamp to the edges.
inline void makeGrads(float sigma, int width, int height, const float* in, float* gx, float* gy, float* magnitude)
{
    auto gauss = [sigma](float x) { return std::exp(-(x * x) / (2.0f * sigma * sigma)); };
    float smoothTap[10];
    float derivTap[10];
    int taps = 0;
    for (int i = 0; i < 10; ++i) {
        float fi = static_cast<float>(i);
        float g = (gauss(fi - 0.5f) + (gauss(fi + 0.5f) + gauss(fi))) / 3.0f;
        if (g < 1e-6f)
            break;
        smoothTap[i] = g;
        derivTap[i] = -fi * gauss(fi) / (sigma * sigma);
        taps = i + 1;
    }

    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<float> rowSmoothed(n), columnSmoothed(n);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float v = in[pixelIndex(x, y, width)];
            float alongRow = smoothTap[0] * v;
            float alongColumn = smoothTap[0] * v;
            for (int k = 1; k < taps; ++k) {
                float left = in[pixelIndex(clampIndex(x - k, width), y, width)];
                float right = in[pixelIndex(clampIndex(x + k, width), y, width)];
                float up = in[pixelIndex(x, clampIndex(y - k, height), width)];
                float down = in[pixelIndex(x, clampIndex(y + k, height), width)];
                alongRow += smoothTap[k] * (left + right);
                alongColumn += smoothTap[k] * (up + down);
            }
            rowSmoothed[pixelIndex(x, y, width)] = alongRow;
            columnSmoothed[pixelIndex(x, y, width)] = alongColumn;
        }
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float dx = 0.0f;
            float dy = 0.0f;
            for (int k = 1; k < taps; ++k) {
                float left = rowSmoothed[pixelIndex(clampIndex(x - k, width), y, width)];
                float right = rowSmoothed[pixelIndex(clampIndex(x + k, width), y, width)];
                float up = columnSmoothed[pixelIndex(x, clampIndex(y - k, height), width)];
                float down = columnSmoothed[pixelIndex(x, clampIndex(y + k, height), width)];
                dx += derivTap[k] * (left - right);
                dy += derivTap[k] * (up - down);
            }
            gx[pixelIndex(x, y, width)] = dx;
            gy[pixelIndex(x, y, width)] = dy;
            if (magnitude)
                magnitude[pixelIndex(x, y, width)] = std::sqrt(dy * dy + dx * dx);
        }
    }
}

// Frames of this many pixels or more are solved on a grid reduced 3 x 3.
constexpr long long kReducedGridFrom = 2359297;

// Coarse cell of the reduced grid: fine rows 3i..3i+2, columns 3j..3j+2,
// clipped to the frame.
inline TagGrid reduceTags(const TagGrid& fine)
{
    TagGrid coarse((fine.width + 2) / 3, (fine.height + 2) / 3, 1);
    for (int i = 0; i < coarse.height; ++i)
        for (int j = 0; j < coarse.width; ++j)
            for (int y = 3 * i; y < std::min(3 * i + 3, fine.height); ++y)
                for (int x = 3 * j; x < std::min(3 * j + 3, fine.width); ++x)
                    if (!fine.isFree(x, y))
                        coarse.at(j, i) = 0;
    return coarse;
}

// A fixed coarse cell gets the mean of the fixed fine values of its block
// (summed rows outer, columns inner), a free one 0.
inline Grid reduceValues(const TagGrid& fineTags, const Grid& fine, const TagGrid& coarseTags)
{
    Grid coarse(coarseTags.width, coarseTags.height);
    for (int i = 0; i < coarse.height; ++i) {
        for (int j = 0; j < coarse.width; ++j) {
            if (coarseTags.tag[static_cast<std::size_t>(i) * static_cast<std::size_t>(coarse.width) +
                               static_cast<std::size_t>(j)] != 0) {
                coarse.at(j, i) = 0.0f;
                continue;
            }
            float sum = 0.0f;
            int count = 0;
            for (int y = 3 * i; y < std::min(3 * i + 3, fine.height); ++y) {
                for (int x = 3 * j; x < std::min(3 * j + 3, fine.width); ++x) {
                    if (fineTags.isFree(x, y))
                        continue;
                    sum += fine.at(x, y);
                    count += 1;
                }
            }
            coarse.at(j, i) = sum / static_cast<float>(count);
        }
    }
    return coarse;
}

// A free fine pixel gets its cell's value c at the block's centre and
// (2c + n) / 3 elsewhere, n being the cell toward the pixel's side, clamped
// to the coarse grid. Fixed pixels keep their values.
inline void expandValues(const TagGrid& fineTags, Grid& fine, const Grid& coarse)
{
    for (int y = 0; y < fine.height; ++y) {
        for (int x = 0; x < fine.width; ++x) {
            if (!fineTags.isFree(x, y))
                continue;
            int ci = y / 3;
            int cj = x / 3;
            float c = coarse.at(cj, ci);
            if (y % 3 == 1 && x % 3 == 1) {
                fine.at(x, y) = c;
                continue;
            }
            int ni = clampIndex(ci + y % 3 - 1, coarse.height);
            int nj = clampIndex(cj + x % 3 - 1, coarse.width);
            fine.at(x, y) = (2.0f * c + coarse.at(nj, ni)) / 3.0f;
        }
    }
}

// Orientation angle per pixel from the structure tensor: measured over the
// 3 x 3 neighbourhood (clipped) where gx^2 + gy^2 > threshold^2, solved by
// the multigrid everywhere else. Fewer than 20 measured pixels get 20 random
// fixed points (Jxx = 1, Jxy = -1, Jyy = 1) from a generator seeded with
// 7 count + 11.
inline void makeDirection(int width, int height, float threshold, float* angle, const float* gx, const float* gy)
{
    Grid jxx(width, height), jxy(width, height), jyy(width, height);
    TagGrid tags(width, height, 1);
    long fixedCount = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::size_t p = pixelIndex(x, y, width);
            if (!(gx[p] * gx[p] + gy[p] * gy[p] > threshold * threshold))
                continue;
            tags.at(x, y) = 0;
            fixedCount += 1;
            float sxx = 0.0f, sxy = 0.0f, syy = 0.0f;
            for (int yy = std::max(0, y - 1); yy <= std::min(height - 1, y + 1); ++yy) {
                for (int xx = std::max(0, x - 1); xx <= std::min(width - 1, x + 1); ++xx) {
                    std::size_t q = pixelIndex(xx, yy, width);
                    sxx += gx[q] * gx[q];
                    sxy += gx[q] * gy[q];
                    syy += gy[q] * gy[q];
                }
            }
            jxx.at(x, y) = sxx;
            jxy.at(x, y) = sxy;
            jyy.at(x, y) = syy;
        }
    }
    if (fixedCount < 20) {
        Random rng(static_cast<std::uint32_t>(7 * fixedCount + 11));
        for (int k = 0; k < 20; ++k) {
            int x = rng() % width;
            int y = rng() % height;
            tags.at(x, y) = 0;
            jxx.at(x, y) = 1.0f;
            jxy.at(x, y) = -1.0f;
            jyy.at(x, y) = 1.0f;
        }
    }

    Grid* planes[3] = {&jxx, &jxy, &jyy};
    if (static_cast<long long>(width) * height < kReducedGridFrom) {
        for (Grid* plane : planes)
            fullMultiGrid(*plane, tags);
    } else {
        TagGrid coarseTags = reduceTags(tags);
        for (Grid* plane : planes) {
            Grid coarse = reduceValues(tags, *plane, coarseTags);
            fullMultiGrid(coarse, coarseTags);
            expandValues(tags, *plane, coarse);
        }
    }

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::size_t p = pixelIndex(x, y, width);
            angle[p] = 0.5f * std::atan2(2.0f * jxy.at(x, y), jxx.at(x, y) - jyy.at(x, y));
        }
    }
}

} // namespace Reference
} // namespace Detail
} // namespace Selvo

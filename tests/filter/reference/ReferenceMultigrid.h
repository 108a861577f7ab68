#pragma once

// The multigrid solver of the reference engine (see ReferenceBasics.h). It
// fills the free cells of a grid by harmonic interpolation of the fixed ones:
// for every free cell, sum over in-grid neighbours n of (u_n - u) + f = 0.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Selvo {
namespace Detail {
namespace Reference {

struct Grid {
    int width = 0;
    int height = 0;
    std::vector<float> value;

    Grid() = default;
    Grid(int w, int h) : width(w), height(h), value(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0.0f) {}
    float& at(int x, int y) { return value[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
    float at(int x, int y) const { return value[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

// 0 = fixed (the value is given), 1 = free (to be solved).
struct TagGrid {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> tag;

    TagGrid() = default;
    TagGrid(int w, int h, unsigned char fill)
        : width(w), height(h), tag(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}
    bool isFree(int x, int y) const { return tag[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] != 0; }
    unsigned char& at(int x, int y) { return tag[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

// Restriction and prolongation weights by (row parity, column parity) of the
// fine cell.
constexpr float kRestrictionWeight[2][2] = {{0.0625f, 0.125f}, {0.125f, 0.25f}};
constexpr float kProlongationWeight[2][2] = {{0.25f, 0.5f}, {0.5f, 1.0f}};

// f plus the in-grid neighbours of (x, y), added in the order up, down,
// right, left (float addition is not associative, so the order is part of
// the result); `count` receives how many neighbours there are.
inline float neighbourSum(const Grid& u, const Grid& f, int x, int y, int& count)
{
    float sum = f.at(x, y);
    count = 0;
    if (y > 0) {
        sum += u.at(x, y - 1);
        count += 1;
    }
    if (y + 1 < u.height) {
        sum += u.at(x, y + 1);
        count += 1;
    }
    if (x + 1 < u.width) {
        sum += u.at(x + 1, y);
        count += 1;
    }
    if (x > 0) {
        sum += u.at(x - 1, y);
        count += 1;
    }
    return sum;
}

// One in-place sweep, rows top to bottom, each left to right: a free cell
// becomes (f + its neighbours) / (number of neighbours).
inline void gaussSeidel(Grid& u, const Grid& f, const TagGrid& tags)
{
    for (int y = 0; y < u.height; ++y) {
        for (int x = 0; x < u.width; ++x) {
            if (!tags.isFree(x, y))
                continue;
            int count = 0;
            float sum = neighbourSum(u, f, x, y, count);
            if (count > 0)
                u.at(x, y) = sum / static_cast<float>(count);
        }
    }
}

// A coarse cell (i, j) covers fine rows 2i..min(2i+2, H-1), columns
// 2j..min(2j+2, W-1); it is free only when all of them are free.
inline TagGrid shrinkTags(const TagGrid& fine)
{
    TagGrid coarse(fine.width / 2, fine.height / 2, 1);
    for (int i = 0; i < coarse.height; ++i) {
        for (int j = 0; j < coarse.width; ++j) {
            for (int y = 2 * i; y <= std::min(2 * i + 2, fine.height - 1); ++y) {
                for (int x = 2 * j; x <= std::min(2 * j + 2, fine.width - 1); ++x) {
                    if (!fine.isFree(x, y))
                        coarse.at(j, i) = 0;
                }
            }
        }
    }
    return coarse;
}

// Weighted mean of the fine values of each coarse cell's block. For the
// starting guess of the full multigrid a fixed coarse cell averages only the
// fixed fine cells of its block; for the error equation of a V-cycle a fixed
// coarse cell is 0. Blocks are walked rows outer, columns inner.
inline Grid restrictValues(const Grid& fine, const TagGrid& fineTags, const TagGrid& coarseTags,
                           bool fixedCellsAverageFixedValues)
{
    Grid coarse(coarseTags.width, coarseTags.height);
    for (int i = 0; i < coarse.height; ++i) {
        for (int j = 0; j < coarse.width; ++j) {
            bool coarseFree = coarseTags.tag[static_cast<std::size_t>(i) * static_cast<std::size_t>(coarse.width) +
                                             static_cast<std::size_t>(j)] != 0;
            if (!coarseFree && !fixedCellsAverageFixedValues) {
                coarse.at(j, i) = 0.0f;
                continue;
            }
            float weightedSum = 0.0f;
            float weightSum = 0.0f;
            for (int y = 2 * i; y <= std::min(2 * i + 2, fine.height - 1); ++y) {
                for (int x = 2 * j; x <= std::min(2 * j + 2, fine.width - 1); ++x) {
                    if (!coarseFree && fineTags.isFree(x, y))
                        continue;
                    float weight = kRestrictionWeight[y & 1][x & 1];
                    weightedSum += fine.at(x, y) * weight;
                    weightSum += weight;
                }
            }
            if (weightSum > 0.0f)
                coarse.at(j, i) = weightedSum / weightSum;
            else
                coarse.at(j, i) = 0.0f;
        }
    }
    return coarse;
}

// Every free fine cell of each coarse cell's block adds coarse value x
// prolongation weight; coarse cells in raster order, so a fine cell shared by
// several blocks gets their contributions in that order. With `clearFirst`
// the free fine cells start from 0.
inline void prolongAdd(Grid& fine, const TagGrid& fineTags, const Grid& coarse, bool clearFirst)
{
    if (clearFirst) {
        for (int y = 0; y < fine.height; ++y)
            for (int x = 0; x < fine.width; ++x)
                if (fineTags.isFree(x, y))
                    fine.at(x, y) = 0.0f;
    }
    for (int i = 0; i < coarse.height; ++i) {
        for (int j = 0; j < coarse.width; ++j) {
            for (int y = 2 * i; y <= std::min(2 * i + 2, fine.height - 1); ++y) {
                for (int x = 2 * j; x <= std::min(2 * j + 2, fine.width - 1); ++x) {
                    if (!fineTags.isFree(x, y))
                        continue;
                    fine.at(x, y) += coarse.at(j, i) * kProlongationWeight[y & 1][x & 1];
                }
            }
        }
    }
}

// Grids at least this wide and high get a coarser level.
constexpr int kCoarsenFrom = 7;

inline void vCycle(Grid& u, const Grid& f, const TagGrid& tags)
{
    gaussSeidel(u, f, tags);
    if (u.width >= kCoarsenFrom && u.height >= kCoarsenFrom) {
        // Residual f + sum of neighbours - count x u for free cells, 0 for fixed.
        Grid residual(u.width, u.height);
        for (int y = 0; y < u.height; ++y) {
            for (int x = 0; x < u.width; ++x) {
                if (!tags.isFree(x, y)) {
                    residual.at(x, y) = 0.0f;
                    continue;
                }
                int count = 0;
                float sum = neighbourSum(u, f, x, y, count);
                residual.at(x, y) = sum - static_cast<float>(count) * u.at(x, y);
            }
        }
        TagGrid coarseTags = shrinkTags(tags);
        Grid coarseRhs = restrictValues(residual, tags, coarseTags, false);
        Grid error(coarseTags.width, coarseTags.height);
        vCycle(error, coarseRhs, coarseTags);
        prolongAdd(u, tags, error, false);
    }
    for (int k = 0; k < 4; ++k)
        gaussSeidel(u, f, tags);
}

inline void fullMultiGrid(Grid& u, const TagGrid& tags)
{
    Grid zero(u.width, u.height);
    if (u.width >= kCoarsenFrom && u.height >= kCoarsenFrom) {
        TagGrid coarseTags = shrinkTags(tags);
        Grid coarse = restrictValues(u, tags, coarseTags, true);
        fullMultiGrid(coarse, coarseTags);
        prolongAdd(u, tags, coarse, true);
    }
    for (int k = 0; k < 7; ++k)
        vCycle(u, zero, tags);
}

} // namespace Reference
} // namespace Detail
} // namespace Selvo

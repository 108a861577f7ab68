/*
 * Displaces a float RGBA plane by a smooth random vector field. A small grid of random offsets is
 * interpolated with cubic Lagrange weights at each pixel's frame position, and the displaced
 * position is sampled bilinearly from a copy of the plane taken before any pixel is written.
 * BiCubic exposes the same interpolation for single points. The column taps are computed once per
 * frame and the row taps once per row; both passes run on worker threads.
 */
#include "Deformation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "ParallelRows.h"
#include "Strokes.h"

namespace Selvo {

namespace {

inline std::size_t pix(int x, int y, int w)
{
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
}

// Lagrange weights of the nodes at offsets -1, 0, 1, 2 for a fraction e.
inline void lagrange(float e, float out[4])
{
    // The four weights always sum to 1. At e = 0 they are 0, 1, 0, 0, so an integer coordinate
    // returns the node itself.
    out[0] = -e * (e - 1.0f) * (e - 2.0f) / 6.0f;
    out[1] = (e + 1.0f) * (e - 1.0f) * (e - 2.0f) / 2.0f;
    out[2] = -(e + 1.0f) * e * (e - 2.0f) / 2.0f;
    out[3] = (e + 1.0f) * e * (e - 1.0f) / 6.0f;
}

// Clamps to lo..hi; NaN goes to lo.
inline float clampPos(float v, float hi)
{
    return v >= 0.0f ? (v <= hi ? v : hi) : 0.0f;
}

// The four nodes around one coordinate and their weights.
struct CubicTaps {
    int base;  // nodes base - 1 .. base + 2
    float weight[4];
};

inline CubicTaps tapsAt(float t)
{
    CubicTaps taps;
    const float f = std::floor(t);
    // For t = 2.3, base is 2 and the weights use e = 0.3 over nodes 1..4.
    taps.base = static_cast<int>(f);
    lagrange(t - f, taps.weight);
    return taps;
}

inline float cubicAt(const CubicTaps& tx, const CubicTaps& ty, int rowLength, const float* grid)
{
    float acc = 0.0f;
    for (int j = 0; j < 4; ++j) {
        // Rows base - 1 .. base + 2, indexed from a ptrdiff_t product so that a large grid offset
        // is not computed in int.
        const float* row = grid + static_cast<std::ptrdiff_t>(ty.base + j - 1) * rowLength + (tx.base - 1);
        float inner = 0.0f;
        for (int i = 0; i < 4; ++i)
            inner += tx.weight[i] * row[i];
        acc += ty.weight[j] * inner;
    }
    return acc;
}

} // namespace

float BiCubic(float x, float y, int rowLength, const float* grid)
{
    return cubicAt(tapsAt(x), tapsAt(y), rowLength, grid);
}

void Deformation(Detail::SizeT<int> size, Detail::RectT<int> rect, int detail, float amplitude, c_localRandom& rng,
                 float* image, float* scratch)
{
    if (detail < 1 || detail > kMaxDeformationDetail || size.width <= 0 || size.height <= 0)
        return;
    if (rect.x0 < 0 || rect.y0 < 0 || rect.x1 > size.width || rect.y1 > size.height)
        return;
    const int x0 = rect.x0, y0 = rect.y0;
    const int w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    if (w < 2 || h < 2)
        return;

    const int n = detail + 3;
    const std::size_t nodes = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    // Two draws per node, horizontal then vertical, in row-major order: detail 4 gives a 7 x 7
    // grid and 98 draws.
    std::vector<float> gridX(nodes), gridY(nodes);
    for (std::size_t k = 0; k < nodes; ++k) {
        gridX[k] = uniformFromDraw(rng()) * amplitude;
        gridY[k] = uniformFromDraw(rng()) * amplitude;
    }

    // Cells span the whole frame, not the rectangle. With width 101 and detail 5, cellX is 25:
    // column 0 maps to grid coordinate 1, and column 100 maps to 5, whose taps reach node 7, the
    // last of the n = 8.
    const float cellX = static_cast<float>(size.width - 1) / static_cast<float>(detail - 1);
    const float cellY = static_cast<float>(size.height - 1) / static_cast<float>(detail - 1);
    // Capping at w - 1.01 keeps ix at or below w - 2 and iy at or below h - 2, so the right
    // neighbour t0[4 + c] and the row t1 stay inside the copy. For w = 100, px never exceeds
    // 98.99.
    const float maxX = static_cast<float>(w) - 1.01f;
    const float maxY = static_cast<float>(h) - 1.01f;

    // The plane before resampling, copied by the workers (which also touch
    // the copy's memory first), then every pixel's source position, shared
    // by its four channels, and its bilinear samples in one pass.
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::unique_ptr<float[]> own;
    if (!scratch) {
        // Only allocated when the caller passes no scratch; it is freed on return.
        own.reset(new float[4 * count]);
        scratch = own.get();
    }
    float* const before = scratch;
    Detail::parallelRows(0, h, [&](int r0, int r1) {
        // pix(0, r1 - r0, w) is the pixel count of the worker's block of rows.
        std::memcpy(before + 4 * pix(0, r0, w), image + 4 * pix(0, r0, w),
                    4 * pix(0, r1 - r0, w) * sizeof(float));
    }, 8);
    // A column's grid coordinate, and so its interpolation weights, are the
    // same on every row.
    std::vector<CubicTaps> columns(static_cast<std::size_t>(w));
    for (int k = 0; k < w; ++k)
        columns[static_cast<std::size_t>(k)] = tapsAt(static_cast<float>(x0 + k) / cellX + 1.0f);
    // The resampling reads rows other than its own, so it samples only `before`; reading `image`
    // would see pixels that other rows have already displaced.
    Detail::parallelRows(0, h, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            const CubicTaps ty = tapsAt(static_cast<float>(y0 + r) / cellY + 1.0f);
            for (int k = 0; k < w; ++k) {
                const CubicTaps& tx = columns[static_cast<std::size_t>(k)];
                // The offset is added to the rectangle-local position, while the taps came from
                // the frame position x0 + k.
                const float px = clampPos(static_cast<float>(k) + cubicAt(tx, ty, n, gridX.data()), maxX);
                const float py = clampPos(static_cast<float>(r) + cubicAt(tx, ty, n, gridY.data()), maxY);
                // Truncation equals floor here, because px and py are at least 0 after clampPos.
                const int ix = static_cast<int>(px);
                const int iy = static_cast<int>(py);
                const float fx = px - static_cast<float>(ix);
                const float fy = py - static_cast<float>(iy);
                const float* t0 = before + 4 * pix(ix, iy, w);
                const float* t1 = t0 + 4 * static_cast<std::size_t>(w);
                float* out = image + 4 * pix(k, r, w);
                for (int c = 0; c < 4; ++c)
                    out[c] = (1.0f - fx) * (1.0f - fy) * t0[c] + fx * (1.0f - fy) * t0[4 + c] +
                             (1.0f - fx) * fy * t1[c] + fx * fy * t1[4 + c];
            }
        }
    }, 8);
}

} // namespace Selvo

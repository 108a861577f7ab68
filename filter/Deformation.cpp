#include "Deformation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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

} // namespace

float BiCubic(float x, float y, int rowLength, const float* grid)
{
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    float wx[4], wy[4];
    lagrange(x - fx, wx);
    lagrange(y - fy, wy);
    float acc = 0.0f;
    for (int j = 0; j < 4; ++j) {
        const float* row = grid + static_cast<std::ptrdiff_t>(iy + j - 1) * rowLength + (ix - 1);
        float inner = 0.0f;
        for (int i = 0; i < 4; ++i)
            inner += wx[i] * row[i];
        acc += wy[j] * inner;
    }
    return acc;
}

void Deformation(Detail::SizeT<int> size, Detail::RectT<int> rect, int detail, float amplitude, c_localRandom& rng,
                 float* image)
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
    std::vector<float> gridX(nodes), gridY(nodes);
    for (std::size_t k = 0; k < nodes; ++k) {
        gridX[k] = uniformFromDraw(rng()) * amplitude;
        gridY[k] = uniformFromDraw(rng()) * amplitude;
    }

    const float cellX = static_cast<float>(size.width - 1) / static_cast<float>(detail - 1);
    const float cellY = static_cast<float>(size.height - 1) / static_cast<float>(detail - 1);
    const float maxX = static_cast<float>(w) - 1.01f;
    const float maxY = static_cast<float>(h) - 1.01f;

    // Source positions of every pixel, shared by the four channels.
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<float> posX(count), posY(count);
    Detail::parallelRows(0, h, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            const float gy = static_cast<float>(y0 + r) / cellY + 1.0f;
            for (int k = 0; k < w; ++k) {
                const float gx = static_cast<float>(x0 + k) / cellX + 1.0f;
                const std::size_t p = pix(k, r, w);
                posX[p] = clampPos(static_cast<float>(k) + BiCubic(gx, gy, n, gridX.data()), maxX);
                posY[p] = clampPos(static_cast<float>(r) + BiCubic(gx, gy, n, gridY.data()), maxY);
            }
        }
    }, 8);

    std::vector<float> temp(count);
    for (int c = 0; c < 4; ++c) {
        for (std::size_t p = 0; p < count; ++p)
            temp[p] = image[4 * p + static_cast<std::size_t>(c)];
        Detail::parallelRows(0, h, [&](int r0, int r1) {
            for (int r = r0; r < r1; ++r) {
                for (int k = 0; k < w; ++k) {
                    const std::size_t p = pix(k, r, w);
                    const float px = posX[p], py = posY[p];
                    const int ix = static_cast<int>(px);
                    const int iy = static_cast<int>(py);
                    const float fx = px - static_cast<float>(ix);
                    const float fy = py - static_cast<float>(iy);
                    const float* t0 = temp.data() + pix(ix, iy, w);
                    const float* t1 = t0 + w;
                    image[4 * p + static_cast<std::size_t>(c)] = (1.0f - fx) * (1.0f - fy) * t0[0] +
                                                                  fx * (1.0f - fy) * t0[1] +
                                                                  (1.0f - fx) * fy * t1[0] + fx * fy * t1[1];
                }
            }
        }, 8);
    }
}

} // namespace Selvo

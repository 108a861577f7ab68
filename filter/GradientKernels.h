#pragma once

// Pieces the gradient passes share (the reference MakeGrads and the vector
// one): plane indexing, clamped neighbours, the rows a task takes, and the
// smoothing and derivative kernels of a given sigma.

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Selvo {
namespace GradientDetail {

constexpr int kMaxTaps = 10;

inline std::size_t idx(int x, int y, int w)
{
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
}

inline int clampi(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Rows per task of a per-row pass over a plane `width` wide.
inline int minRowsFor(int width)
{
    return std::max(4, 16384 / std::max(1, width));
}

// The smoothing kernel G and the derivative kernel D: taps while the
// smoothing weight stays at least 1e-6 (none for a sigma that is not a
// number), at most kMaxTaps.
struct Kernels {
    float G[kMaxTaps], D[kMaxTaps];
    int taps = 0;

    explicit Kernels(float sigma)
    {
        const float twoSigmaSq = 2.0f * sigma * sigma;
        const float sigmaSq = sigma * sigma;
        auto e = [&](float x) { return std::exp(-(x * x) / twoSigmaSq); };
        for (int i = 0; i < kMaxTaps; ++i) {
            const float fi = static_cast<float>(i);
            const float g = (e(fi - 0.5f) + (e(fi + 0.5f) + e(fi))) / 3.0f;
            if (!(g >= 1e-6f))
                break;
            G[i] = g;
            D[i] = -fi * e(fi) / sigmaSq;
            taps = i + 1;
        }
    }
};

} // namespace GradientDetail
} // namespace Selvo

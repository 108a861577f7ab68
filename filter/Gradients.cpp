/*
 * Computes smoothed x and y derivatives of a float plane, and optionally a magnitude plane, in two
 * row-parallel passes. The first pass smooths each row along x into sr and along y into sc with
 * the G taps of Kernels, clamping neighbours at the edges. The second pass takes D-weighted x
 * differences of sr and y differences of sc into gx and gy. Where SSE2 is available, four pixels
 * are done at a time wherever no clamping is needed, in the same order of operations as the scalar
 * helpers, and the rest go through those helpers.
 */
#include "Gradients.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "GradientKernels.h"
#include "ParallelRows.h"

namespace Selvo {

namespace {

using namespace GradientDetail;

// Rows y - t and y + t of a plane for t = 1 .. taps - 1, clamped to the plane.
inline void neighbourRows(const float* plane, int y, int w, int h, int taps, const float** up, const float** down)
{
    // Only entries 1 .. taps - 1 are set; entry 0 is never read. Near an edge rows repeat: for y =
    // 0 and t = 2 both up[1] and up[2] point at row 0.
    for (int t = 1; t < taps; ++t) {
        up[t] = plane + idx(0, clampi(y - t, 0, h - 1), w);
        down[t] = plane + idx(0, clampi(y + t, 0, h - 1), w);
    }
}

// Pixel x of row y of the row smoothing, as MakeGrads does it.
inline float rowSmoothAt(const Kernels& k, const float* row, int x, int w)
{
    const float v = row[x];
    // With no taps (a sigma that is not a number) the result is 0.
    float acc = k.taps > 0 ? k.G[0] * v : 0.0f;
    for (int t = 1; t < k.taps; ++t)
        acc += k.G[t] * (row[clampi(x - t, 0, w - 1)] + row[clampi(x + t, 0, w - 1)]);
    return acc;
}

// Pixel x of the derivatives and magnitude, as MakeGrads does it; `above`
// and `below` are the clamped column-smoothed rows y - t and y + t.
inline void gradientAt(const Kernels& k, const float* rowR, const float* const* above, const float* const* below, int x,
                       int w, float* gx, float* gy, float* magnitude, const float* factor, std::size_t p)
{
    float ax = 0.0f, ay = 0.0f;
    for (int t = 1; t < k.taps; ++t) {
        const float termX = k.D[t] * (rowR[clampi(x - t, 0, w - 1)] - rowR[clampi(x + t, 0, w - 1)]);
        const float termY = k.D[t] * (above[t][x] - below[t][x]);
        // The first term is assigned rather than added to zero, matching the SSE path, which
        // starts from the D[1] product and adds the rest for rising t. With one tap or none, ax
        // and ay stay 0.
        ax = t == 1 ? termX : ax + termX;
        ay = t == 1 ? termY : ay + termY;
    }
    gx[p] = ax;
    gy[p] = ay;
    if (magnitude) {
        const float m = std::sqrt(ay * ay + ax * ax);
        // With a factor, magnitude is (factor + m) / (m + 1): factor 2 and m = 3 give 5 / 4 =
        // 1.25; m = 0 gives the factor itself, and large m tends to 1.
        magnitude[p] = factor ? (*factor + m) / (m + 1.0f) : m;
    }
}

} // namespace

void MakeGradsVector(float sigma, int width, int height, const float* in, float* gx, float* gy, float* magnitude,
                     float* sr, float* sc, const float* factor)
{
    // Empty or negative sizes write nothing to any output.
    if (width <= 0 || height <= 0)
        return;
    const Kernels k(sigma);
    const int w = width, h = height;
    const int taps = k.taps;
    // Pixels whose row taps all lie inside the row: no clamping there.
    [[maybe_unused]] const int inner0 = std::max(0, taps - 1);
    // For taps 4 and w 20, inner0 is 3 and inner1 is 17, so pixels 3 .. 16 read x - 3 .. x + 3
    // inside the row.
    [[maybe_unused]] const int inner1 = w - std::max(0, taps - 1);  // exclusive

    // Smoothing along the rows (sr) and along the columns (sc).
    Detail::parallelRows(0, h, [&](int r0, int r1) {
        const float* up[kMaxTaps];
        const float* down[kMaxTaps];
        for (int y = r0; y < r1; ++y) {
            const float* row = in + idx(0, y, w);
            neighbourRows(in, y, w, h, taps, up, down);
            float* outR = sr + idx(0, y, w);
            float* outC = sc + idx(0, y, w);
            auto columnAt = [&](int x) {
                float acc = taps > 0 ? k.G[0] * row[x] : 0.0f;
                for (int t = 1; t < taps; ++t)
                    acc += k.G[t] * (up[t][x] + down[t][x]);
                return acc;
            };
            int x = 0;
#if defined(__SSE2__)
            // Column smoothing needs no edge case here, because the clamping already lives in the
            // up and down row pointers; the last w % 4 pixels go to the scalar loop below.
            if (taps > 0) {
                const __m128 g0 = _mm_set1_ps(k.G[0]);
                for (; x + 4 <= w; x += 4) {
                    __m128 accC = _mm_mul_ps(g0, _mm_loadu_ps(row + x));
                    for (int t = 1; t < taps; ++t)
                        accC = _mm_add_ps(accC, _mm_mul_ps(_mm_set1_ps(k.G[t]),
                                                           _mm_add_ps(_mm_loadu_ps(up[t] + x), _mm_loadu_ps(down[t] + x))));
                    _mm_storeu_ps(outC + x, accC);
                    // A block of four is vectorised only if its leftmost tap x - (taps - 1) and
                    // its rightmost tap x + 3 + (taps - 1) both lie in the row.
                    if (x >= inner0 && x + 4 <= inner1) {
                        // Same sum order as rowSmoothAt, so vector and scalar pixels give the same
                        // bytes.
                        __m128 accR = _mm_mul_ps(g0, _mm_loadu_ps(row + x));
                        for (int t = 1; t < taps; ++t)
                            accR = _mm_add_ps(accR, _mm_mul_ps(_mm_set1_ps(k.G[t]), _mm_add_ps(_mm_loadu_ps(row + x - t),
                                                                                             _mm_loadu_ps(row + x + t))));
                        _mm_storeu_ps(outR + x, accR);
                    } else {
                        for (int i = x; i < x + 4; ++i)
                            outR[i] = rowSmoothAt(k, row, i, w);
                    }
                }
            }
#endif
            for (; x < w; ++x) {
                outR[x] = rowSmoothAt(k, row, x, w);
                outC[x] = columnAt(x);
            }
        }
    }, minRowsFor(w));

    // Derivatives: x on the row-smoothed plane, y on the column-smoothed one.
    Detail::parallelRows(0, h, [&](int r0, int r1) {
        const float* above[kMaxTaps];
        const float* below[kMaxTaps];
        for (int y = r0; y < r1; ++y) {
            const float* rowR = sr + idx(0, y, w);
            neighbourRows(sc, y, w, h, taps, above, below);
            int x = 0;
#if defined(__SSE2__)
            // The vector loop starts from D[1], so it needs at least two taps; otherwise every
            // pixel takes the scalar path, which writes zeros.
            if (taps > 1) {
                // The first pixels, whose row taps reach past the left edge.
                for (; x < std::min(inner0, w); ++x)
                    gradientAt(k, rowR, above, below, x, w, gx, gy, magnitude, factor, idx(x, y, w));
                for (; x + 4 <= inner1; x += 4) {
                    const __m128 d1 = _mm_set1_ps(k.D[1]);
                    __m128 ax = _mm_mul_ps(d1, _mm_sub_ps(_mm_loadu_ps(rowR + x - 1), _mm_loadu_ps(rowR + x + 1)));
                    __m128 ay = _mm_mul_ps(d1, _mm_sub_ps(_mm_loadu_ps(above[1] + x), _mm_loadu_ps(below[1] + x)));
                    for (int t = 2; t < taps; ++t) {
                        const __m128 dt = _mm_set1_ps(k.D[t]);
                        ax = _mm_add_ps(ax, _mm_mul_ps(dt, _mm_sub_ps(_mm_loadu_ps(rowR + x - t), _mm_loadu_ps(rowR + x + t))));
                        ay = _mm_add_ps(ay, _mm_mul_ps(dt, _mm_sub_ps(_mm_loadu_ps(above[t] + x), _mm_loadu_ps(below[t] + x))));
                    }
                    const std::size_t p = idx(x, y, w);
                    _mm_storeu_ps(gx + p, ax);
                    _mm_storeu_ps(gy + p, ay);
                    if (magnitude) {
                        const __m128 m = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ay, ay), _mm_mul_ps(ax, ax)));
                        _mm_storeu_ps(magnitude + p, factor ? _mm_div_ps(_mm_add_ps(_mm_set1_ps(*factor), m),
                                                                         _mm_add_ps(m, _mm_set1_ps(1.0f)))
                                                            : m);
                    }
                }
            }
#endif
            // Finishes the right edge and the tail, and does every pixel when SSE2 is absent.
            for (; x < w; ++x)
                gradientAt(k, rowR, above, below, x, w, gx, gy, magnitude, factor, idx(x, y, w));
        }
    }, minRowsFor(w));
}

} // namespace Selvo

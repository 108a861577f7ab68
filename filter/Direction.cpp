/*
 * Derives a per-pixel orientation field from a plane. MakeGrads smooths the input along rows and
 * along columns with Gaussian taps, then differentiates each smoothed plane in its own direction.
 * MakeDirection marks pixels with strong gradients as fixed, stores their 3 x 3 structure tensors,
 * and lets the multigrid solver fill the free pixels; the angle is then read off the tensor. For
 * large frames, reduceValues and expandValues carry the tensor planes to a grid one third the size
 * and back around the solve. Tag 0 means fixed and tag 1 means free throughout.
 */
#include "Direction.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "GradientKernels.h"
#include "LocalRandom.h"
#include "Multigrid.h"
#include "ParallelRows.h"

namespace Selvo {

namespace {

using namespace GradientDetail;

// Fewer fixed pixels than this and MakeDirection seeds this many random points.
constexpr int kMinRandomFixed = 20;

} // namespace

void MakeGrads(float sigma, int width, int height, const float* in, float* gx, float* gy, float* magnitude)
{
    if (width <= 0 || height <= 0)
        return;
    const Kernels kernels(sigma);
    const float* const G = kernels.G;
    const float* const D = kernels.D;
    const int taps = kernels.taps;

    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Written in full by the first pass below, which also touches their
    // memory first, from every worker: no zero-fill needed.
    const std::unique_ptr<float[]> srPlane(new float[n]), scPlane(new float[n]);
    float* const sr = srPlane.get();
    float* const sc = scPlane.get();
    const int w = width, h = height;

    // Smoothing along the rows (sr) and along the columns (sc).
    Detail::parallelRows(0, h, [&](int r0, int r1) {
        for (int y = r0; y < r1; ++y) {
            const float* row = in + idx(0, y, w);
            for (int x = 0; x < w; ++x) {
                const float v = row[x];
                // G[0] weights the centre once, and each further tap weights the pair at +-k.
                // Edges are clamped, so at x = 0, k = 2 reads row[0] twice. With taps 0 both sums
                // stay 0.
                float accR = taps > 0 ? G[0] * v : 0.0f;
                float accC = accR;
                for (int k = 1; k < taps; ++k) {
                    const float a = row[clampi(x - k, 0, w - 1)];
                    const float b = row[clampi(x + k, 0, w - 1)];
                    accR += G[k] * (a + b);
                    // The column neighbours are read from `in` itself, a stride of w apart.
                    const float c = in[idx(x, clampi(y - k, 0, h - 1), w)];
                    const float d = in[idx(x, clampi(y + k, 0, h - 1), w)];
                    accC += G[k] * (c + d);
                }
                sr[idx(x, y, w)] = accR;
                sc[idx(x, y, w)] = accC;
            }
        }
    }, minRowsFor(w));

    // Derivatives: x on the row-smoothed plane, y on the column-smoothed one.
    Detail::parallelRows(0, h, [&](int r0, int r1) {
        for (int y = r0; y < r1; ++y) {
            const float* rowR = sr + idx(0, y, w);
            for (int x = 0; x < w; ++x) {
                float ax = 0.0f, ay = 0.0f;
                // The loop starts at k = 1, so the centre pixel gets no derivative weight. With
                // taps at most 1 both derivatives are 0.
                for (int k = 1; k < taps; ++k) {
                    const float termX = D[k] * (rowR[clampi(x - k, 0, w - 1)] - rowR[clampi(x + k, 0, w - 1)]);
                    const float termY = D[k] * (sc[idx(x, clampi(y - k, 0, h - 1), w)] - sc[idx(x, clampi(y + k, 0, h - 1), w)]);
                    // Taking the first term as the sum, rather than adding it to 0, keeps the sign
                    // of a -0 term.
                    ax = k == 1 ? termX : ax + termX;
                    ay = k == 1 ? termY : ay + termY;
                }
                const std::size_t p = idx(x, y, w);
                gx[p] = ax;
                gy[p] = ay;
                if (magnitude)
                    magnitude[p] = std::sqrt(ay * ay + ax * ax);
            }
        }
    }, minRowsFor(w));
}

void reduceValues(const MatrixDynamic<unsigned char>& fineTags, const MatrixDynamic<float>& fineValues,
                  const MatrixDynamic<unsigned char>& coarseTags, MatrixDynamic<float>& coarseValues)
{
    const int w = fineTags.width, h = fineTags.height;
    const int cw = coarseTags.width, ch = coarseTags.height;
    // The coarse plane is sized even when fineValues does not match fineTags, in which case
    // nothing else is written.
    coarseValues.resize(cw, ch);
    if (fineValues.width != w || fineValues.height != h)
        return;
    Detail::parallelRows(0, ch, [&](int r0, int r1) {
        for (int i = r0; i < r1; ++i) {
            for (int j = 0; j < cw; ++j) {
                float value = 0.0f;
                if (coarseTags.at(j, i) == 0) {
                    float sum = 0.0f;
                    int count = 0;
                    // Blocks on the last row or column of cells are clipped at h and w.
                    for (int y = 3 * i; y < std::min(3 * i + 3, h); ++y)
                        for (int x = 3 * j; x < std::min(3 * j + 3, w); ++x)
                            if (fineTags.at(x, y) == 0) {
                                sum += fineValues.at(x, y);
                                ++count;
                            }
                    // A block whose fixed pixels hold 4 and 6 gets 5. A fixed coarse cell whose
                    // block has no fixed fine pixel gets 0.
                    value = count > 0 ? sum / static_cast<float>(count) : 0.0f;
                }
                coarseValues.at(j, i) = value;
            }
        }
    }, minRowsFor(cw));
}

void expandValues(const MatrixDynamic<unsigned char>& fineTags, MatrixDynamic<float>& fineValues,
                  const MatrixDynamic<float>& coarseValues)
{
    const int w = fineTags.width, h = fineTags.height;
    const int cw = coarseValues.width, ch = coarseValues.height;
    if (fineValues.width != w || fineValues.height != h || cw <= 0 || ch <= 0)
        return;
    Detail::parallelRows(0, h, [&](int r0, int r1) {
        for (int y = r0; y < r1; ++y) {
            const int ci = std::min(y / 3, ch - 1);
            // di and dj run -1, 0, 1 across a block. For y = 7: ci = 2 and di = 0, the block's
            // centre row.
            const int di = y % 3 - 1;
            for (int x = 0; x < w; ++x) {
                if (fineTags.at(x, y) == 0)
                    continue;
                const int cj = std::min(x / 3, cw - 1);
                const int dj = x % 3 - 1;
                const float c = coarseValues.at(cj, ci);
                if (di == 0 && dj == 0) {
                    fineValues.at(x, y) = c;
                    continue;
                }
                // When di and dj are both nonzero the neighbour is the diagonal cell.
                const float nb = coarseValues.at(clampi(cj + dj, 0, cw - 1), clampi(ci + di, 0, ch - 1));
                // With c = 3 and nb = 6 the pixel gets 4.
                fineValues.at(x, y) = (2.0f * c + nb) / 3.0f;
            }
        }
    }, minRowsFor(w));
}

void MakeDirection(const Detail::RectT<int>& rect, float threshold, float* angle, const float* gx, const float* gy)
{
    const int w = rect.x1 - rect.x0;
    const int h = rect.y1 - rect.y0;
    if (w <= 0 || h <= 0)
        return;

    MatrixDynamic<float> jxx(w, h), jxy(w, h), jyy(w, h);
    MatrixDynamic<unsigned char> tags(w, h);
    MatrixDynamic<float>* planes[3] = {&jxx, &jxy, &jyy};

    // Strong-gradient pixels are fixed with the tensor summed over their
    // 3 x 3 neighbourhood (clipped at the frame's edges).
    const float thresholdSq = threshold * threshold;
    // Each row counts its fixed pixels into its own slot, so workers share no counter; the sum
    // below is taken in one thread.
    std::vector<long long> rowFixed(static_cast<std::size_t>(h), 0);
    Detail::parallelRows(0, h, [&](int r0, int r1) {
        for (int y = r0; y < r1; ++y) {
            long long fixedInRow = 0;
            for (int x = 0; x < w; ++x) {
                const std::size_t p = idx(x, y, w);
                // Written as a negated comparison so that a NaN gradient also leaves the pixel
                // free.
                if (!(gx[p] * gx[p] + gy[p] * gy[p] > thresholdSq)) {
                    tags.data[p] = 1;
                    continue;
                }
                tags.data[p] = 0;
                ++fixedInRow;
                float sxx = 0.0f, sxy = 0.0f, syy = 0.0f;
                for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy) {
                    for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) {
                        const std::size_t q = idx(xx, yy, w);
                        sxx += gx[q] * gx[q];
                        sxy += gx[q] * gy[q];
                        syy += gy[q] * gy[q];
                    }
                }
                jxx.data[p] = sxx;
                jxy.data[p] = sxy;
                jyy.data[p] = syy;
            }
            rowFixed[static_cast<std::size_t>(y)] = fixedInRow;
        }
    }, minRowsFor(w));
    long long fixedCount = 0;
    for (long long c : rowFixed)
        fixedCount += c;

    // Too few edges to orient anything: a few random points are fixed so
    // that the solver has something to spread.
    if (fixedCount < kMinRandomFixed) {
        // The seed depends only on the count, so the same frame always gets the same points; with
        // no fixed pixel it is 11.
        c_localRandom rng(static_cast<std::uint32_t>(7 * fixedCount + 11));
        for (int k = 0; k < kMinRandomFixed; ++k) {
            const int x = rng() % w;
            const int y = rng() % h;
            const std::size_t p = idx(x, y, w);
            tags.data[p] = 0;
            // The tensor (1, -1, 1) gives the angle 0.5 atan2(-2, 0) = -pi/4. A repeated draw
            // fixes fewer than 20 distinct points, and a draw can overwrite the tensor of a pixel
            // that was already fixed.
            jxx.data[p] = 1.0f;
            jxy.data[p] = -1.0f;
            jyy.data[p] = 1.0f;
        }
    }

    // A frame of 1536 x 1536 = 2,359,296 pixels is still solved in full; 3840 x 2160 goes through
    // the reduced grid.
    if (static_cast<long long>(w) * static_cast<long long>(h) < kReducedGridPixels) {
        ns_multigrid::FullMultiGridPlanes(planes, 3, tags);
    } else {
        // Rounded up, so a width of 3841 gives 1281 cells and the last cell covers one column.
        const int cw = (w + 2) / 3, ch = (h + 2) / 3;
        MatrixDynamic<unsigned char> coarseTags(cw, ch);
        Detail::parallelRows(0, ch, [&](int r0, int r1) {
            for (int i = r0; i < r1; ++i) {
                for (int j = 0; j < cw; ++j) {
                    unsigned char free = 1;
                    // `break` leaves only the column loop; the `&& free` in this condition stops
                    // the row loop as well.
                    for (int y = 3 * i; y < std::min(3 * i + 3, h) && free; ++y)
                        for (int x = 3 * j; x < std::min(3 * j + 3, w); ++x)
                            if (tags.at(x, y) == 0) {
                                free = 0;
                                break;
                            }
                    coarseTags.at(j, i) = free;
                }
            }
        }, minRowsFor(cw));
        MatrixDynamic<float> coarse[3];
        MatrixDynamic<float>* coarsePlanes[3] = {&coarse[0], &coarse[1], &coarse[2]};
        // All three planes are reduced before the solve and expanded after it, so the solver fills
        // the free cells of the coarse grid only, and fixed fine pixels keep their own tensors.
        for (int k = 0; k < 3; ++k)
            reduceValues(tags, *planes[k], coarseTags, coarse[k]);
        ns_multigrid::FullMultiGridPlanes(coarsePlanes, 3, coarseTags);
        for (int k = 0; k < 3; ++k)
            expandValues(tags, *planes[k], coarse[k]);
    }

    Detail::parallelRows(0, h, [&](int r0, int r1) {
        for (int y = r0; y < r1; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t p = idx(x, y, w);
                // The angle lies in -pi/2..pi/2. A gradient along x alone (Jxy = 0, Jxx > Jyy)
                // gives 0.
                angle[p] = 0.5f * std::atan2(2.0f * jxy.data[p], jxx.data[p] - jyy.data[p]);
            }
    }, minRowsFor(w));
}

} // namespace Selvo

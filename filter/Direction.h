#pragma once

#include "Detail.h"
#include "MatrixDynamic.h"

namespace Selvo {

// Gaussian-derivative gradients of a plane of width x height floats.
// `sigma` sets the kernels (at most 10 taps, cut at the first smoothing tap
// below 1e-6); coordinates outside the plane are clamped to the nearest edge.
// gx is taken on the row-smoothed plane, gy on the column-smoothed plane.
// `magnitude` may be null, then only gx and gy are written. Rows are split
// over worker threads; results do not depend on their number.
void MakeGrads(float sigma, int width, int height, const float* in, float* gx, float* gy, float* magnitude);

// Orientation angle per pixel (radians, 0.5 * atan2(2 Jxy, Jxx - Jyy)) from
// the structure tensor of the gradients: measured where the gradient is
// stronger than `threshold`, spread into the other pixels by the multigrid
// solver. Frames above 2,359,296 pixels are solved on a grid reduced 3 x 3.
// The planes hold the rectangle's width x height floats.
void MakeDirection(const Detail::RectT<int>& rect, float threshold, float* angle, const float* gx, const float* gy);

// The reduced grid of very large frames. A coarse cell covers the fine block
// rows 3i..3i+2, columns 3j..3j+2 (clipped to the grid).
// reduceValues: a fixed coarse cell (tag 0) gets the mean of the fixed fine
// values of its block, a free one 0.
void reduceValues(const MatrixDynamic<unsigned char>& fineTags, const MatrixDynamic<float>& fineValues,
                  const MatrixDynamic<unsigned char>& coarseTags, MatrixDynamic<float>& coarseValues);
// expandValues: every free fine pixel gets its cell's value at the block's
// centre and (2 c + n) / 3 elsewhere, n being the cell toward the pixel's
// side (clamped to the coarse grid); fixed fine pixels keep their values.
void expandValues(const MatrixDynamic<unsigned char>& fineTags, MatrixDynamic<float>& fineValues,
                  const MatrixDynamic<float>& coarseValues);

// Pixel count from which MakeDirection solves on the reduced grid.
constexpr long long kReducedGridPixels = 2359297;

} // namespace Selvo

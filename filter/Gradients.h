#pragma once

namespace Selvo {

// MakeGrads (Direction.h) with four pixels of a row in the lanes of SSE
// registers, byte for byte the same planes: every lane does its pixel's
// operations in the scalar order. `rowSmoothed` and `columnSmoothed` are
// scratch planes of width x height floats (written in full, then read).
// Rows are split over the worker threads; results do not depend on their
// number. With `factor` given, `magnitude` receives the size factor
// (*factor + m) / (m + 1) of each magnitude m instead of m, in the same pass.
void MakeGradsVector(float sigma, int width, int height, const float* in, float* gx, float* gy, float* magnitude,
                     float* rowSmoothed, float* columnSmoothed, const float* factor = nullptr);

} // namespace Selvo

#pragma once

#include "Detail.h"
#include "LocalRandom.h"

namespace Selvo {

// Smooth random displacement of a 4-float-per-pixel plane (rows of the
// rectangle's width), resampled in place, all four channels with the same
// offsets. A (detail + 3)^2 grid of random offsets of up to +-amplitude pixels
// (drawn from `rng`, horizontal then vertical per node, row-major) is
// interpolated bicubically; grid coordinate 1 is the frame's first pixel,
// `detail` its last. Positions are clamped to 0..w - 1.01 and 0..h - 1.01
// and sampled bilinearly. A detail below 1 or above kMaxDeformationDetail, a
// rectangle that does not lie inside the frame, or one narrower or lower than
// 2 pixels, leaves the plane and the generator untouched.
// `scratch`, when given, holds the copy of the image before resampling (4
// floats per pixel of the rectangle, its contents overwritten); without it
// the deformation allocates a plane of its own once the settings pass.
void Deformation(Detail::SizeT<int> size, Detail::RectT<int> rect, int detail, float amplitude, c_localRandom& rng,
                 float* image, float* scratch = nullptr);

// Cubic Lagrange interpolation through the 4 x 4 grid nodes around (x, y);
// returns the node value at integer coordinates. Reads the nodes
// floor(x) - 1 .. floor(x) + 2 of rows floor(y) - 1 .. floor(y) + 2.
float BiCubic(float x, float y, int rowLength, const float* grid);

constexpr int kMaxDeformationDetail = 4096;

} // namespace Selvo

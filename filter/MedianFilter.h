#pragma once

#include "PixelFormat.h"

namespace Selvo {

// Median smoothing of an 8-bit frame into a float plane.
//
// For red, green and blue (channels 2, 3, 4 of `format`, in that order) every
// output pixel is the median of the channel over the (2 * radiusX + 1) x
// (2 * radiusY + 1) window centred on it; coordinates outside the frame are
// clamped to the nearest edge pixel. The median of N values is the value of
// rank (N + 1) / 2 (1-based, integer division). Results go to floats 0, 1, 2
// (as 0..255) of each 4-float pixel of `dst`; float 3 is left untouched.
//
// `src` holds width x height pixels of `format`, packed row by row. Radii of
// any size are exact, including radii larger than the frame (up to 2^29,
// beyond which a radius counts as 2^29); a negative radius counts as 0. A
// channel the format does not hold gives 0. The work is
// split over rows (Detail::parallelRows); the result does not depend on the
// number of threads.
void MedianRectangleFilter(int width, int height, int radiusX, int radiusY,
                           const DataStorage::PixelFormat& format,
                           const unsigned char* src, float* dst);

// The same, and float 3 of every pixel of `dst` set to `fourth`, in the same
// pass: for a caller that needs that float cleared, no second pass over the
// plane.
void MedianRectangleFilter(int width, int height, int radiusX, int radiusY,
                           const DataStorage::PixelFormat& format,
                           const unsigned char* src, float* dst, float fourth);

} // namespace Selvo

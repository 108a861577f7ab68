#pragma once

#include "PixelFormat.h"

namespace Selvo {

// The last per-pixel steps of the painting, from the canvas to the frame.
struct ReliefSettings {
    float relief = 0.0f;    // strength of the relief lighting; none unless > 0
    float vivid = 0.0f;     // pull of thinly painted areas toward white; none unless > 0
    bool deformed = false;  // the opacity is source float 3 / 255, else the
                            // frame's alpha byte (opaque only at 255)
    // The frame (of dst's format and size) whose alpha bytes dst gets and,
    // without deformation, the opacity comes from; null: dst's own.
    const unsigned char* alpha = nullptr;
};

// For rows [y0, y1) of a width x height frame: relief lighting of the canvas
// colour (4 floats a pixel, R, G, B first) from the slopes of `coverage`
// (one float a pixel; neighbours beyond the frame count as the pixel
// itself), the vivid pull toward white, and the composite over opaque white
// by the opacity, rounded into the R, G, B bytes of `dst` (pixels of
// `format`; the alpha byte is the settings' alpha frame's). `source` (4 floats a pixel) is read
// only when `deformed`. Rows outside [y0, y1) are only read.
void ReliefComposite(int width, int height, int y0, int y1, const float* canvas, const float* coverage,
                     const float* source, const ReliefSettings& settings, const DataStorage::PixelFormat& format,
                     unsigned char* dst);

// The same one pixel at a time, without vector instructions: the definition
// ReliefComposite must match byte for byte.
void ReliefCompositeScalar(int width, int height, int y0, int y1, const float* canvas, const float* coverage,
                           const float* source, const ReliefSettings& settings,
                           const DataStorage::PixelFormat& format, unsigned char* dst);

} // namespace Selvo

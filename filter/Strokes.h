#pragma once

#include "LocalRandom.h"

namespace Selvo {

// Brush strokes made of bristles, the building block of the painting run.
// Planes are row-major, width x height pixels: the source plane and the
// canvas hold 4 floats per pixel (R, G, B first, 0..255), the coverage map
// one float. The bristle buffers hold n entries each (X, Y, flag) or 3n
// floats (sampled and paint colours).

// A uniform value -1..1 from one 15-bit draw.
inline float uniformFromDraw(int u)
{
    return static_cast<float>(2 * u) / 32767.0f - 1.0f;
}

// The direction sign of a stroke: one draw, then +1 when bit 16 of the
// generator's new state is set, else -1.
inline float drawStrokeSign(c_localRandom& rng)
{
    rng();
    return (rng.state & 0x10000u) ? 1.0f : -1.0f;
}

// Places n bristles in an ellipse of diameter `size` around (x, y) oriented
// along (dx, dy), samples their colours from `source`, marks which may paint
// (flag +1 / -1 by side of the centre line, 0 when outside the frame or
// further than `tolerance` from `seedColour`), and jitters the paint colour by
// hue (degrees), saturation and luminance. Draws three values, then four per
// placement attempt.
void GetBrush(c_localRandom& rng, int width, int height, int n, float size, float x, float y, float dx, float dy,
              const float* seedColour, float tolerance, float saturation, float luminance, float hue,
              const float* source, float* X, float* Y, float* sampled, float* paint, int* flag);

// The fraction of the vector (vx, vy) one bristle at (X, Y) can travel in
// 2.5-pixel steps (for |v| = maxLength) before it leaves the frame or the
// source colour differs from `colour` by more than `tolerance`. Stops at the
// first position that fails or at the first t >= 1.
float GetSizeStroke(int width, int height, float maxLength, float vx, float vy, float tolerance, float X, float Y,
                    const float* colour, const float* source);

// Mean forward extent of the +1 bristles and backward extent of the -1
// bristles (left in forward and backward, which must be 0 on entry); returns
// their sum.
float GetLenStroke(float& forward, float& backward, int width, int height, int n, float tolerance, float maxLength,
                   float vx, float vy, const float* X, const float* Y, const float* sampled, const float* source,
                   const int* flag);

// Drags every painting bristle from -backward to forward along (vx, vy) on a
// gently bent path, mixing its colour into the canvas and raising the
// coverage. Draws two values, then two per painting bristle. Returns the
// number of pixel updates it made.
long long PaintStroke(c_localRandom& rng, float forward, float backward, int width, int height, const float* X,
                      const float* Y, int n, float maxLength, float vx, float vy, float hair, const float* paint,
                      float spread, float* coverage, float* canvas, const int* flag);

} // namespace Selvo

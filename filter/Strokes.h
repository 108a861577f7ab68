#pragma once

#include <cstddef>
#include <vector>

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

// PaintStroke in two halves: planStroke makes every draw of the generator
// and keeps what painting needs; paintPlannedStroke then paints with no
// generator at all, so that strokes can be painted away from the thread that
// makes the choices. Both halves together do exactly what PaintStroke does.
struct StrokePlan {
    float forward = 0, backward = 0, maxLength = 1, vx = 0, vy = 0, spread = 1;
    float k1 = 0, k2 = 0;
    // One entry per bristle that paints: position, paint colour (3 floats),
    // radius and the first deposit.
    std::vector<float> x, y, paint, rho, deposit0;
    int bristles() const { return static_cast<int>(x.size()); }
};

void planStroke(c_localRandom& rng, float forward, float backward, const float* X, const float* Y, int n,
                float maxLength, float vx, float vy, float hair, const float* paint, float spread, const int* flag,
                StrokePlan& plan);

// A visit that took up more coverage than it laid down (only very heavy
// coverage allows it): the pixel and how much its coverage fell.
struct CoverageFall {
    std::size_t pixel;
    float amount;
};

// What painting did that a reader racing ahead of it must know of: where
// coverage fell, and the range of the canvas values it wrote.
struct PaintCheck {
    std::vector<CoverageFall> falls;
    float canvasLo = 3.0e38f, canvasHi = -3.0e38f;
    void add(float lo, float hi)
    {
        canvasLo = lo < canvasLo ? lo : canvasLo;
        canvasHi = hi > canvasHi ? hi : canvasHi;
    }
    void add(const PaintCheck& o)
    {
        add(o.canvasLo, o.canvasHi);
        falls.insert(falls.end(), o.falls.begin(), o.falls.end());
    }
};

// A candidate pixel a reader passed over while strokes were still painting
// it, sure it could not win: `room` is how far its coverage could fall
// before that would no longer hold.
struct PassedOver {
    std::size_t pixel;
    double room;
};

// Whether every pass-over held: no passed pixel's coverage fell by its room
// in all, and the canvas stayed within canvasLo..canvasHi.
bool passingOverHeld(const PaintCheck& check, const std::vector<PassedOver>& passed, double canvasLo,
                     double canvasHi);

// Coverage values are written and read whole, so that a thread may read a
// pixel's coverage while another paints it (it sees a value of the pixel's
// history, never a torn one).
inline void storeCoverage(float* at, float value)
{
    __atomic_store(at, &value, __ATOMIC_RELAXED);
}
inline float loadCoverage(const float* at)
{
    float value;
    __atomic_load(at, &value, __ATOMIC_RELAXED);
    return value;
}

long long paintPlannedStroke(const StrokePlan& plan, int width, int height, float* coverage, float* canvas,
                             PaintCheck* check = nullptr);

// The coverage paintPlannedStroke leaves, without the canvas: the coverage
// of a pixel never depends on colours, so this gives bit for bit the
// coverage the full painting gives, for a fraction of its work.
void paintPlannedCoverage(const StrokePlan& plan, int width, int height, float* coverage);

// The pixels a planned stroke may read or write: those of the rectangle
// x0..x1, y0..y1 (inclusive, inside the frame) that also lie in the box
// along the stroke, along ∈ [alongLo, alongHi] and across ∈ [acrossLo,
// acrossHi] with along = x ux + y uy and across = y ux - x uy (a stroke
// across the frame's diagonal covers a small part of its rectangle). Empty
// (x1 < x0) when it paints nothing. Conservative: it holds every pixel
// paintPlannedStroke touches.
struct StrokeRegion {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    float ux = 1, uy = 0;
    float alongLo = -3e38f, alongHi = 3e38f, acrossLo = -3e38f, acrossHi = 3e38f;

    bool empty() const { return x1 < x0 || y1 < y0; }
    bool holds(int x, int y) const
    {
        if (x < x0 || x > x1 || y < y0 || y > y1)
            return false;
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        const float along = fx * ux + fy * uy, across = fy * ux - fx * uy;
        return along >= alongLo && along <= alongHi && across >= acrossLo && across <= acrossHi;
    }
    bool overlaps(const StrokeRegion& o) const
    {
        if (empty() || o.empty() || x0 > o.x1 || o.x0 > x1 || y0 > o.y1 || o.y0 > y1)
            return false;
        // Separated along one of the four box axes: no common pixel.
        return !separates(o) && !o.separates(*this);
    }

private:
    // True when the other box lies wholly beyond one of this box's sides.
    bool separates(const StrokeRegion& o) const;
};

StrokeRegion strokeRegion(const StrokePlan& plan, int width, int height);

// False only when paintPlannedStroke neither reads nor writes pixel (x, y):
// every bristle's path is followed with the very steps painting takes, and a
// step counts when the pixel lies within its radius plus one pixel. Much
// tighter than the region, whose box also holds the space between bristles
// and beside a bent path.
bool strokeMayTouch(const StrokePlan& plan, int x, int y);

// paintPlannedStroke that also marks in `touched` (width x height, one byte
// per pixel) every pixel whose canvas or coverage it reads or writes.
long long paintPlannedStrokeMarking(const StrokePlan& plan, int width, int height, float* coverage, float* canvas,
                                    unsigned char* touched);

} // namespace Selvo

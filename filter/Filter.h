#pragma once

#include "Detail.h"
#include "VelmoraParams.h"

namespace Selvo {

// Paints one 8-bit A,R,G,B frame (rows 4 * width bytes apart, no gaps) as an
// oil painting of the same size into dst; dst may be src. The two strides
// and `reserved` are accepted and not used. Returns true when done.
//
// The same frame and settings give the same bytes on every call, in place or
// not, and whatever the number of worker threads. Frames smaller than 10
// pixels in either side are copied unchanged (nothing for zero or negative
// sizes). Frames of kMaxFilterPixels pixels or more are refused (false, dst
// untouched): their byte count does not fit the 32-bit sizes of the link.
// A null frame pointer with a non-empty size is refused as well.
bool Filter(const Detail::SizeT<int>& size, const unsigned char* src, int srcStride, unsigned char* dst,
            int dstStride, int reserved, const Velmora_paramsCalc& calc);

constexpr long long kMaxFilterPixels = 536870912;  // 2^31 bytes of A,R,G,B

// Where the time of one Filter call went, and what the stroke run did.
struct FilterStats {
    enum Stage {
        Median,
        Deform,
        Gradients,  // luma, gradients, size factor
        Direction,  // tensor, multigrid, angle
        Strokes,
        GapFill,
        Relief,  // relief, vivid and the composite into the frame: one pass
        StageCount
    };
    double ms[StageCount] = {};
    long long acceptedStrokes = 0;
    long long rejectedStrokes = 0;
    long long gapFillStrokes = 0;
    long long pixelsPainted = 0;  // pixel updates of all strokes
    // Strokes painted by the pool's workers while the calling thread went on
    // choosing; strokes the calling thread painted itself because it needed
    // their pixels before any worker took them; times it slept waiting for a
    // worker to finish one.
    long long strokesByWorkers = 0;
    long long strokesByCaller = 0;
    long long callerSleeps = 0;
    // Candidates passed over without waiting for the strokes painting them
    // (they could not win), and stroke runs painted again because what that
    // rests on did not hold.
    long long candidatesPassedOver = 0;
    long long strokeRunRepeats = 0;

    static const char* stageName(int stage);
};

// Filter with its time split and counters written to `stats` (may be null).
bool FilterMeasured(const Detail::SizeT<int>& size, const unsigned char* src, unsigned char* dst,
                    const Velmora_paramsCalc& calc, FilterStats* stats);

namespace Detail {
// For tests: a stroke run that passed over candidates is always painted again
// from the start, as one whose checks failed would be.
void setRepeatEveryStrokeRunForTesting(bool on);
} // namespace Detail

} // namespace Selvo

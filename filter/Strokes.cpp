#include "Strokes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <unordered_map>

#include "ColorConvert.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace Selvo {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr float kTwoPiF = 6.2831855f;

// Placement attempts per bristle before giving up. A finite direction is
// accepted with a probability of about one in four per attempt, so this only
// ends the search for a direction that is not a number.
constexpr int kMaxPlacementAttempts = 1 << 16;

inline std::size_t pix(int x, int y, int w)
{
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
}

// True when 0 <= x < width - 1 and 0 <= y < height - 1, so that a bilinear
// lookup stays inside the plane. Written so that NaN counts as outside.
inline bool insideForSample(float x, float y, int w, int h)
{
    return x >= 0.0f && x < static_cast<float>(w - 1) && y >= 0.0f && y < static_cast<float>(h - 1);
}

#if defined(__SSE2__)
// The bilinear sample with the three channels side by side (the plane's
// fourth float rides along in the last lane): every lane performs exactly
// the scalar operations of sampleRGB below, in the same order.
inline __m128 sampleLanes(const float* plane, int w, float x, float y)
{
    const int ix = static_cast<int>(x);
    const int iy = static_cast<int>(y);
    const float fx = x - static_cast<float>(ix);
    const float fy = y - static_cast<float>(iy);
    const __m128 gx = _mm_set1_ps(1.0f - fx), gy = _mm_set1_ps(1.0f - fy);
    const __m128 vfx = _mm_set1_ps(fx), vfy = _mm_set1_ps(fy);
    const float* p00 = plane + 4 * pix(ix, iy, w);
    const float* p01 = p00 + 4 * static_cast<std::size_t>(w);
    __m128 acc = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(p00), gx), gy);
    acc = _mm_add_ps(acc, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(p00 + 4), vfx), gy));
    acc = _mm_add_ps(acc, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(p01), gx), vfy));
    return _mm_add_ps(acc, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(p01 + 4), vfx), vfy));
}
#endif

// Bilinear sample of R, G, B of a 4-float plane; the caller guarantees
// insideForSample, so truncation is the floor.
inline void sampleRGB(const float* plane, int w, float x, float y, float out[3])
{
#if defined(__SSE2__)
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, sampleLanes(plane, w, x, y));
    out[0] = lanes[0];
    out[1] = lanes[1];
    out[2] = lanes[2];
#else
    const int ix = static_cast<int>(x);
    const int iy = static_cast<int>(y);
    const float fx = x - static_cast<float>(ix);
    const float fy = y - static_cast<float>(iy);
    const float gx = 1.0f - fx;
    const float gy = 1.0f - fy;
    const float* p00 = plane + 4 * pix(ix, iy, w);
    const float* p10 = p00 + 4;
    const float* p01 = p00 + 4 * static_cast<std::size_t>(w);
    const float* p11 = p01 + 4;
    for (int c = 0; c < 3; ++c)
        out[c] = p00[c] * gx * gy + p10[c] * fx * gy + p01[c] * gx * fy + p11[c] * fx * fy;
#endif
}

inline float colourDifference(const float* a, const float* b)
{
    return 0.299f * std::fabs(a[0] - b[0]) + (0.587f * std::fabs(a[1] - b[1]) + 0.114f * std::fabs(a[2] - b[2]));
}

} // namespace

void GetBrush(c_localRandom& rng, int width, int height, int n, float size, float x, float y, float dx, float dy,
              const float* seedColour, float tolerance, float saturation, float luminance, float hue,
              const float* source, float* X, float* Y, float* sampled, float* paint, int* flag)
{
    const float t1 = uniformFromDraw(rng());
    const float t2 = uniformFromDraw(rng());
    const float t3 = uniformFromDraw(rng());
    const double hueShift = static_cast<double>(t1 * hue) * kPi / 180.0;
    const float satShift = t2 * 0.02f * saturation;
    const float lumShift = t3 * 0.01f * luminance;
    const bool jitter = hue > 0.0f || saturation > 0.0f || luminance > 0.0f;
    const float r = size * 0.5f;

    // 6 (p dx + q dy)^2 + (p dy - q dx)^2 <= 1, expanded.
    const float qq = dx * dx + 6.0f * (dy * dy);
    const float pp = 6.0f * (dx * dx) + dy * dy;
    const float pq = 10.0f * dx * dy;

    for (int i = 0; i < n; ++i) {
        flag[i] = 0;
        float p = 0.0f, q = 0.0f;
        for (int attempt = 0; attempt < kMaxPlacementAttempts; ++attempt) {
            const float a1 = uniformFromDraw(rng());
            const float a2 = uniformFromDraw(rng());
            const float a3 = uniformFromDraw(rng());
            const float a4 = uniformFromDraw(rng());
            p = a1 + a2;
            q = a3 + a4;
            if (q * q * qq + p * p * pp + pq * p * q <= 1.0f)
                break;
        }
        const float bx = x + r * p;
        const float by = y + r * q;
        X[i] = bx;
        Y[i] = by;
        if (!insideForSample(bx, by, width, height))
            continue;
        flag[i] = p * dy < q * dx ? 1 : -1;

        float* s = sampled + 3 * static_cast<std::size_t>(i);
        float* c = paint + 3 * static_cast<std::size_t>(i);
        sampleRGB(source, width, bx, by, s);
        if (colourDifference(s, seedColour) > tolerance)
            flag[i] = 0;

        if (!jitter) {
            c[0] = s[0];
            c[1] = s[1];
            c[2] = s[2];
            continue;
        }
        float H, S, I;
        RGBtoHSI(s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f, H, S, I);
        if (H >= 0.0f) {
            if (hue > 0.0f) {
                H = static_cast<float>(static_cast<double>(H) + hueShift);
                if (static_cast<double>(H) > kTwoPi)
                    H -= kTwoPiF;
                if (H < 0.0f)
                    H += kTwoPiF;
            }
            if (saturation > 0.0f)
                S = std::min(1.0f, std::max(0.0f, S + (1.0f - S) * (satShift * S)));
        }
        if (luminance > 0.0f)
            I = std::min(1.0f, std::max(0.0f, I + lumShift));
        float rr, gg, bb;
        HSItoRGB(H, S, I, rr, gg, bb);
        c[0] = rr * 255.0f;
        c[1] = gg * 255.0f;
        c[2] = bb * 255.0f;
    }
}

float GetSizeStroke(int width, int height, float maxLength, float vx, float vy, float tolerance, float X, float Y,
                    const float* colour, const float* source)
{
    const float step = 2.5f / maxLength;
    float t = 0.0f;
    // A step that is not a finite positive number, or that no longer moves t,
    // would never reach 1: the stroke ends where it stands.
    if (!(step > 0.0f) || !std::isfinite(step))
        return 0.0f;
#if defined(__SSE2__)
    // colourDifference with the channels side by side: the same products,
    // summed in the same order.
    const __m128 ref = _mm_setr_ps(colour[0], colour[1], colour[2], 0.0f);
    const __m128 weights = _mm_setr_ps(0.299f, 0.587f, 0.114f, 0.0f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
#else
    float s[3];
#endif
    while (t < 1.0f) {
        const float next = t + step;
        if (next == t)
            return t;
        t = next;
        const float px = X + t * vx;
        const float py = Y + t * vy;
        if (!insideForSample(px, py, width, height))
            return t;
#if defined(__SSE2__)
        const __m128 d = _mm_mul_ps(_mm_and_ps(_mm_sub_ps(sampleLanes(source, width, px, py), ref), magnitude), weights);
        const __m128 gb = _mm_add_ss(_mm_shuffle_ps(d, d, 1), _mm_movehl_ps(d, d));
        if (_mm_cvtss_f32(_mm_add_ss(d, gb)) > tolerance)
            return t;
#else
        sampleRGB(source, width, px, py, s);
        if (colourDifference(s, colour) > tolerance)
            return t;
#endif
    }
    return t;
}

float GetLenStroke(float& forward, float& backward, int width, int height, int n, float tolerance, float maxLength,
                   float vx, float vy, const float* X, const float* Y, const float* sampled, const float* source,
                   const int* flag)
{
    int nForward = 0, nBackward = 0;
    for (int i = 0; i < n; ++i) {
        const float* colour = sampled + 3 * static_cast<std::size_t>(i);
        if (flag[i] == 1) {
            forward += GetSizeStroke(width, height, maxLength, vx, vy, tolerance, X[i], Y[i], colour, source);
            ++nForward;
        } else if (flag[i] == -1) {
            backward += GetSizeStroke(width, height, maxLength, -vx, -vy, tolerance, X[i], Y[i], colour, source);
            ++nBackward;
        }
    }
    if (nForward > 0)
        forward /= static_cast<float>(nForward);
    if (nBackward > 0)
        backward /= static_cast<float>(nBackward);
    return forward + backward;
}

void planStroke(c_localRandom& rng, float forward, float backward, const float* X, const float* Y, int n,
                float maxLength, float vx, float vy, float hair, const float* paint, float spread, const int* flag,
                StrokePlan& plan)
{
    plan.forward = forward;
    plan.backward = backward;
    plan.maxLength = maxLength;
    plan.vx = vx;
    plan.vy = vy;
    plan.spread = spread;
    plan.k1 = uniformFromDraw(rng());
    plan.k2 = uniformFromDraw(rng());
    plan.x.clear();
    plan.y.clear();
    plan.paint.clear();
    plan.rho.clear();
    plan.deposit0.clear();
    const float span = forward + backward;
    for (int i = 0; i < n; ++i) {
        if (flag[i] == 0)
            continue;
        const int e1 = rng();
        const int e2 = rng();
        const float quantity = (static_cast<float>(e1) / 32767.0f + 1.0f) * 400.0f;
        const float rho =
            (std::cos(static_cast<float>(static_cast<double>(uniformFromDraw(e2)) * kPi)) * 0.25f + 1.0f) * hair;
        const float step = 0.75f * rho / maxLength;
        // A path step that is not a positive number would never advance, and
        // an empty path has no progress weight; such a bristle (no hair, no
        // length, no extent) paints nothing.
        if (!(step > 0.0f) || !(rho > 0.0f) || !(span > 0.0f))
            continue;
        const float deposit0 = static_cast<float>(static_cast<double>(quantity * 0.75f * rho) /
                                                  (static_cast<double>(rho) * static_cast<double>(rho) * kPi));
        const float rhoSq = rho * rho;
        if (!std::isfinite(rhoSq) || !std::isfinite(deposit0))
            continue;
        plan.x.push_back(X[i]);
        plan.y.push_back(Y[i]);
        plan.paint.insert(plan.paint.end(), paint + 3 * i, paint + 3 * i + 3);
        plan.rho.push_back(rho);
        plan.deposit0.push_back(deposit0);
    }
}

namespace {

struct NoMarks {
    void operator()(std::size_t) const {}
};

struct Marks {
    unsigned char* touched;
    void operator()(std::size_t p) const { touched[p] = 1; }
};

// Follows every painting bristle of a plan along its bent path with the
// steps painting takes, and hands each step whose centre lies in the frame
// to the bristle's painter: makeBristle(i) gives the painter of bristle i,
// called as painter(cx, cy, wt, x0, y0, x1, y1) with the step's centre, its
// progress weight and the box of pixels around it. Shared by the full
// painter and the coverage-only one so that both see the very same steps.
// With kPrefetch it asks early for the canvas and coverage lines the path
// is about to reach.
template <bool kPrefetch, typename MakeBristle>
void walkPlannedPaths(const StrokePlan& plan, int width, int height, const float* coverage, const float* canvas,
                      MakeBristle makeBristle)
{
    const float forward = plan.forward, backward = plan.backward, maxLength = plan.maxLength;
    const float vx = plan.vx, vy = plan.vy, k1 = plan.k1, k2 = plan.k2;
    const float bend = 0.15f * (forward + backward) * maxLength;
    const float span = forward + backward;
    const float fw = static_cast<float>(width);
    const float fh = static_cast<float>(height);

    const int n = plan.bristles();
    for (int i = 0; i < n; ++i) {
        const float rho = plan.rho[static_cast<std::size_t>(i)];
        const float step = 0.75f * rho / maxLength;
        const float bx = plan.x[static_cast<std::size_t>(i)], by = plan.y[static_cast<std::size_t>(i)];
        auto painter = makeBristle(i);

        // Where the path will be a few steps on: asking for those canvas and
        // coverage lines early hides most of the memory latency of a path
        // that wanders off through the frame. Reads nothing, changes nothing.
        const float lookAhead = 16.0f * step;
        for (float t = -backward; t <= forward;) {
#if defined(__SSE2__)
            {
                const float ax = bx + (t + lookAhead) * vx, ay = by + (t + lookAhead) * vy;
                if (kPrefetch && ax >= 0.0f && ax < fw && ay >= 0.0f && ay + 1.0f < fh) {
                    const std::size_t q = pix(static_cast<int>(ax), static_cast<int>(ay), width);
                    const std::size_t below = q + static_cast<std::size_t>(width);
                    _mm_prefetch(reinterpret_cast<const char*>(canvas + 4 * q), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(canvas + 4 * below), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(coverage + q), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(coverage + below), _MM_HINT_T0);
                }
            }
#else
            (void)coverage;
            (void)canvas;
#endif
            const float cx = (bx + t * vx) + k1 * t * (1.0f - t * t) * bend;
            const float cy = (by + t * vy) + k2 * t * (1.0f - t * t) * bend;
            if (cx >= 0.0f && cx < fw && cy >= 0.0f && cy < fh) {
                const float prog = (t + backward) / span;
                const float wt = prog * prog * prog;
                // Box bounds, clamped in float first so that a huge radius
                // cannot overflow the conversion.
                const float lx = cx - rho, ly = cy - rho, hx = rho + cx, hy = rho + cy;
                const int x0 = lx > 0.0f ? static_cast<int>(lx) : 0;
                const int y0 = ly > 0.0f ? static_cast<int>(ly) : 0;
                const int x1 = hx >= fw ? width - 1 : static_cast<int>(hx);
                const int y1 = hy >= fh ? height - 1 : static_cast<int>(hy);
                painter(cx, cy, wt, x0, y0, x1, y1);
            }
            const float next = t + step;
            if (next == t)
                break;
            t = next;
        }
    }
}

// What one visit of a bristle takes from and gives to a pixel of coverage
// c; false when the visit leaves the pixel alone.
struct VisitWeights {
    float deposit, oldWeight, pickup;
};
inline bool visitWeights(float c, float f2w, float deposit0, VisitWeights& v)
{
    v.deposit = f2w * deposit0;
    if (v.deposit + c / 4.0f < 0.008f)
        return false;
    v.oldWeight = std::min(0.8f, c / 4.0f);
    v.pickup = std::min(v.oldWeight, f2w * 0.03f * (c * 0.5f));
    return true;
}

// With `check`, painting also keeps what a reader racing ahead of it must
// know (see PaintCheck) and writes coverage whole; without, it only paints.
template <bool kChecked, typename Mark>
long long paintPlanned(const StrokePlan& plan, int width, int height, float* coverage, float* canvas, Mark mark,
                       PaintCheck* check = nullptr)
{
    const float spread = plan.spread;
    long long painted = 0;
    std::vector<CoverageFall> fallen;
#if defined(__SSE2__)
    __m128 lowest = _mm_set1_ps(3.0e38f), highest = _mm_set1_ps(-3.0e38f);
#else
    float lowest = 3.0e38f, highest = -3.0e38f;
#endif
    walkPlannedPaths<true>(plan, width, height, coverage, canvas, [&](int i) {
        const float rho = plan.rho[static_cast<std::size_t>(i)];
        const float deposit0 = plan.deposit0[static_cast<std::size_t>(i)];
        const float rhoSq = rho * rho;
        const float* paint = plan.paint.data() + 3 * static_cast<std::size_t>(i);
#if defined(__SSE2__)
        return [&painted, &fallen, &lowest, &highest, mark, coverage, canvas, width, spread, rhoSq, deposit0,
                bv = _mm_setr_ps(paint[0], paint[1], paint[2], 0.0f),
                spreadV = _mm_set1_ps(spread)](float cx, float cy, float wt, int x0, int y0, int x1, int y1) mutable {
#else
        return [&painted, &fallen, &lowest, &highest, mark, coverage, canvas, width, spread, rhoSq, deposit0,
                b = std::array<float, 3>{paint[0], paint[1], paint[2]}](float cx, float cy, float wt, int x0, int y0,
                                                                         int x1, int y1) mutable {
#endif
            for (int py = y0; py <= y1; ++py) {
                const float ddy = static_cast<float>(py) - cy;
                const float ddySq = ddy * ddy;
                float* covRow = coverage + pix(0, py, width);
                float* canRow = canvas + 4 * pix(0, py, width);
                for (int px = x0; px <= x1; ++px) {
                    const float ddx = static_cast<float>(px) - cx;
                    const float dSq = ddx * ddx + ddySq;
                    if (!(dSq < rhoSq))
                        continue;
                    mark(pix(px, py, width));
                    const float f = 1.0f - dSq / rhoSq;
                    const float f2w = f * f * wt;
                    const float c = covRow[px];
                    VisitWeights v;
                    if (!visitWeights(c, f2w, deposit0, v))
                        continue;
                    const float deposit = v.deposit, oldWeight = v.oldWeight, pickup = v.pickup;
                    float* cv = canRow + 4 * px;
                    const float mixDiv = deposit + oldWeight;
                    const float pickDiv = pickup + spread;
#if defined(__SSE2__)
                    // R, G, B (and the canvas's unused fourth float, which
                    // stays 0) side by side: every lane performs exactly the
                    // scalar operations, in the same order.
                    const __m128 old = _mm_loadu_ps(cv);
                    const __m128 mixed = _mm_div_ps(
                        _mm_add_ps(_mm_mul_ps(_mm_set1_ps(oldWeight), old), _mm_mul_ps(_mm_set1_ps(deposit), bv)),
                        _mm_set1_ps(mixDiv));
                    bv = _mm_div_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(pickup), old), _mm_mul_ps(spreadV, bv)),
                                    _mm_set1_ps(pickDiv));
                    _mm_storeu_ps(cv, mixed);
                    if (kChecked) {
                        lowest = _mm_min_ps(lowest, mixed);
                        highest = _mm_max_ps(highest, mixed);
                    }
#else
                    for (int ch = 0; ch < 3; ++ch) {
                        const float old = cv[ch];
                        cv[ch] = (oldWeight * old + deposit * b[ch]) / mixDiv;
                        b[ch] = (pickup * old + spread * b[ch]) / pickDiv;
                        if (kChecked) {
                            lowest = std::min(lowest, cv[ch]);
                            highest = std::max(highest, cv[ch]);
                        }
                    }
#endif
                    const float raised = c + 2.0f * (deposit - pickup);
                    if (kChecked) {
                        if (raised < c)
                            fallen.push_back({pix(px, py, width), c - raised});
                        storeCoverage(covRow + px, raised);
                    } else {
                        covRow[px] = raised;
                    }
                    ++painted;
                }
            }
        };
    });
    if (kChecked && check) {
#if defined(__SSE2__)
        // The fourth lane is the canvas's unused float, always 0.
        alignas(16) float lo[4], hi[4];
        _mm_store_ps(lo, lowest);
        _mm_store_ps(hi, highest);
        check->add(std::min(lo[0], std::min(lo[1], lo[2])), std::max(hi[0], std::max(hi[1], hi[2])));
#else
        check->add(lowest, highest);
#endif
        check->falls.insert(check->falls.end(), fallen.begin(), fallen.end());
    }
    return painted;
}

// Largest |t - t^3| for t in [a, b].
double bendReach(double a, double b)
{
    auto g = [](double t) { return std::fabs(t - t * t * t); };
    double m = std::max(g(a), g(b));
    const double turn = 1.0 / std::sqrt(3.0);
    for (double t : {-turn, turn})
        if (t > a && t < b)
            m = std::max(m, g(t));
    return m;
}

} // namespace

long long paintPlannedStroke(const StrokePlan& plan, int width, int height, float* coverage, float* canvas,
                             PaintCheck* check)
{
    if (check)
        return paintPlanned<true>(plan, width, height, coverage, canvas, NoMarks{}, check);
    return paintPlanned<false>(plan, width, height, coverage, canvas, NoMarks{});
}

long long paintPlannedStrokeMarking(const StrokePlan& plan, int width, int height, float* coverage, float* canvas,
                                    unsigned char* touched)
{
    return paintPlanned<false>(plan, width, height, coverage, canvas, Marks{touched});
}

void paintPlannedCoverage(const StrokePlan& plan, int width, int height, float* coverage)
{
    const std::size_t end = pix(0, height, width);
    walkPlannedPaths<false>(plan, width, height, coverage, nullptr, [&](int i) {
        const float rho = plan.rho[static_cast<std::size_t>(i)];
        const float deposit0 = plan.deposit0[static_cast<std::size_t>(i)];
        const float rhoSq = rho * rho;
        return [=](float cx, float cy, float wt, int x0, int y0, int x1, int y1) {
            // One pixel as the scalar loop of paintPlanned updates it.
            auto visit = [&](float* covRow, int px, float ddySq) {
                const float ddx = static_cast<float>(px) - cx;
                const float dSq = ddx * ddx + ddySq;
                if (!(dSq < rhoSq))
                    return;
                const float f = 1.0f - dSq / rhoSq;
                const float f2w = f * f * wt;
                const float c = covRow[px];
                VisitWeights v;
                if (visitWeights(c, f2w, deposit0, v))
                    covRow[px] = c + 2.0f * (v.deposit - v.pickup);
            };
#if defined(__SSE2__)
            // Four pixels side by side, without a branch on which of them the
            // disc holds: each lane performs exactly the operations of the
            // scalar visit (a pixel's coverage depends on nothing else in the
            // row), and lanes outside the disc or left alone keep their
            // value. The groups of four are aligned on the pixel index, so
            // that the next step, which mostly covers the same pixels, loads
            // exactly what this one stored (a load straddling an earlier
            // store waits for it to reach the cache). Lanes outside the row
            // touch neighbouring pixels, written back as they were; only the
            // plane's very end is left to the scalar visit.
            const __m128 cxV = _mm_set1_ps(cx), rhoSqV = _mm_set1_ps(rhoSq);
            const __m128 wtV = _mm_set1_ps(wt), deposit0V = _mm_set1_ps(deposit0);
            const __m128 one = _mm_set1_ps(1.0f), quarter = _mm_set1_ps(0.25f), floor = _mm_set1_ps(0.008f);
            const __m128 cap = _mm_set1_ps(0.8f), pickRate = _mm_set1_ps(0.03f), half = _mm_set1_ps(0.5f);
            const __m128 lanes = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
            const __m128 firstX = _mm_set1_ps(static_cast<float>(x0)), lastX = _mm_set1_ps(static_cast<float>(x1));
#endif
            for (int py = y0; py <= y1; ++py) {
                const float ddy = static_cast<float>(py) - cy;
                const float ddySq = ddy * ddy;
                float* covRow = coverage + pix(0, py, width);
                int px = x0;
#if defined(__SSE2__)
                const __m128 ddySqV = _mm_set1_ps(ddySq);
                px -= static_cast<int>(pix(x0, py, width) & 3u);
                for (; px <= x1 && pix(px, py, width) + 3 < end; px += 4) {
                    const __m128 pxV = _mm_add_ps(_mm_set1_ps(static_cast<float>(px)), lanes);
                    const __m128 ddx = _mm_sub_ps(pxV, cxV);
                    const __m128 dSq = _mm_add_ps(_mm_mul_ps(ddx, ddx), ddySqV);
                    const __m128 inRow = _mm_and_ps(_mm_cmpge_ps(pxV, firstX), _mm_cmple_ps(pxV, lastX));
                    const __m128 inside = _mm_and_ps(_mm_cmplt_ps(dSq, rhoSqV), inRow);
                    const __m128 f = _mm_sub_ps(one, _mm_div_ps(dSq, rhoSqV));
                    const __m128 f2w = _mm_mul_ps(_mm_mul_ps(f, f), wtV);
                    float* group = covRow + px;
                    const __m128 c = _mm_loadu_ps(group);
                    const __m128 deposit = _mm_mul_ps(f2w, deposit0V);
                    // c / 4 and c * 0.25 are the same number: scaling by a
                    // power of two rounds alike either way.
                    const __m128 cQuarter = _mm_mul_ps(c, quarter);
                    const __m128 thin = _mm_cmplt_ps(_mm_add_ps(deposit, cQuarter), floor);
                    const __m128 oldWeight = _mm_min_ps(cQuarter, cap);
                    const __m128 pickup = _mm_min_ps(_mm_mul_ps(_mm_mul_ps(f2w, pickRate), _mm_mul_ps(c, half)),
                                                     oldWeight);
                    const __m128 gain = _mm_sub_ps(deposit, pickup);
                    const __m128 raised = _mm_add_ps(c, _mm_add_ps(gain, gain));
                    const __m128 take = _mm_andnot_ps(thin, inside);
                    _mm_storeu_ps(group, _mm_or_ps(_mm_and_ps(take, raised), _mm_andnot_ps(take, c)));
                }
                if (px < x0)
                    px = x0;
#endif
                for (; px <= x1; ++px)
                    visit(covRow, px, ddySq);
            }
        };
    });
}

bool StrokeRegion::separates(const StrokeRegion& o) const
{
    // The other box's corners, projected on this box's axes.
    const float oax = o.ux, oay = o.uy;      // its along axis
    const float ocx = -o.uy, ocy = o.ux;     // its across axis
    const float cornersX[4] = {o.alongLo * oax + o.acrossLo * ocx, o.alongLo * oax + o.acrossHi * ocx,
                               o.alongHi * oax + o.acrossLo * ocx, o.alongHi * oax + o.acrossHi * ocx};
    const float cornersY[4] = {o.alongLo * oay + o.acrossLo * ocy, o.alongLo * oay + o.acrossHi * ocy,
                               o.alongHi * oay + o.acrossLo * ocy, o.alongHi * oay + o.acrossHi * ocy};
    float aLo = 3e38f, aHi = -3e38f, cLo = 3e38f, cHi = -3e38f;
    for (int k = 0; k < 4; ++k) {
        const float along = cornersX[k] * ux + cornersY[k] * uy;
        const float across = cornersY[k] * ux - cornersX[k] * uy;
        aLo = std::min(aLo, along);
        aHi = std::max(aHi, along);
        cLo = std::min(cLo, across);
        cHi = std::max(cHi, across);
    }
    // A pixel's worth of slack for the rounding of the projections.
    constexpr float kSlack = 1.0f;
    return aHi + kSlack < alongLo || aLo - kSlack > alongHi || cHi + kSlack < acrossLo || cLo - kSlack > acrossHi;
}

StrokeRegion strokeRegion(const StrokePlan& plan, int width, int height)
{
    StrokeRegion r;
    const int n = plan.bristles();
    if (n == 0 || width <= 0 || height <= 0)
        return r;
    // The path centre of a bristle is (b + t v) + k t (1 - t^2) bend for t in
    // [-backward, forward], and the pixels it touches lie within its radius
    // of that centre. Worked out in double with a margin of two pixels for
    // the rounding of the float path; anything not finite gives the frame.
    const double fwd = plan.forward, bwd = plan.backward;
    const double bend = 0.15 * (fwd + bwd) * static_cast<double>(plan.maxLength);
    const double reach = bendReach(-bwd, fwd);
    const double vx = plan.vx, vy = plan.vy;
    const double speed = std::sqrt(vx * vx + vy * vy);
    const bool oriented = speed > 0.0 && std::isfinite(speed);
    const double ux = oriented ? vx / speed : 1.0, uy = oriented ? vy / speed : 0.0;
    double lox = 0, hix = 0, loy = 0, hiy = 0, loA = 0, hiA = 0, loC = 0, hiC = 0, rhoMax = 0;
    for (int i = 0; i < n; ++i) {
        const double bx = plan.x[static_cast<std::size_t>(i)], by = plan.y[static_cast<std::size_t>(i)];
        const double along = bx * ux + by * uy, across = by * ux - bx * uy;
        if (i == 0) {
            lox = hix = bx;
            loy = hiy = by;
            loA = hiA = along;
            loC = hiC = across;
        }
        lox = std::min(lox, bx);
        hix = std::max(hix, bx);
        loy = std::min(loy, by);
        hiy = std::max(hiy, by);
        loA = std::min(loA, along);
        hiA = std::max(hiA, along);
        loC = std::min(loC, across);
        hiC = std::max(hiC, across);
        rhoMax = std::max(rhoMax, static_cast<double>(plan.rho[static_cast<std::size_t>(i)]));
    }
    const double pathLoX = std::min(-bwd * vx, fwd * vx), pathHiX = std::max(-bwd * vx, fwd * vx);
    const double pathLoY = std::min(-bwd * vy, fwd * vy), pathHiY = std::max(-bwd * vy, fwd * vy);
    const double bendX = std::fabs(static_cast<double>(plan.k1) * bend) * reach;
    const double bendY = std::fabs(static_cast<double>(plan.k2) * bend) * reach;
    const double bendAny = std::sqrt(bendX * bendX + bendY * bendY);
    const double margin = 2.0 + 1e-5 * (std::fabs(lox) + std::fabs(hix) + std::fabs(loy) + std::fabs(hiy) +
                                        std::fabs(pathLoX) + std::fabs(pathHiX) + std::fabs(pathLoY) +
                                        std::fabs(pathHiY) + bendX + bendY);
    const double x0 = lox + pathLoX - bendX - rhoMax - margin;
    const double x1 = hix + pathHiX + bendX + rhoMax + margin;
    const double y0 = loy + pathLoY - bendY - rhoMax - margin;
    const double y1 = hiy + pathHiY + bendY + rhoMax + margin;
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) {
        r.x0 = 0;
        r.y0 = 0;
        r.x1 = width - 1;
        r.y1 = height - 1;
        return r;
    }
    if (x1 < 0.0 || y1 < 0.0 || x0 > static_cast<double>(width - 1) || y0 > static_cast<double>(height - 1))
        return r;
    auto clampTo = [](double v, int hi) {
        return v <= 0.0 ? 0 : (v >= static_cast<double>(hi) ? hi : static_cast<int>(std::floor(v)));
    };
    r.x0 = clampTo(x0, width - 1);
    r.x1 = clampTo(std::ceil(x1), width - 1);
    r.y0 = clampTo(y0, height - 1);
    r.y1 = clampTo(std::ceil(y1), height - 1);
    if (oriented) {
        // Along the stroke the path moves by -backward..forward times its
        // speed; the bend moves a centre by at most bendAny either way. One
        // more pixel covers the float rounding of the box test itself.
        const double slack = rhoMax + bendAny + margin + 1.0;
        r.ux = static_cast<float>(ux);
        r.uy = static_cast<float>(uy);
        r.alongLo = static_cast<float>(loA - bwd * speed - slack);
        r.alongHi = static_cast<float>(hiA + fwd * speed + slack);
        r.acrossLo = static_cast<float>(loC - slack);
        r.acrossHi = static_cast<float>(hiC + slack);
    }
    return r;
}

bool strokeMayTouch(const StrokePlan& plan, int x, int y)
{
    const float forward = plan.forward, backward = plan.backward, maxLength = plan.maxLength;
    const float vx = plan.vx, vy = plan.vy, k1 = plan.k1, k2 = plan.k2;
    const float bend = 0.15f * (forward + backward) * maxLength;
    const float px = static_cast<float>(x), py = static_cast<float>(y);
    // Like the region, a path that is not a number gets no bound.
    for (float v : {forward, backward, maxLength, vx, vy, k1, k2, bend})
        if (!std::isfinite(v))
            return true;

    // A bristle is passed over at once when the pixel lies beyond the reach
    // of its whole path across the stroke or on either axis (bounds worked
    // out in double as for the region, with the same margins).
    const double fwd = forward, bwd = backward;
    const double bendD = 0.15 * (fwd + bwd) * static_cast<double>(maxLength);
    const double reach = bendReach(-bwd, fwd);
    const double dvx = vx, dvy = vy;
    const double speed = std::sqrt(dvx * dvx + dvy * dvy);
    const bool oriented = speed > 0.0 && std::isfinite(speed);
    const double ux = oriented ? dvx / speed : 1.0, uy = oriented ? dvy / speed : 0.0;
    const double pathLoX = std::min(-bwd * dvx, fwd * dvx), pathHiX = std::max(-bwd * dvx, fwd * dvx);
    const double pathLoY = std::min(-bwd * dvy, fwd * dvy), pathHiY = std::max(-bwd * dvy, fwd * dvy);
    const double bendX = std::fabs(static_cast<double>(k1) * bendD) * reach;
    const double bendY = std::fabs(static_cast<double>(k2) * bendD) * reach;
    const double bendAcross = std::fabs(static_cast<double>(k2) * ux - static_cast<double>(k1) * uy) *
                              std::fabs(bendD) * reach;

    const int n = plan.bristles();
    for (int i = 0; i < n; ++i) {
        const float rho = plan.rho[static_cast<std::size_t>(i)];
        const float bx = plan.x[static_cast<std::size_t>(i)], by = plan.y[static_cast<std::size_t>(i)];
        if (!std::isfinite(bx) || !std::isfinite(by) || !std::isfinite(rho))
            return true;
        const double margin = 3.0 + static_cast<double>(rho) +
                              1e-5 * (std::fabs(static_cast<double>(bx)) + std::fabs(static_cast<double>(by)) +
                                      std::fabs(pathLoX) + std::fabs(pathHiX) + std::fabs(pathLoY) +
                                      std::fabs(pathHiY) + bendX + bendY);
        const double dx = static_cast<double>(x) - static_cast<double>(bx);
        const double dy = static_cast<double>(y) - static_cast<double>(by);
        // Written so that anything not a number falls through to the steps.
        if (dx < pathLoX - bendX - margin || dx > pathHiX + bendX + margin || dy < pathLoY - bendY - margin ||
            dy > pathHiY + bendY + margin)
            continue;
        if (oriented && std::fabs(dy * ux - dx * uy) > bendAcross + margin)
            continue;
        // The steps of paintPlanned, operation for operation.
        const float step = 0.75f * rho / maxLength;
        const float near = rho + 1.0f;
        for (float t = -backward; t <= forward;) {
            const float cx = (bx + t * vx) + k1 * t * (1.0f - t * t) * bend;
            const float cy = (by + t * vy) + k2 * t * (1.0f - t * t) * bend;
            if (!(std::fabs(px - cx) > near) && !(std::fabs(py - cy) > near))
                return true;
            const float next = t + step;
            if (next == t)
                break;
            t = next;
        }
    }
    return false;
}

bool passingOverHeld(const PaintCheck& check, const std::vector<PassedOver>& passed, double canvasLo,
                     double canvasHi)
{
    if (!(static_cast<double>(check.canvasLo) >= canvasLo) || !(static_cast<double>(check.canvasHi) <= canvasHi))
        return false;
    if (check.falls.empty() || passed.empty())
        return true;
    std::unordered_map<std::size_t, double> fell;
    for (const CoverageFall& f : check.falls)
        fell[f.pixel] += static_cast<double>(f.amount);
    for (const PassedOver& p : passed) {
        const auto it = fell.find(p.pixel);
        // A little slack for the rounding of the sum.
        if (it != fell.end() && !(it->second * (1.0 + 1e-6) + 1e-6 < p.room))
            return false;
    }
    return true;
}

long long PaintStroke(c_localRandom& rng, float forward, float backward, int width, int height, const float* X,
                      const float* Y, int n, float maxLength, float vx, float vy, float hair, const float* paint,
                      float spread, float* coverage, float* canvas, const int* flag)
{
    // One plan per thread, reused: a stroke allocates nothing once the
    // largest brush so far has been seen.
    thread_local StrokePlan plan;
    planStroke(rng, forward, backward, X, Y, n, maxLength, vx, vy, hair, paint, spread, flag, plan);
    return paintPlannedStroke(plan, width, height, coverage, canvas);
}

} // namespace Selvo

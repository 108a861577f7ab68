#include "Filter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "Deformation.h"
#include "Direction.h"
#include "FilterLog.h"
#include "Gradients.h"
#include "LocalRandom.h"
#include "MedianFilter.h"
#include "ParallelRows.h"
#include "PixelFormat.h"
#include "Relief.h"
#include "StrokeQueue.h"
#include "Strokes.h"

namespace Selvo {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMinSide = 10;
constexpr int kCandidates = 80;
constexpr long long kMaxRejections = 250000;
constexpr float kStopScore = 35.0f;
constexpr float kGradientSigma = 0.85f;
// The range the canvas is taken to stay within when the stroke run passes
// over candidates: the source's 0..255 and a wide margin (paint is mixed
// from source colours, jittered a little).
constexpr double kCanvasLo = -64.0;
constexpr double kCanvasHi = 319.0;
// From this hair radius on, the gap fill keeps its own coverage and lets the
// workers paint (see step 6): measured, thinner hair is faster painted here.
constexpr float kGapFillAheadHair = 1.25f;

inline std::size_t pixelCount(int w, int h)
{
    return static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

inline int minRowsFor(int width)
{
    return std::max(1, 16384 / std::max(1, width));
}

inline float clampf(float v, float lo, float hi)
{
    // NaN goes to lo, so that no later conversion sees it.
    return v >= lo ? (v <= hi ? v : hi) : lo;
}

// (int) of a float, saturated to the int range (NaN gives 0), so that no
// setting can make the conversion undefined.
inline int truncToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(v);
}
inline int truncToInt(float v)
{
    return truncToInt(static_cast<double>(v));
}

// The working values as the pipeline consumes them. Settings that would make
// it divide by zero, loop without end, overflow or allocate without bound
// (out of their slider ranges) are brought into their ranges here; values
// inside the ranges pass unchanged.
struct Working {
    int region;
    float gradientLevel;
    float factor;
    float tolerance;
    float finishing;
    float relief;
    float vivid;
    int seed;
    float thicknessStroke;
    float lengthStroke;
    float minLengthStroke;
    float thicknessHair;
    float densityHair;
    float spread;
    float hue, saturation, luminance;
    int deformationAmount;
    int deformationDetail;
    std::uint32_t deformationRandom;

    explicit Working(const Velmora_paramsCalc& c)
    {
        region = truncToInt(clampf(c.region, 0.0f, 15.0f));
        gradientLevel = c.gradientLevel;
        factor = clampf(c.factor, 1.0f, 10.0f);
        tolerance = c.toleranceStroke;
        // Above its range every pixel would get a gap-fill stroke of its own.
        finishing = c.finishing < 50.0f ? c.finishing : 50.0f;
        relief = c.relief;
        vivid = c.vividStroke;
        // Widened: in single precision 26.999998 + 10 would round up to 37.
        seed = truncToInt(static_cast<double>(c.seed) + 10.0);
        thicknessStroke = clampf(c.thicknessStroke, 1.0f, 100.0f);
        lengthStroke = clampf(c.lengthStroke, 1.0f, 500.0f);
        minLengthStroke = clampf(c.minLengthStroke, 1.0f, 100.0f);
        thicknessHair = clampf(c.thicknessHair, 0.5f, 5.0f);
        densityHair = clampf(c.densityHair, 0.1f, 10.0f);
        spread = clampf(c.spreadStroke, 0.25f, 25.0f);
        hue = static_cast<float>(c.strokeHue);
        saturation = static_cast<float>(c.strokeSaturation);
        luminance = 0.2f * static_cast<float>(c.strokeLuminance);
        deformationAmount = c.deformationAmount;
        deformationDetail = std::min(25, std::max(2, c.deformationDetail));
        deformationRandom = static_cast<std::uint32_t>(c.deformationRandom);
    }
};

// Planes a frame has finished with wait here for the next frame. The frames
// of a video come one after another at one size, and a plane freshly mapped
// for each would have every page faulted in and cleared by the kernel again,
// and the old one's pages handed back one by one on the calling thread (a
// 4K frame's planes hold some 500 MB). At most kKeptBytes wait; the planes
// waiting longest go first, so sizes no longer painted drop out.
class PlaneCache {
public:
    static constexpr std::size_t kKeptBytes = std::size_t(512) << 20;

    static PlaneCache& instance()
    {
        static PlaneCache cache;
        return cache;
    }

    // Frees every kept plane.
    void clear() noexcept
    {
        std::deque<Kept> gone;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            gone.swap(m_kept);
            m_bytes = 0;
        }
    }

    // A kept plane of exactly n floats, or null.
    std::unique_ptr<float[]> take(std::size_t n)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
            if (it->floats == n) {
                std::unique_ptr<float[]> data = std::move(it->data);
                m_bytes -= bytesOf(n);
                m_kept.erase(std::next(it).base());
                return data;
            }
        }
        return nullptr;
    }

    // Called from destructors: never throws; a plane that cannot be kept is
    // freed.
    void give(std::unique_ptr<float[]> data, std::size_t n) noexcept
    {
        if (!data || bytesOf(n) > kKeptBytes)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        try {
            m_kept.push_back({std::move(data), n});
        } catch (...) {
            return;
        }
        m_bytes += bytesOf(n);
        while (m_bytes > kKeptBytes) {
            m_bytes -= bytesOf(m_kept.front().floats);
            m_kept.pop_front();
        }
    }

private:
    struct Kept {
        std::unique_ptr<float[]> data;
        std::size_t floats;
    };
    static std::size_t bytesOf(std::size_t n) { return n * sizeof(float); }

    std::mutex m_mutex;
    std::deque<Kept> m_kept;
    std::size_t m_bytes = 0;
};

// A float plane that is not zero-filled when allocated. Every plane of the
// pipeline is written in full by a per-pixel stage before anything reads it,
// and that stage, split over the worker threads, is the first to touch a
// new plane's memory: a zero-filled vector would have the calling thread
// fault in and clear every page first, alone. A plane of a size painted
// before comes from the cache, its pages already in place.
class Plane {
public:
    explicit Plane(std::size_t n) : m_data(PlaneCache::instance().take(n)), m_size(n)
    {
        if (m_data)
            return;
        m_data.reset(new (std::nothrow) float[n]);
        if (m_data)
            return;
        // The planes kept for frames of other sizes may be what is in the
        // way when memory is short: they go before the frame is given up.
        PlaneCache::instance().clear();
        m_data.reset(new float[n]);
    }
    ~Plane() { PlaneCache::instance().give(std::move(m_data), m_size); }
    Plane(const Plane&) = delete;
    Plane& operator=(const Plane&) = delete;

    float* data() { return m_data.get(); }
    const float* data() const { return m_data.get(); }
    float& operator[](std::size_t i) { return m_data[i]; }
    const float& operator[](std::size_t i) const { return m_data[i]; }

private:
    std::unique_ptr<float[]> m_data;
    std::size_t m_size;
};

// The canvas before any stroke: the source's colours and no coverage. With
// `luma`, the source's luma goes there in the same pass.
void startCanvas(Plane& canvas, Plane& coverage, const Plane& source, int w, int h, int rows, Plane* luma = nullptr)
{
    Detail::parallelRows(0, h, [&](int r0, int r1) {
        for (std::size_t p = pixelCount(w, r0); p < pixelCount(w, r1); ++p) {
            const float* s = &source[4 * p];
            canvas[4 * p] = s[0];
            canvas[4 * p + 1] = s[1];
            canvas[4 * p + 2] = s[2];
            canvas[4 * p + 3] = 0.0f;
            coverage[p] = 0.0f;
            if (luma)
                (*luma)[p] = (0.299f * s[0] + 0.587f * s[1]) + 0.114f * s[2];
        }
    }, rows);
}

std::atomic<bool>& repeatEveryStrokeRun()
{
    static std::atomic<bool> on{false};
    return on;
}

// Reused bristle buffers: they only ever grow, so a stroke allocates nothing
// once the largest brush so far has been seen.
struct Bristles {
    std::vector<float> x, y, sampled, paint;
    std::vector<int> flag;
    void reserve(int n)
    {
        const std::size_t need = static_cast<std::size_t>(std::max(n, 1));
        if (flag.size() >= need)
            return;
        x.resize(need);
        y.resize(need);
        sampled.resize(3 * need);
        paint.resize(3 * need);
        flag.resize(need);
    }
};

class StageTimer {
public:
    explicit StageTimer(FilterStats* stats) : m_stats(stats), m_start(Clock::now()) {}
    void lap(FilterStats::Stage stage)
    {
        const auto now = Clock::now();
        if (m_stats)
            m_stats->ms[stage] += std::chrono::duration<double, std::milli>(now - m_start).count();
        m_start = now;
    }

private:
    FilterStats* m_stats;
    Clock::time_point m_start;
};

} // namespace

const char* FilterStats::stageName(int stage)
{
    static const char* const names[StageCount] = {"median",  "deformation", "gradients", "direction",
                                                  "strokes", "gap fill",    "relief"};
    return stage >= 0 && stage < StageCount ? names[stage] : "";
}

bool Filter(const Detail::SizeT<int>& size, const unsigned char* src, int /*srcStride*/, unsigned char* dst,
            int /*dstStride*/, int /*reserved*/, const Velmora_paramsCalc& calc)
{
    return FilterMeasured(size, src, dst, calc, nullptr);
}

static bool filterFrame(const Detail::SizeT<int>& size, const unsigned char* src, unsigned char* dst,
                        const Velmora_paramsCalc& calc, FilterStats* stats);

bool FilterMeasured(const Detail::SizeT<int>& size, const unsigned char* src, unsigned char* dst,
                    const Velmora_paramsCalc& calc, FilterStats* stats)
{
    try {
        return filterFrame(size, src, dst, calc, stats);
    } catch (...) {
        // A frame that did not fit leaves no planes waiting: they would only
        // take the room that the next, smaller frame needs.
        PlaneCache::instance().clear();
        throw;
    }
}

static bool filterFrame(const Detail::SizeT<int>& size, const unsigned char* src, unsigned char* dst,
                        const Velmora_paramsCalc& calc, FilterStats* stats)
{
    const int w = size.width;
    const int h = size.height;
    Detail::engineLog("FilterCore(): dstRect = [(%d, %d),(%d x %d)]\n", 0, 0, w, h);

    if (w > 0 && h > 0 && (!src || !dst))
        return false;
    if (w < kMinSide || h < kMinSide) {
        if (w > 0 && h > 0 && src != dst)
            std::memmove(dst, src, 4 * pixelCount(w, h));
        return true;
    }
    if (static_cast<long long>(w) * static_cast<long long>(h) >= kMaxFilterPixels) {
        Detail::engineLog("FilterCore(): frame of %d x %d pixels refused\n", w, h);
        return false;
    }

    const Working wv(calc);
    const std::size_t n = pixelCount(w, h);
    const DataStorage::PixelFormat format = DataStorage::PixelFormat::argb8();
    const int offA = format.offset[format.indexOf[DataStorage::kChannelAlpha]];
    const std::size_t pixelBytes = static_cast<std::size_t>(format.pixelBytes);
    const int rows = minRowsFor(w);
    StageTimer timer(stats);

    // 1. Scale of the frame and the scaled working values.
    const float scale = static_cast<float>(std::pow(static_cast<double>(w + h) * 0.0002, 0.7));
    const float thickness = wv.thicknessStroke * scale;
    const float length = wv.lengthStroke * scale;
    const float minLength = wv.minLengthStroke * scale;
    const float hair = wv.thicknessHair * scale;
    const float relief = wv.relief * scale;

    // 2. Median smoothing into the source plane.
    Detail::engineLog("FO.1\n");
    // R, G, B from the median; A the deformed alpha (step 3), or cleared by
    // the median without deformation, where nothing reads it.
    Plane source(4 * n);
    const bool deformed = wv.deformationAmount != 0;
    if (deformed)
        MedianRectangleFilter(w, h, wv.region, wv.region, format, src, source.data());
    else
        MedianRectangleFilter(w, h, wv.region, wv.region, format, src, source.data(), 0.0f);
    Detail::engineLog("FO.2\n");
    timer.lap(FilterStats::Median);

    // 3. Alpha and deformation. The opacity the painting is composited by
    // is read back in the last step: the deformed alpha in source float 3,
    // or the frame's own alpha bytes. The canvas, written in full in step
    // 4, holds the deformation's copy of the source until then.
    Plane canvas(4 * n);
    if (deformed) {
        const long long diagSq = static_cast<long long>(w) * w + static_cast<long long>(h) * h;
        const float amplitude = (6.0f / static_cast<float>(wv.deformationDetail)) *
                                (static_cast<float>(wv.deformationAmount) *
                                 (std::sqrt(static_cast<float>(diagSq)) * 0.001f));
        Detail::parallelRows(0, h, [&](int r0, int r1) {
            for (std::size_t p = pixelCount(w, r0); p < pixelCount(w, r1); ++p)
                source[4 * p + 3] = static_cast<float>(src[p * pixelBytes + static_cast<std::size_t>(offA)]);
        }, rows);
        c_localRandom rng(wv.deformationRandom);
        Deformation(size, Detail::RectT<int>{0, 0, w, h}, wv.deformationDetail, amplitude, rng, source.data(),
                    canvas.data());
        Detail::parallelRows(0, h, [&](int r0, int r1) {
            for (std::size_t p = pixelCount(w, r0); p < pixelCount(w, r1); ++p) {
                const float a = source[4 * p + 3];
                const float rounded = a < 0.0f ? a - 0.5f : a + 0.5f;
                dst[p * pixelBytes + static_cast<std::size_t>(offA)] =
                    static_cast<unsigned char>(truncToInt(clampf(rounded, 0.0f, 255.0f)));
            }
        }, rows);
    }
    timer.lap(FilterStats::Deform);

    // 4. Canvas, coverage, gradients, size factor and direction field.
    Plane coverage(n);
    Plane sizeFactor(n);
    Plane dirX(n), dirY(n);
    {
        Plane& luma = dirY;  // reused: dirY is written last
        startCanvas(canvas, coverage, source, w, h, rows, &luma);
        Plane gx(n), gy(n);
        {
            // dirX is free until the direction field writes it.
            Plane columnSmoothed(n);
            MakeGradsVector(kGradientSigma, w, h, luma.data(), gx.data(), gy.data(), sizeFactor.data(), dirX.data(),
                            columnSmoothed.data(), &wv.factor);
        }
        timer.lap(FilterStats::Gradients);

        Plane& angle = dirX;  // turned into dirX in place
        MakeDirection(Detail::RectT<int>{0, 0, w, h}, wv.gradientLevel, angle.data(), gx.data(), gy.data());
        Detail::parallelRows(0, h, [&](int r0, int r1) {
            for (std::size_t p = pixelCount(w, r0); p < pixelCount(w, r1); ++p) {
                const float theta = angle[p];
                dirX[p] = std::sin(theta);
                dirY[p] = -std::cos(theta);
            }
        }, rows);
    }
    Detail::engineLog("FO.4\n");
    timer.lap(FilterStats::Direction);

    // 5. The stroke run.
    Bristles br;
    const float* S = source.data();
    float* cov = coverage.data();
    float* can = canvas.data();
    c_localRandom rng(static_cast<std::uint32_t>(wv.seed));
    long long painted = 0, accepted = 0, rejected = 0, gapStrokes = 0, strokeRunRepeats = 0;
    std::vector<PassedOver> passedOver;
    // Every choice stays on this thread in the serial order; painting goes to
    // the workers when there are any. Canvas and coverage are read only
    // after settle() at that pixel, with one exception: a candidate whose
    // pixel a stroke is still painting is passed over without waiting when
    // it provably cannot win (see chooseStart).
    const int helpers = std::min(Detail::parallelThreads() - 1, Detail::TaskPool::instance().workerCount());
    std::unique_ptr<StrokeQueue> queue;
    auto settle = [&](int x, int y) {
        if (queue)
            queue->settle(x, y);
    };
    // Paints a stroke, or hands it to the workers and returns its plan (read
    // only: its slot is not reused before the next stroke).
    auto paintStroke = [&](float forward, float backward, int count, float maxLen, float vx,
                           float vy) -> const StrokePlan* {
        if (!queue) {
            painted += PaintStroke(rng, forward, backward, w, h, br.x.data(), br.y.data(), count, maxLen, vx, vy,
                                   hair, br.paint.data(), wv.spread, cov, can, br.flag.data());
            return nullptr;
        }
        StrokePlan& plan = queue->next();
        planStroke(rng, forward, backward, br.x.data(), br.y.data(), count, maxLen, vx, vy, hair, br.paint.data(),
                   wv.spread, br.flag.data(), plan);
        queue->submit();
        return &plan;
    };
    // A candidate's score: its coverage, plus up to 1.275 the closer the
    // canvas is to the source there.
    auto scoreAt = [&](std::size_t p) {
        const float* s = S + 4 * p;
        const float* v = can + 4 * p;
        return cov[p] + 0.005f * (255.0f - 0.114f * std::fabs(s[2] - v[2]) - 0.587f * std::fabs(s[1] - v[1]) -
                                  0.299f * std::fabs(s[0] - v[0]));
    };
    // The lowest score a candidate at p can end with once the strokes still
    // painting it are done, from its coverage now, should its coverage not
    // fall and the canvas stay within kCanvasLo..kCanvasHi (which bounds its
    // distance to the source there). Both are checked once the run is done.
    auto lowestScore = [&](std::size_t p, float coverageNow) {
        double far = 0.0;
        const double weights[3] = {0.299, 0.587, 0.114};
        for (int ch = 0; ch < 3; ++ch) {
            const double v = S[4 * p + static_cast<std::size_t>(ch)];
            far += weights[ch] * std::max(0.0, std::max(v - kCanvasLo, kCanvasHi - v));
        }
        return static_cast<double>(coverageNow) + 0.005 * (255.0 - far) - 1e-3;
    };
    struct Candidate {
        int x, y;
        float score;
        bool scored;
        double lowest;
    };
    Candidate cands[kCandidates];
    // Draws the candidates and picks where the next stroke starts: the first
    // unpainted candidate, else the lowest score, the first of equals.
    // Returns whether its score is above kStopScore. With `passOver`, a
    // candidate whose pixel a stroke is still painting is not waited for
    // when even its lowest possible score is above a score already known.
    auto chooseStart = [&](bool passOver, int& bx, int& by) {
        int drawn = 0;
        for (int k = 0; k < kCandidates; ++k) {
            const int x = rng() % w;
            const int y = rng() % h;
            const std::size_t p = pixelCount(w, y) + static_cast<std::size_t>(x);
            Candidate& cand = cands[drawn++];
            cand = {x, y, 0.0f, true, 0.0};
            // A pixel found settled stays so (only this thread queues
            // strokes): it is not looked up a second time.
            const bool looked = passOver && queue;
            const bool settledNow = looked && queue->settled(x, y);
            if (looked && !settledNow) {
                const float now = loadCoverage(cov + p);
                if (now != 0.0f) {  // stays above 0: not taken at once
                    cand.scored = false;
                    cand.lowest = lowestScore(p, now);
                    continue;
                }
            }
            if (!settledNow)
                settle(x, y);
            if (cov[p] == 0.0f) {
                bx = x;
                by = y;
                return false;
            }
            cand.score = scoreAt(p);
        }
        float known = 3.0e38f;
        for (int k = 0; k < drawn; ++k)
            if (cands[k].scored && cands[k].score < known)
                known = cands[k].score;
        for (int k = 0; k < drawn; ++k) {
            Candidate& cand = cands[k];
            if (cand.scored)
                continue;
            const double knownD = static_cast<double>(known);
            const double room = cand.lowest - (knownD + 1e-4 * (1.0 + std::fabs(knownD)));
            if (known < 1.0e30f && room > 0.0) {
                passedOver.push_back({pixelCount(w, cand.y) + static_cast<std::size_t>(cand.x), room});
                continue;
            }
            settle(cand.x, cand.y);
            cand.score = scoreAt(pixelCount(w, cand.y) + static_cast<std::size_t>(cand.x));
            cand.scored = true;
            if (cand.score < known)
                known = cand.score;
        }
        float best = 3.0e38f;
        bx = cands[0].x;
        by = cands[0].y;
        for (int k = 0; k < drawn; ++k)
            if (cands[k].scored && cands[k].score < best) {
                best = cands[k].score;
                bx = cands[k].x;
                by = cands[k].y;
            }
        return best > kStopScore;
    };
    auto strokeRun = [&](bool passOver) {
        float tol = wv.tolerance;
        bool overStop = false;  // some chosen start scored above kStopScore
        for (;;) {
            int bx = 0, by = 0;
            overStop = chooseStart(passOver, bx, by) || overStop;

            const std::size_t p = pixelCount(w, by) + static_cast<std::size_t>(bx);
            const float jitter = uniformFromDraw(rng()) * 0.25f + 1.0f;
            const float sf = sizeFactor[p];
            const float brush = jitter * (thickness * sf);
            const int count = std::max(0, truncToInt(wv.densityHair * brush / hair + 1.0f));
            const float sign = drawStrokeSign(rng);
            br.reserve(count);
            GetBrush(rng, w, h, count, brush, static_cast<float>(bx), static_cast<float>(by), dirX[p], dirY[p],
                     S + 4 * p, wv.tolerance, wv.saturation, wv.luminance, wv.hue, S, br.x.data(), br.y.data(),
                     br.sampled.data(), br.paint.data(), br.flag.data());
            const float maxLength = sf * length;
            const float vx = sign * maxLength * dirX[p];
            const float vy = sign * maxLength * dirY[p];
            float forward = 0.0f, backward = 0.0f;
            const float extent = GetLenStroke(forward, backward, w, h, count, tol, maxLength, vx, vy, br.x.data(),
                                              br.y.data(), br.sampled.data(), S, br.flag.data());
            if (extent * maxLength > minLength) {
                paintStroke(forward, backward, count, maxLength, vx, vy);
                ++accepted;
                if (overStop)
                    break;
            } else {
                if (rejected == kMaxRejections)
                    break;
                ++rejected;
                tol += 2e-5f * wv.tolerance;
            }
        }
    };
    if (helpers > 0)
        queue = std::make_unique<StrokeQueue>(w, h, cov, can, helpers);
    strokeRun(true);
    if (queue && !passedOver.empty()) {
        // Should a frame ever break what passing over rested on (a passed
        // candidate's coverage falling by as much as its room, which only
        // extreme coverage allows, or the canvas leaving its range), its run
        // is painted again from the start, waiting at every candidate.
        queue->finish();
        if (!passingOverHeld(queue->check(), passedOver, kCanvasLo, kCanvasHi) || repeatEveryStrokeRun().load()) {
            startCanvas(canvas, coverage, source, w, h, rows);
            rng = c_localRandom(static_cast<std::uint32_t>(wv.seed));
            painted = accepted = rejected = 0;
            ++strokeRunRepeats;
            queue = std::make_unique<StrokeQueue>(w, h, cov, can, helpers);
            strokeRun(false);
        }
    }
    long long byWorkers = 0, byCaller = 0, callerSleeps = 0, queuePainted = 0;
    auto finishQueue = [&] {
        queuePainted = queue->finish();  // all the queue's strokes so far
        byWorkers = queue->counts().byWorkers;
        byCaller = queue->counts().byCaller;
        callerSleeps = queue->counts().callerSleeps;
    };
    Detail::engineLog("FO.5\n");
    timer.lap(FilterStats::Strokes);

    // 6. Gap fill: every pixel still thinly covered gets a stroke of its own.
    // It reads the coverage next to the stroke it has just made at almost
    // every step. With workers and hair thick enough, its strokes go to the
    // workers too, and this thread scans a coverage of its own, raised by
    // every stroke as it hands it over (paintPlannedCoverage gives the very
    // values painting leaves), so it never waits for the painting. With thin
    // hair a step's few pixels make the coverage alone cost nearly what
    // painting does, and this thread paints the gap fill itself.
    std::vector<float> ahead;
    if (queue) {
        finishQueue();
        if (hair >= kGapFillAheadHair)
            ahead.assign(cov, cov + n);
        else
            queue.reset();
    }
    const float* scanned = queue ? ahead.data() : cov;
    {
        const int count = std::max(0, truncToInt(wv.densityHair * thickness / hair + 1.0f));
        br.reserve(count);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::size_t p = pixelCount(w, y) + static_cast<std::size_t>(x);
                if (scanned[p] > wv.finishing)
                    continue;
                const float sign = drawStrokeSign(rng);
                GetBrush(rng, w, h, count, thickness, static_cast<float>(x), static_cast<float>(y), dirX[p], dirY[p],
                         S + 4 * p, wv.tolerance, wv.saturation, wv.luminance, wv.hue, S, br.x.data(), br.y.data(),
                         br.sampled.data(), br.paint.data(), br.flag.data());
                const float vx = sign * length * dirX[p];
                const float vy = sign * length * dirY[p];
                float forward = 0.0f, backward = 0.0f;
                GetLenStroke(forward, backward, w, h, count, wv.tolerance, length, vx, vy, br.x.data(), br.y.data(),
                             br.sampled.data(), S, br.flag.data());
                if (const StrokePlan* plan = paintStroke(forward, backward, count, length, vx, vy))
                    paintPlannedCoverage(*plan, w, h, ahead.data());
                ++gapStrokes;
            }
        }
    }
    if (queue) {
        finishQueue();
        queue.reset();
    }
    painted += queuePainted;
    Detail::engineLog("FO.8\n");
    timer.lap(FilterStats::GapFill);

    // 7-9. Relief lighting from the accumulated paint, vivid (thinly painted
    // areas pulled toward white) and the composite over the background by
    // the opacity: one pass, each pixel's colour kept in registers from the
    // canvas to the frame.
    // Without deformation the frame's alpha bytes go to dst here, in the
    // same pass.
    const ReliefSettings finish{relief, wv.vivid, deformed, deformed ? nullptr : src};
    Detail::parallelRows(0, h, [&](int r0, int r1) {
        ReliefComposite(w, h, r0, r1, can, cov, S, finish, format, dst);
    }, rows);
    Detail::engineLog("FO.10\n");
    Detail::engineLog("FO.11\n");
    Detail::engineLog("FO.12\n");
    timer.lap(FilterStats::Relief);

    if (stats) {
        stats->acceptedStrokes += accepted;
        stats->rejectedStrokes += rejected;
        stats->gapFillStrokes += gapStrokes;
        stats->pixelsPainted += painted;
        stats->strokesByWorkers += byWorkers;
        stats->strokesByCaller += byCaller;
        stats->callerSleeps += callerSleeps;
        stats->candidatesPassedOver += static_cast<long long>(passedOver.size());
        stats->strokeRunRepeats += strokeRunRepeats;
    }
    Detail::engineLog("FilterCore(): exit\n");
    return true;
}

namespace Detail {
void setRepeatEveryStrokeRunForTesting(bool on)
{
    repeatEveryStrokeRun().store(on);
}
} // namespace Detail

} // namespace Selvo

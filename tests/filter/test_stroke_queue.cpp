// Strokes painted away from the thread that chooses them: the region a
// planned stroke may touch, and the queue that paints strokes on the worker
// pool with the result of painting them one after another.

#include "LocalRandom.h"
#include "ParallelRows.h"
#include "StrokePlans.h"
#include "StrokeQueue.h"
#include "Strokes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Selvo;
using namespace StrokeTest;

namespace {

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct ThreadCount {
    explicit ThreadCount(int n) { Detail::setParallelThreads(n); }
    ~ThreadCount() { Detail::setParallelThreads(0); }
};

} // namespace

// Every pixel whose canvas or coverage a stroke reads or writes lies in its
// region and is one strokeMayTouch admits, and two strokes that touch a
// common pixel have overlapping regions: strokes across the frame, over its
// edges and corners, thin and thick hair, short and long paths, strongly
// bent. strokeMayTouch also turns away part of every case's regions.
TEST(StrokeRegion, HoldsEveryPixelTheStrokeTouches)
{
    struct Case {
        const char* name;
        int w, h;
        float size, maxLength, hair;
    };
    const Case cases[] = {
        {"small brush, short path", 97, 61, 6.0f, 8.0f, 0.7f},
        {"frame-sized brush", 97, 61, 90.0f, 40.0f, 2.0f},
        {"long path, thick hair", 120, 80, 20.0f, 150.0f, 5.0f},
        {"path shorter than a step", 64, 64, 10.0f, 0.6f, 3.5f},
        {"one-row frame region", 200, 12, 15.0f, 60.0f, 1.2f},
    };
    c_localRandom rng(2024);
    for (const Case& k : cases) {
        long long strokes = 0, touchedTotal = 0, sharing = 0, turnedAway = 0;
        std::vector<std::vector<unsigned char>> earlierTouched;
        std::vector<StrokeRegion> earlierRegions;
        for (int i = 0; i < 150; ++i) {
            Planes planes(k.w, k.h, rng);
            // Centres inside the frame and up to a brush beyond its edges.
            const float cx = uniform(rng, -k.size, static_cast<float>(k.w) + k.size);
            const float cy = uniform(rng, -k.size, static_cast<float>(k.h) + k.size);
            const StrokePlan plan = randomPlan(rng, cx, cy, k.size, k.maxLength, k.hair);
            std::vector<unsigned char> touched(static_cast<std::size_t>(k.w) * k.h, 0);
            paintPlannedStrokeMarking(plan, k.w, k.h, planes.coverage.data(), planes.canvas.data(), touched.data());
            const StrokeRegion r = strokeRegion(plan, k.w, k.h);
            for (int y = 0; y < k.h; ++y)
                for (int x = 0; x < k.w; ++x) {
                    const bool near = strokeMayTouch(plan, x, y);
                    if (touched[static_cast<std::size_t>(y) * k.w + x]) {
                        ++touchedTotal;
                        ASSERT_TRUE(r.holds(x, y)) << k.name << " stroke " << i << ": pixel (" << x << ", " << y
                                                   << ") outside [" << r.x0 << ".." << r.x1 << "] x [" << r.y0
                                                   << ".." << r.y1 << "]";
                        ASSERT_TRUE(near) << k.name << " stroke " << i << ": pixel (" << x << ", " << y
                                          << ") touched but turned away";
                    } else if (r.holds(x, y) && !near) {
                        ++turnedAway;
                    }
                }
            for (std::size_t e = 0; e < earlierTouched.size(); ++e) {
                bool common = false;
                for (std::size_t p = 0; p < touched.size() && !common; ++p)
                    common = touched[p] && earlierTouched[e][p];
                if (common) {
                    ++sharing;
                    EXPECT_TRUE(r.overlaps(earlierRegions[e]) && earlierRegions[e].overlaps(r))
                        << k.name << " strokes " << i << " and " << e;
                }
            }
            // The last few strokes of the case, to compare with the next.
            earlierTouched.push_back(std::move(touched));
            earlierRegions.push_back(r);
            if (earlierTouched.size() > 12) {
                earlierTouched.erase(earlierTouched.begin());
                earlierRegions.erase(earlierRegions.begin());
            }
            ++strokes;
        }
        // The cases really paint, and strokes do share pixels.
        EXPECT_GT(touchedTotal, strokes) << k.name;
        EXPECT_GT(sharing, 0) << k.name;
        EXPECT_GT(turnedAway, 0) << k.name;
    }
}

// Marking changes nothing of what painting does.
TEST(StrokeRegion, MarkingPaintsTheSameAsPainting)
{
    c_localRandom rng(77);
    Planes a(80, 60, rng);
    Planes b = a;
    std::vector<unsigned char> touched(80 * 60, 0);
    for (int i = 0; i < 40; ++i) {
        const StrokePlan plan = randomPlan(rng, uniform(rng, 0, 80), uniform(rng, 0, 60), 12.0f, 30.0f, 1.5f);
        EXPECT_EQ(paintPlannedStroke(plan, 80, 60, a.coverage.data(), a.canvas.data()),
                  paintPlannedStrokeMarking(plan, 80, 60, b.coverage.data(), b.canvas.data(), touched.data()));
    }
    EXPECT_TRUE(sameBits(a.canvas, b.canvas));
    EXPECT_TRUE(sameBits(a.coverage, b.coverage));
}

// The coverage alone, painted without the canvas, is bit for bit the
// coverage full painting leaves: thin and thick hair (rows of one pixel to
// rows of many), strokes over the frame's edges, coverage from nothing
// through the faint values a visit may leave alone up to heavy paint where
// the pickup and the old colour's weight reach their caps.
TEST(StrokeRegion, CoverageAlonePaintsTheCoverageOfFullPainting)
{
    struct Case {
        float hair, coverageTop;
    };
    for (const Case k : {Case{0.4f, 0.03f}, Case{1.5f, 6.0f}, Case{4.0f, 120.0f}, Case{9.0f, 0.5f}}) {
        c_localRandom rng(31);
        Planes full(90, 70, rng);
        for (float& c : full.coverage)
            c = rng() % 4 == 0 ? 0.0f : uniform(rng, 0.0f, k.coverageTop);
        std::vector<float> alone = full.coverage;
        for (int i = 0; i < 30; ++i) {
            const StrokePlan plan =
                randomPlan(rng, uniform(rng, -10, 100), uniform(rng, -10, 80), 16.0f, 35.0f, k.hair);
            paintPlannedStroke(plan, 90, 70, full.coverage.data(), full.canvas.data());
            paintPlannedCoverage(plan, 90, 70, alone.data());
            ASSERT_TRUE(sameBits(alone, full.coverage)) << "hair " << k.hair << ", stroke " << i;
        }
    }
}

// The check painting keeps for readers racing ahead of it: every pixel
// whose coverage fell, by exactly how much, and the range of canvas values
// written. Heavy coverage makes visits take up more than they lay down.
TEST(StrokeRegion, PaintCheckListsEveryFallAndTheCanvasRange)
{
    c_localRandom rng(41);
    Planes planes(70, 50, rng);
    for (std::size_t p = 0; p < planes.coverage.size(); ++p)
        planes.coverage[p] = p % 3 == 0 ? 200000.0f : 2.0f;
    const Planes before = planes;
    PaintCheck check;
    for (int i = 0; i < 12; ++i) {
        const Planes last = planes;
        PaintCheck one;
        const StrokePlan plan = randomPlan(rng, uniform(rng, 0, 70), uniform(rng, 0, 50), 14.0f, 25.0f, 2.0f);
        paintPlannedStroke(plan, 70, 50, planes.coverage.data(), planes.canvas.data(), &one);
        // Falls of one stroke, summed per pixel, are what the pixel lost
        // unless a later visit of the same stroke raised it again.
        std::vector<double> lost(planes.coverage.size(), 0.0);
        for (const CoverageFall& f : one.falls) {
            ASSERT_LT(f.pixel, lost.size());
            ASSERT_GT(f.amount, 0.0f);
            lost[f.pixel] += f.amount;
        }
        for (std::size_t p = 0; p < lost.size(); ++p) {
            const double fell = planes.coverage[p] < last.coverage[p] ? last.coverage[p] - planes.coverage[p] : 0.0;
            EXPECT_GE(lost[p], fell * (1 - 1e-6)) << p;
        }
        check.add(one);
    }
    ASSERT_FALSE(check.falls.empty()) << "heavy coverage falls";
    float lo = 3e38f, hi = -3e38f;
    for (std::size_t i = 0; i < planes.canvas.size(); ++i)
        if (planes.canvas[i] != before.canvas[i]) {
            lo = std::min(lo, planes.canvas[i]);
            hi = std::max(hi, planes.canvas[i]);
        }
    EXPECT_LE(check.canvasLo, lo);
    EXPECT_GE(check.canvasHi, hi);
    EXPECT_GE(check.canvasLo, 0.0f);
    EXPECT_LE(check.canvasHi, 255.0f);
}

// A pass-over holds unless its pixel's falls add up to its room, or the
// canvas left its range (or is not a number).
TEST(StrokeRegion, PassingOverHoldsUnlessItsPixelFellByItsRoom)
{
    PaintCheck check;
    check.add(0.0f, 255.0f);
    check.falls = {{7, 0.25f}, {9, 5.0f}, {7, 0.5f}};
    struct Case {
        std::vector<PassedOver> passed;
        float lo, hi;
        bool held;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& k : {Case{{{8, 0.1}}, 0, 255, true}, Case{{{7, 0.8}}, 0, 255, true},
                          Case{{{7, 0.75}}, 0, 255, false}, Case{{{7, 0.7}, {9, 6.0}}, 0, 255, false},
                          Case{{{9, 6.0}}, 0, 255, true}, Case{{}, 0, 255, true}, Case{{{8, 1.0}}, -65, 255, false},
                          Case{{{8, 1.0}}, 0, 320, false}, Case{{{8, 1.0}}, nan, 255, false}}) {
        PaintCheck c = check;
        c.canvasLo = k.lo;
        c.canvasHi = k.hi;
        EXPECT_EQ(passingOverHeld(c, k.passed, -64.0, 319.0), k.held)
            << k.passed.size() << " passed, canvas " << k.lo << ".." << k.hi;
    }
}

// A path that is not a number has no bound: the whole frame is its region,
// and every pixel may be touched.
TEST(StrokeRegion, NonFiniteStrokeClaimsTheWholeFrame)
{
    c_localRandom rng(5);
    StrokePlan plan = randomPlan(rng, 20, 20, 8.0f, 10.0f, 1.0f);
    ASSERT_GT(plan.bristles(), 0);
    plan.vx = std::numeric_limits<float>::quiet_NaN();
    const StrokeRegion r = strokeRegion(plan, 50, 40);
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.y0, 0);
    EXPECT_EQ(r.x1, 49);
    EXPECT_EQ(r.y1, 39);
    for (int y : {0, 20, 39})
        for (int x : {0, 25, 49})
            EXPECT_TRUE(strokeMayTouch(plan, x, y)) << x << ", " << y;
    StrokePlan none;
    EXPECT_TRUE(strokeRegion(none, 50, 40).empty());
}

// Strokes crowded into one corner (most overlap) and spread over the frame
// (most do not), with reads of canvas and coverage between them: the queue
// shows every read the serial value and leaves the serial planes, for any
// number of workers.
TEST(StrokeQueue, PaintsAndReadsWhatTheSerialOrderWould)
{
    const int w = 160, h = 120;
    for (const bool crowded : {true, false}) {
        c_localRandom rng(crowded ? 9 : 10);
        const Planes start(w, h, rng);
        std::vector<StrokePlan> plans;
        std::vector<std::pair<int, int>> reads;
        for (int i = 0; i < 300; ++i) {
            const float cx = crowded ? uniform(rng, 0, 40) : uniform(rng, 0, w);
            const float cy = crowded ? uniform(rng, 0, 30) : uniform(rng, 0, h);
            plans.push_back(randomPlan(rng, cx, cy, 10.0f, 25.0f, 1.5f));
            for (int k = 0; k < 4; ++k)
                reads.emplace_back(rng() % w, rng() % h);
        }
        auto readAt = [&](const Planes& p, int x, int y) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            return std::vector<float>{p.coverage[i], p.canvas[4 * i], p.canvas[4 * i + 1], p.canvas[4 * i + 2]};
        };

        Planes serial = start;
        std::vector<std::vector<float>> serialReads;
        long long serialPainted = 0;
        for (std::size_t i = 0; i < plans.size(); ++i) {
            for (int k = 0; k < 4; ++k)
                serialReads.push_back(readAt(serial, reads[4 * i + k].first, reads[4 * i + k].second));
            serialPainted += paintPlannedStroke(plans[i], w, h, serial.coverage.data(), serial.canvas.data());
        }

        for (const int helpers : {1, 3, 7}) {
            ThreadCount threads(8);
            Planes queued = start;
            std::vector<std::vector<float>> queuedReads;
            long long painted = 0;
            {
                StrokeQueue queue(w, h, queued.coverage.data(), queued.canvas.data(), helpers);
                for (std::size_t i = 0; i < plans.size(); ++i) {
                    for (int k = 0; k < 4; ++k) {
                        queue.settle(reads[4 * i + k].first, reads[4 * i + k].second);
                        queuedReads.push_back(readAt(queued, reads[4 * i + k].first, reads[4 * i + k].second));
                    }
                    queue.next() = plans[i];
                    queue.submit();
                }
                painted = queue.finish();
                const StrokeQueue::Counts counts = queue.counts();
                long long inFrame = 0;
                for (const StrokePlan& plan : plans)
                    inFrame += strokeRegion(plan, w, h).empty() ? 0 : 1;
                EXPECT_EQ(counts.byWorkers + counts.byCaller, inFrame) << "every stroke painted once";
            }
            EXPECT_EQ(painted, serialPainted) << "crowded " << crowded << ", helpers " << helpers;
            EXPECT_EQ(queuedReads, serialReads) << "crowded " << crowded << ", helpers " << helpers;
            EXPECT_TRUE(sameBits(queued.canvas, serial.canvas)) << "crowded " << crowded << ", helpers " << helpers;
            EXPECT_TRUE(sameBits(queued.coverage, serial.coverage))
                << "crowded " << crowded << ", helpers " << helpers;
        }
    }
}

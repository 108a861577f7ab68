#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "ParallelRows.h"
#include "Strokes.h"

namespace Selvo {

// Paints planned strokes on the worker pool while the calling thread goes on
// choosing the next ones, with the result of painting them one after another
// on the calling thread:
//  - every stroke has a region holding every pixel it may touch, and starts
//    only when no earlier stroke that has not finished overlaps that region,
//    so every pixel sees its updates in the serial order;
//  - settle(x, y) returns only when every stroke whose path may come near
//    the pixel (strokeMayTouch) has finished, so a read after it sees the
//    serial value.
// The calling thread paints strokes itself whenever it would otherwise wait,
// so on a machine whose cores are busy with other work it is never left
// waiting for a worker that is not running.
class StrokeQueue {
public:
    // `helpers`: how many pool workers may paint at once; with none (or no
    // workers in the pool) the calling thread paints every stroke when it
    // needs its pixels or at finish().
    StrokeQueue(int width, int height, float* coverage, float* canvas, int helpers);
    ~StrokeQueue();
    StrokeQueue(const StrokeQueue&) = delete;
    StrokeQueue& operator=(const StrokeQueue&) = delete;

    // The plan to fill for the next stroke (waits while too many strokes are
    // in flight); submit() queues it.
    StrokePlan& next();
    void submit();

    // Returns once the canvas and the coverage at (x, y) hold the value the
    // serial order would show.
    void settle(int x, int y)
    {
        if (m_tiles[tileOf(x, y)].load(std::memory_order_acquire) != 0)
            settleSlow(x, y);
    }

    // True when the canvas and the coverage at (x, y) already hold the value
    // the serial order would show; never waits.
    bool settled(int x, int y)
    {
        return m_tiles[tileOf(x, y)].load(std::memory_order_acquire) == 0 || settledSlow(x, y);
    }

    // Waits for every queued stroke; returns the pixel updates made so far.
    // A stroke whose painting failed (no memory for its bookkeeping) fails
    // the whole run: its exception is thrown here, and by next(), once no
    // stroke is painting any more.
    long long finish();

    struct Counts {
        long long byWorkers = 0, byCaller = 0, callerSleeps = 0;
    };
    // Valid after finish().
    Counts counts() const { return m_counts; }
    // What the painting of every stroke so far did (see PaintCheck); valid
    // after finish().
    PaintCheck check() const { return m_check; }

private:
    enum State : int { Queued, Running, Done };
    struct Slot {
        StrokePlan plan;
        StrokeRegion region;
        State state = Done;
        int blockers = 0;                  // earlier unfinished strokes overlapping it
        std::vector<std::int64_t> holdsUp;  // later strokes counting this one among them
    };
    static constexpr int kTileShift = 4;
    static constexpr std::int64_t kInFlight = 48;

    std::size_t tileOf(int x, int y) const
    {
        return static_cast<std::size_t>(y >> kTileShift) * m_tilesWide + static_cast<std::size_t>(x >> kTileShift);
    }
    Slot& slot(std::int64_t seq) { return m_slots[static_cast<std::size_t>(seq % kInFlight)]; }
    void settleSlow(int x, int y);
    bool settledSlow(int x, int y);
    void collectReaching(int x, int y, std::unique_lock<std::mutex>& lock);
    void addToTiles(const StrokeRegion& r, int delta);
    bool runnable(std::int64_t seq);
    std::int64_t claim(std::int64_t last);
    void paint(std::int64_t seq, std::unique_lock<std::mutex>& lock, long long& count);
    void startHelpers();
    void helper();
    long long drain();
    void waitDrained(std::unique_lock<std::mutex>& lock);
    void throwIfFailed(std::unique_lock<std::mutex>& lock);
    template <typename Pred>
    void waitUntil(std::unique_lock<std::mutex>& lock, std::int64_t needed, Pred pred);

    const int m_width, m_height;
    float* const m_coverage;
    float* const m_canvas;
    const int m_maxHelpers;
    std::size_t m_tilesWide;
    std::unique_ptr<std::atomic<int>[]> m_tiles;
    std::vector<Slot> m_slots;
    std::vector<std::int64_t> m_reaching;  // settleSlow's strokes to wait for

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::int64_t m_head = 0;  // oldest stroke not known to be finished
    std::int64_t m_tail = 0;  // next stroke to be queued
    int m_helpers = 0;
    bool m_callerWaits = false;
    std::atomic<unsigned> m_finished{0};  // strokes finished so far, changed under the lock
    long long m_painted = 0;
    Detail::FirstFailure m_failure;  // the first stroke whose painting failed; later strokes are not painted
    Counts m_counts;
    PaintCheck m_check;
};

} // namespace Selvo

#include "StrokeQueue.h"

#include <algorithm>

#include "ParallelRows.h"

namespace Selvo {

StrokeQueue::StrokeQueue(int width, int height, float* coverage, float* canvas, int helpers)
    : m_width(width), m_height(height), m_coverage(coverage), m_canvas(canvas),
      m_maxHelpers(std::max(0, std::min(helpers, Detail::TaskPool::instance().workerCount()))),
      m_tilesWide((static_cast<std::size_t>(std::max(width, 1)) + (1u << kTileShift) - 1) >> kTileShift),
      m_slots(static_cast<std::size_t>(kInFlight))
{
    const std::size_t tilesHigh = (static_cast<std::size_t>(std::max(height, 1)) + (1u << kTileShift) - 1) >> kTileShift;
    const std::size_t count = m_tilesWide * tilesHigh;
    m_tiles.reset(new std::atomic<int>[count]);
    for (std::size_t i = 0; i < count; ++i)
        m_tiles[i].store(0, std::memory_order_relaxed);
}

StrokeQueue::~StrokeQueue()
{
    // Nothing may paint into the planes once they go, failed or not.
    drain();
}

// Waits, with the lock held on entry and exit, until pred() holds. Strokes
// up to `needed` (the last one waited for) that may start are painted here
// instead of sleeping: no worker has taken them yet, and the wait cannot end
// without them. Later strokes are left to the workers, so that the choices
// go on as soon as possible.
template <typename Pred>
void StrokeQueue::waitUntil(std::unique_lock<std::mutex>& lock, std::int64_t needed, Pred pred)
{
    bool watched = false;
    while (!pred()) {
        const std::int64_t seq = claim(needed);
        if (seq >= 0) {
            paint(seq, lock, m_counts.byCaller);
            continue;
        }
        // Strokes are short: watch for the next one to finish for a moment
        // before sleeping, which saves the wake-up in most waits. Then look
        // again: the lock was let go meanwhile, so only a check made with the
        // lock held up to the wait may lead to sleeping.
        if (!watched) {
            watched = true;
            const unsigned seen = m_finished.load(std::memory_order_relaxed);
            lock.unlock();
            Detail::watchFor(Detail::kWatchBeforeSleep,
                             [&] { return m_finished.load(std::memory_order_relaxed) != seen; });
            lock.lock();
            continue;
        }
        watched = false;
        ++m_counts.callerSleeps;
        m_callerWaits = true;
        m_changed.wait(lock);
        m_callerWaits = false;
    }
}

StrokePlan& StrokeQueue::next()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    throwIfFailed(lock);
    waitUntil(lock, m_head, [&] { return m_tail - m_head < kInFlight; });
    return slot(m_tail).plan;
}

// Throws the failure of a stroke, once every stroke in flight is over (they
// paint into the caller's planes). Called with the lock held.
void StrokeQueue::throwIfFailed(std::unique_lock<std::mutex>& lock)
{
    if (!m_failure.failed())
        return;
    waitDrained(lock);
    m_failure.rethrowIfAny();
}

// Waits until every queued stroke is painted and no helper is at work.
void StrokeQueue::waitDrained(std::unique_lock<std::mutex>& lock)
{
    waitUntil(lock, m_tail, [&] { return m_head == m_tail && m_helpers == 0; });
}

void StrokeQueue::submit()
{
    Slot& s = slot(m_tail);
    s.region = strokeRegion(s.plan, m_width, m_height);
    // A stroke with no pixel in the frame touches nothing.
    if (s.region.empty())
        return;
    addToTiles(s.region, 1);
    std::lock_guard<std::mutex> lock(m_mutex);
    // The earlier strokes it must wait for, worked out once here: each
    // counts it among the strokes it holds up, and lets go when done.
    s.blockers = 0;
    s.holdsUp.clear();
    for (std::int64_t q = m_head; q < m_tail; ++q) {
        Slot& e = slot(q);
        if (e.state != Done && e.region.overlaps(s.region)) {
            e.holdsUp.push_back(m_tail);
            ++s.blockers;
        }
    }
    s.state = Queued;
    ++m_tail;
    if (m_helpers < m_maxHelpers)
        startHelpers();
}

// Lists in m_reaching the unfinished strokes that may touch (x, y); the lock
// is held on entry and exit.
void StrokeQueue::collectReaching(int x, int y, std::unique_lock<std::mutex>& lock)
{
    m_reaching.clear();
    for (std::int64_t q = m_head; q < m_tail; ++q) {
        const Slot& s = slot(q);
        if (s.state != Done && s.region.holds(x, y))
            m_reaching.push_back(q);
    }
    if (m_reaching.empty())
        return;
    // A stroke's region is a box; most of its pixels may still lie beside
    // every bristle's path. Only strokes whose paths come near the pixel
    // count. The plans stay as they are meanwhile: only this thread fills
    // them, and workers only read them.
    lock.unlock();
    m_reaching.erase(std::remove_if(m_reaching.begin(), m_reaching.end(),
                                    [&](std::int64_t q) { return !strokeMayTouch(slot(q).plan, x, y); }),
                     m_reaching.end());
    lock.lock();
}

bool StrokeQueue::settledSlow(int x, int y)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    collectReaching(x, y, lock);
    for (std::int64_t q : m_reaching)
        if (slot(q).state != Done)
            return false;
    return true;
}

void StrokeQueue::settleSlow(int x, int y)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    collectReaching(x, y, lock);
    if (m_reaching.empty())
        return;
    waitUntil(lock, m_reaching.back(), [&] {
        for (std::int64_t q : m_reaching)
            if (slot(q).state != Done)
                return false;
        return true;
    });
}

long long StrokeQueue::drain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    waitDrained(lock);
    return m_painted;
}

long long StrokeQueue::finish()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    waitDrained(lock);
    m_failure.rethrowIfAny();
    return m_painted;
}

void StrokeQueue::addToTiles(const StrokeRegion& r, int delta)
{
    for (int ty = r.y0 >> kTileShift; ty <= r.y1 >> kTileShift; ++ty)
        for (int tx = r.x0 >> kTileShift; tx <= r.x1 >> kTileShift; ++tx) {
            std::atomic<int>& t = m_tiles[static_cast<std::size_t>(ty) * m_tilesWide + static_cast<std::size_t>(tx)];
            if (delta > 0)
                t.fetch_add(delta, std::memory_order_relaxed);
            else
                t.fetch_add(delta, std::memory_order_release);
        }
}

// True when stroke `seq` is queued and no earlier unfinished stroke overlaps
// it. Called with the lock held.
bool StrokeQueue::runnable(std::int64_t seq)
{
    const Slot& s = slot(seq);
    return s.state == Queued && s.blockers == 0;
}

// The oldest stroke up to `last` that may start, marked running; -1 when
// none may.
std::int64_t StrokeQueue::claim(std::int64_t last)
{
    for (std::int64_t q = m_head; q < m_tail && q <= last; ++q)
        if (runnable(q)) {
            slot(q).state = Running;
            return q;
        }
    return -1;
}

// Paints a claimed stroke without the lock, then records it as finished.
void StrokeQueue::paint(std::int64_t seq, std::unique_lock<std::mutex>& lock, long long& count)
{
    Slot& s = slot(seq);
    lock.unlock();
    PaintCheck check;
    long long made = 0;
    std::exception_ptr error;
    if (!m_failure.failed()) {
        try {
            made = paintPlannedStroke(s.plan, m_width, m_height, m_coverage, m_canvas, &check);
        } catch (...) {
            error = std::current_exception();
        }
    }
    addToTiles(s.region, -1);
    lock.lock();
    if (!error) {
        try {
            m_check.add(check);
        } catch (...) {
            error = std::current_exception();
        }
    }
    // A failed stroke still counts as finished, so that nothing waits for
    // it; the run it belongs to fails.
    if (error)
        m_failure.capture(error);
    s.state = Done;
    for (std::int64_t q : s.holdsUp)
        --slot(q).blockers;
    s.holdsUp.clear();
    m_finished.fetch_add(1, std::memory_order_relaxed);
    m_painted += made;
    ++count;
    while (m_head < m_tail && slot(m_head).state == Done)
        ++m_head;
    if (m_callerWaits)
        m_changed.notify_all();
}

// Hands strokes that may start to more workers, up to the limit. Called with
// the lock held.
void StrokeQueue::startHelpers()
{
    int ready = 0;
    for (std::int64_t q = m_head; q < m_tail && m_helpers + ready < m_maxHelpers; ++q)
        if (runnable(q))
            ++ready;
    for (; ready > 0; --ready) {
        ++m_helpers;
        try {
            Detail::TaskPool::instance().post([this] { helper(); });
        } catch (...) {
            // No room to queue a helper: the strokes are painted by those
            // there are, or by the calling thread when it needs them.
            --m_helpers;
            return;
        }
    }
}

void StrokeQueue::helper()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        const std::int64_t seq = claim(m_tail);
        if (seq < 0)
            break;
        paint(seq, lock, m_counts.byWorkers);
        if (m_helpers < m_maxHelpers)
            startHelpers();
    }
    --m_helpers;
    if (m_callerWaits)
        m_changed.notify_all();
}

} // namespace Selvo

#include "ParallelRows.h"

#include <climits>
#include <cstdint>

#if defined(__linux__)
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Selvo {
namespace Detail {

int hardwareThreads()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
#endif
    const int n = static_cast<int>(std::thread::hardware_concurrency());
    return n > 0 ? n : 1;
}

void cpuRelax()
{
#if defined(__SSE2__)
    _mm_pause();
#endif
}

void waitWhileEqual(const std::atomic<int>& value, int expected)
{
#if defined(__linux__)
    static_assert(sizeof(std::atomic<int>) == sizeof(int), "a futex word is a plain int");
    // The kernel compares the word with `expected` before sleeping, so a
    // change made after the caller's check is never missed.
    syscall(SYS_futex, reinterpret_cast<const int*>(&value), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
#else
    if (value.load() == expected)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
#endif
}

void waitWhileEqualFor(const std::atomic<int>& value, int expected, std::chrono::microseconds limit)
{
#if defined(__linux__)
    timespec timeout;
    timeout.tv_sec = static_cast<time_t>(limit.count() / 1000000);
    timeout.tv_nsec = static_cast<long>(limit.count() % 1000000) * 1000;
    syscall(SYS_futex, reinterpret_cast<const int*>(&value), FUTEX_WAIT_PRIVATE, expected, &timeout, nullptr, 0);
#else
    if (value.load() == expected)
        std::this_thread::sleep_for(std::min(limit, std::chrono::microseconds(50)));
#endif
}

void wakeAll(const std::atomic<int>& value)
{
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<const int*>(&value), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
#else
    (void)value;
#endif
}

TaskPool& TaskPool::instance()
{
    static TaskPool pool(std::max(0, hardwareThreads() - 1));
    return pool;
}

TaskPool::TaskPool(int workers)
{
    // A thread that cannot be started (no room for its stack, a limit on
    // threads) ends the recruiting: the work runs on the threads there are,
    // as it does on a machine with fewer cores. Results do not depend on it.
    try {
        m_workers.reserve(static_cast<std::size_t>(std::max(0, workers)));
        for (int i = 0; i < workers; ++i)
            m_workers.emplace_back([this] { work(); });
    } catch (...) {
    }
}

TaskPool::~TaskPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (auto& t : m_workers)
        t.join();
}

TaskPool::Batch* TaskPool::openBatch() const
{
    for (Batch* b : m_batches)
        if (b->next.load() < b->count)
            return b;
    return nullptr;
}

void TaskPool::run(int count, const std::function<void(int)>& fn)
{
    if (count <= 0)
        return;
    if (count == 1 || m_workers.empty()) {
        for (int i = 0; i < count; ++i)
            fn(i);
        return;
    }
    Batch batch{&fn, count};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_batches.push_back(&batch);
        m_generation.fetch_add(1);
        // Wake only as many sleepers as there are tasks for them.
        if (m_sleeping >= count - 1)
            for (int i = 0; i < count - 1; ++i)
                m_wake.notify_one();
        else if (m_sleeping > 0)
            m_wake.notify_all();
    }
    for (;;) {
        const int i = batch.next.fetch_add(1);
        if (i >= count)
            break;
        runTask(batch, i);
        batch.done.fetch_add(1);
    }
    // The other tasks are running by now; they are usually short.
    watchFor(kWatchBeforeSleep, [&] { return batch.done.load() == count; });
    std::unique_lock<std::mutex> lock(m_mutex);
    m_batches.erase(std::remove(m_batches.begin(), m_batches.end(), &batch), m_batches.end());
    m_finished.wait(lock, [&] { return batch.done.load() == count; });
    lock.unlock();
    batch.failure.rethrowIfAny();
}

void TaskPool::runTask(Batch& batch, int index)
{
    if (batch.failure.failed())
        return;
    try {
        (*batch.fn)(index);
    } catch (...) {
        // Recorded before the task is counted: the batch may be gone once
        // its last task is.
        batch.failure.capture();
    }
}

void TaskPool::post(std::function<void()> job)
{
    if (m_workers.empty()) {
        job();
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.push_back(std::move(job));
    m_generation.fetch_add(1);
    if (m_sleeping > 0)
        m_wake.notify_one();
}

void TaskPool::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_stop)
            return;
        if (Batch* batch = openBatch()) {
            const int index = batch->next.fetch_add(1);
            if (index >= batch->count)
                continue;
            const int count = batch->count;
            lock.unlock();
            runTask(*batch, index);
            // The batch may be gone as soon as its last task is counted: only
            // the pool is touched after that. The notification is sent under
            // the lock, so that a caller between its check and its wait
            // cannot miss it.
            const bool last = batch->done.fetch_add(1) + 1 == count;
            lock.lock();
            if (last)
                m_finished.notify_all();
            continue;
        }
        if (!m_jobs.empty()) {
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            try {
                job();
            } catch (...) {
                // Jobs answer for their own failures; this one must not end
                // the worker, nor the process with it.
            }
            job = nullptr;  // whatever it holds goes before the lock is taken
            lock.lock();
            continue;
        }
        const unsigned seen = m_generation.load();
        lock.unlock();
        watchFor(kWatchBeforeSleep, [&] { return m_generation.load() != seen; });
        lock.lock();
        if (m_stop || hasWork())
            continue;
        ++m_sleeping;
        m_wake.wait(lock, [&] { return m_stop || hasWork(); });
        --m_sleeping;
    }
}

// How long a team's helper watches for the next step before it sleeps, and
// how long it sleeps without one before it goes back to the pool.
constexpr std::chrono::microseconds kTeamWatch{200};
constexpr std::chrono::milliseconds kTeamIdleLeave{2};

struct Team::State {
    // The current step: its generation (high 32 bits) and next task (low).
    std::atomic<std::uint64_t> ticket{0};
    std::atomic<const std::function<void(int)>*> fn{nullptr};
    std::atomic<int> count{0};
    WaitableCounter done;
    WaitableCounter generation;  // bumped for every step and at the end
    std::atomic<bool> ended{false};
    std::atomic<int> helpers{0};  // helpers posted and not yet gone
    FirstFailure failure;  // the current step's

    // Takes and runs tasks of the current step while there are any.
    void work()
    {
        for (;;) {
            std::uint64_t t = ticket.load(std::memory_order_acquire);
            const int c = count.load(std::memory_order_acquire);
            const std::function<void(int)>* f = fn.load(std::memory_order_acquire);
            const std::uint32_t index = static_cast<std::uint32_t>(t & 0xffffffffu);
            if (c <= 0 || index >= static_cast<std::uint32_t>(c))
                return;
            // Claiming task `index` of this generation holds the caller in
            // this step until it is done, so c and f belong to it.
            if (!ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel))
                continue;
            if (!failure.failed()) {
                try {
                    (*f)(static_cast<int>(index));
                } catch (...) {
                    failure.capture();
                }
            }
            done.add(1);
        }
    }

    void helper()
    {
        int seen = -1;
        for (;;) {
            const int g = generation.load();
            if (ended.load(std::memory_order_acquire))
                break;
            if (g != seen) {
                seen = g;
                work();
                continue;
            }
            if (generation.watchFor(g + 1, kTeamWatch))
                continue;
            if (!sleepFor(g))
                break;
        }
        helpers.fetch_sub(1);
    }

    // Sleeps until the generation moves on; false when it did not within
    // kTeamIdleLeave.
    bool sleepFor(int g)
    {
        const auto until = std::chrono::steady_clock::now() + kTeamIdleLeave;
        while (generation.load() == g && !ended.load(std::memory_order_acquire)) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= until)
                return false;
            generation.sleepAtMost(g + 1, std::chrono::duration_cast<std::chrono::microseconds>(until - now));
        }
        return true;
    }
};

Team::Team(int helpers) : m_state(std::make_shared<State>()), m_helpers(std::max(0, helpers))
{
    recruit();
}

Team::~Team()
{
    m_state->ended.store(true, std::memory_order_release);
    m_state->generation.add(1);
}

void Team::recruit()
{
    TaskPool& pool = TaskPool::instance();
    const int want = std::min(m_helpers, pool.workerCount());
    for (int have = m_state->helpers.load(); have < want; have = m_state->helpers.load()) {
        if (!m_state->helpers.compare_exchange_weak(have, have + 1))
            continue;
        try {
            std::shared_ptr<State> state = m_state;
            pool.post([state] { state->helper(); });
        } catch (...) {
            // No room to queue a helper: the steps run on those there are.
            m_state->helpers.fetch_sub(1);
            return;
        }
    }
}

void Team::run(int count, const std::function<void(int)>& fn)
{
    if (count <= 0)
        return;
    if (count == 1 || m_helpers == 0) {
        for (int i = 0; i < count; ++i)
            fn(i);
        return;
    }
    recruit();
    State& s = *m_state;
    // The previous step is finished and fully claimed: nobody reads these
    // until the new ticket is published.
    // The ticket is first closed under the new generation, so that a helper
    // that read the old one can no longer claim with it while the new task
    // function and count are written.
    const std::uint64_t g = (s.ticket.load(std::memory_order_relaxed) >> 32) + 1;
    s.ticket.store(g << 32 | 0xffffffffu, std::memory_order_seq_cst);
    s.done.store(0);
    s.fn.store(&fn, std::memory_order_release);
    s.count.store(count, std::memory_order_release);
    s.ticket.store(g << 32, std::memory_order_release);
    s.generation.add(1);
    s.work();
    // The helpers' tasks are short: sleeping now would add a wake-up to
    // every step.
    if (!s.done.watchFor(count, kTeamWatch))
        s.done.waitFor(count);
    if (s.failure.failed())
        std::rethrow_exception(s.failure.take());
}

} // namespace Detail
} // namespace Selvo

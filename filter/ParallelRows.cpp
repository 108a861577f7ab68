#include "ParallelRows.h"

#include <climits>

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
    for (int i = 0; i < workers; ++i)
        m_workers.emplace_back([this] { work(); });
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
        fn(i);
        batch.done.fetch_add(1);
    }
    // The other tasks are running by now; they are usually short.
    watchFor(kWatchBeforeSleep, [&] { return batch.done.load() == count; });
    std::unique_lock<std::mutex> lock(m_mutex);
    m_batches.erase(std::remove(m_batches.begin(), m_batches.end(), &batch), m_batches.end());
    m_finished.wait(lock, [&] { return batch.done.load() == count; });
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
            (*batch->fn)(index);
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
            job();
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

} // namespace Detail
} // namespace Selvo

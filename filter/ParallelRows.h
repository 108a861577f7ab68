#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Selvo {
namespace Detail {

// Number of worker threads the per-pixel stages use; 0 means one per core.
// Results never depend on it: every stage writes each output element from one
// task only, in the same order of operations whatever the split.
inline std::atomic<int>& parallelThreadSetting()
{
    static std::atomic<int> threads{0};
    return threads;
}

inline void setParallelThreads(int n) { parallelThreadSetting().store(n < 0 ? 0 : n); }

inline int hardwareThreads()
{
    const int n = static_cast<int>(std::thread::hardware_concurrency());
    return n > 0 ? n : 1;
}

inline int parallelThreads()
{
    const int setting = parallelThreadSetting().load();
    return setting > 0 ? setting : hardwareThreads();
}

// A process-wide set of worker threads, started on first use, that runs
// batches of numbered tasks. The caller of a batch works on it too and only
// ever waits for tasks that some thread is already running, so batches may be
// submitted from several threads at once and from inside a task.
class TaskPool {
public:
    static TaskPool& instance()
    {
        static TaskPool pool(std::max(0, hardwareThreads() - 1));
        return pool;
    }

    // Runs fn(0) .. fn(count - 1), each exactly once, on the pool and the
    // calling thread; returns when all have finished.
    void run(int count, const std::function<void(int)>& fn)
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
        }
        m_wake.notify_all();
        for (;;) {
            const int i = batch.next.fetch_add(1);
            if (i >= count)
                break;
            fn(i);
            batch.done.fetch_add(1);
        }
        // The other tasks are running by now; they are usually short.
        for (int spin = 0; spin < 4000 && batch.done.load() != count; ++spin)
            std::this_thread::yield();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_batches.erase(std::remove(m_batches.begin(), m_batches.end(), &batch), m_batches.end());
        m_finished.wait(lock, [&] { return batch.done.load() == count; });
    }

    ~TaskPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (auto& t : m_workers)
            t.join();
    }

    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

private:
    struct Batch {
        const std::function<void(int)>* fn;
        int count;
        std::atomic<int> next{0};
        std::atomic<int> done{0};
        Batch(const std::function<void(int)>* f, int c) : fn(f), count(c) {}
    };

    explicit TaskPool(int workers)
    {
        for (int i = 0; i < workers; ++i)
            m_workers.emplace_back([this] { work(); });
    }

    Batch* openBatch() const
    {
        for (Batch* b : m_batches)
            if (b->next.load() < b->count)
                return b;
        return nullptr;
    }

    void work()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            Batch* batch = openBatch();
            if (!batch && !m_stop) {
                // Stages hand out work in quick succession: watch for the
                // next batch for a moment before going to sleep, which saves
                // the wake-up of a sleeping thread on every stage.
                const unsigned seen = m_generation.load();
                lock.unlock();
                for (int spin = 0; spin < 4000 && m_generation.load() == seen; ++spin)
                    std::this_thread::yield();
                lock.lock();
                batch = openBatch();
                if (!batch)
                    m_wake.wait(lock, [&] { return m_stop || (batch = openBatch()) != nullptr; });
            }
            if (m_stop)
                return;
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
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::vector<Batch*> m_batches;
    std::vector<std::thread> m_workers;
    std::atomic<unsigned> m_generation{0};
    bool m_stop = false;
};

// Runs fn(rowBegin, rowEnd) over [y0, y1) split into contiguous row ranges.
// `minRows` keeps tiny planes on the calling thread, where handing work to
// other threads would cost more than the work.
template <typename Fn>
void parallelRows(int y0, int y1, Fn&& fn, int minRows = 16)
{
    const int rows = y1 - y0;
    if (rows <= 0)
        return;
    const int tasks = std::min(parallelThreads(), std::max(1, rows / std::max(1, minRows)));
    if (tasks <= 1) {
        fn(y0, y1);
        return;
    }
    const int chunk = rows / tasks;
    const int extra = rows % tasks;
    const std::function<void(int)> task = [&](int t) {
        const int begin = y0 + t * chunk + std::min(t, extra);
        const int end = begin + chunk + (t < extra ? 1 : 0);
        fn(begin, end);
    };
    TaskPool::instance().run(tasks, task);
}

} // namespace Detail
} // namespace Selvo

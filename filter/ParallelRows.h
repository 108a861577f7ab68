#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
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

// Cores this process may run on (its affinity mask), at least 1.
int hardwareThreads();

inline int parallelThreads()
{
    const int setting = parallelThreadSetting().load();
    return setting > 0 ? setting : hardwareThreads();
}

// A processor hint for the few iterations a waiter watches a value before it
// goes to sleep.
void cpuRelax();

// How long a waiter watches for what it waits on before it sleeps. Work is
// handed out in quick succession, so a short watch saves most wake-ups; a
// long one would burn cores that other programs (or the other frames of this
// one) could use.
constexpr std::chrono::microseconds kWatchBeforeSleep{20};

// Watches done() for at most `limit`; returns its last answer.
template <typename Done>
bool watchFor(std::chrono::microseconds limit, Done done)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            if (done())
                return true;
            cpuRelax();
        }
        if (std::chrono::steady_clock::now() >= until)
            return done();
    }
}

// Blocks while `value` still holds `expected` (it may return early); a
// thread that changes the value and finds waiters counted calls wakeAll.
// Sleeping, not yielding: on a busy machine the thread waited for needs the
// core more than the waiter does.
void waitWhileEqual(const std::atomic<int>& value, int expected);
void waitWhileEqualFor(const std::atomic<int>& value, int expected, std::chrono::microseconds limit);
void wakeAll(const std::atomic<int>& value);

// The first failure of tasks that run at once. Later failures are dropped;
// failed() lets tasks not yet begun skip their work, since their results
// will not be used.
class FirstFailure {
public:
    // Records the exception being handled (call from a catch block), unless
    // a failure is recorded already.
    void capture() { capture(std::current_exception()); }
    void capture(std::exception_ptr error)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_error)
            return;
        m_error = std::move(error);
        m_failed.store(true, std::memory_order_release);
    }
    bool failed() const { return m_failed.load(std::memory_order_acquire); }
    // Throws the recorded failure, if any; it stays recorded.
    void rethrowIfAny()
    {
        std::exception_ptr error;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            error = m_error;
        }
        if (error)
            std::rethrow_exception(error);
    }
    // The recorded failure (null for none), forgotten: the next run starts
    // clean.
    std::exception_ptr take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::exception_ptr error = std::move(m_error);
        m_error = nullptr;
        m_failed.store(false, std::memory_order_release);
        return error;
    }

private:
    std::mutex m_mutex;
    std::exception_ptr m_error;
    std::atomic<bool> m_failed{false};
};

// A counter that threads wait on until it reaches a given level. Raising it
// wakes sleepers only when some are counted.
class WaitableCounter {
public:
    void store(int v)
    {
        m_value.store(v, std::memory_order_seq_cst);
        if (m_waiters.load(std::memory_order_seq_cst) > 0)
            wakeAll(m_value);
    }
    int load() const { return m_value.load(std::memory_order_acquire); }

    // Adds `n` and wakes sleepers as store does; returns the new value.
    int add(int n)
    {
        const int v = m_value.fetch_add(n, std::memory_order_seq_cst) + n;
        if (m_waiters.load(std::memory_order_seq_cst) > 0)
            wakeAll(m_value);
        return v;
    }

    // Watches the counter for at most `limit`; true once it is at least
    // `need`.
    bool watchFor(int need, std::chrono::microseconds limit) const
    {
        return Detail::watchFor(limit, [&] { return m_value.load(std::memory_order_acquire) >= need; });
    }

    // Returns once the counter is at least `need`: watches it for a moment,
    // then sleeps.
    void waitFor(int need)
    {
        if (watchFor(need, kWatchBeforeSleep))
            return;
        m_waiters.fetch_add(1, std::memory_order_seq_cst);
        for (;;) {
            const int v = m_value.load(std::memory_order_seq_cst);
            if (v >= need)
                break;
            waitWhileEqual(m_value, v);
        }
        m_waiters.fetch_sub(1, std::memory_order_relaxed);
    }

    // Sleeps once while the counter is below `need`, for at most `limit`
    // (it may return early).
    void sleepAtMost(int need, std::chrono::microseconds limit)
    {
        m_waiters.fetch_add(1, std::memory_order_seq_cst);
        const int v = m_value.load(std::memory_order_seq_cst);
        if (v < need)
            waitWhileEqualFor(m_value, v, limit);
        m_waiters.fetch_sub(1, std::memory_order_relaxed);
    }

private:
    std::atomic<int> m_value{0};
    std::atomic<int> m_waiters{0};
};

// The process-wide set of worker threads, one fewer than the cores, started
// on first use. Every frame painted in the process shares it, however many
// are painted at once. It runs batches of numbered tasks (the caller of a
// batch works on it too and only ever waits for tasks that some thread is
// already running, so batches may be submitted from several threads at once
// and from inside a task) and single posted jobs. Idle workers sleep after a
// short bounded watch for new work.
//
// Threads that cannot be started (no memory for their stacks, a limit on
// threads) are simply not there: the pool keeps those it got, down to none,
// and every batch still runs to its end on the threads there are.
class TaskPool {
public:
    static TaskPool& instance();

    // Runs fn(0) .. fn(count - 1), each at most once, on the pool and the
    // calling thread; returns when all have finished. A task that throws
    // (say std::bad_alloc) leaves the tasks not yet begun undone, and the
    // first such exception is thrown here once no task runs any more.
    void run(int count, const std::function<void(int)>& fn);

    // Queues a job for the next free worker. Jobs must not wait for work
    // that only the caller of a batch would do. Without workers the job runs
    // at once on the calling thread. A job must catch its own failures: one
    // that escapes a worker is dropped there. Throws std::bad_alloc when the
    // job cannot be queued.
    void post(std::function<void()> job);

    int workerCount() const { return static_cast<int>(m_workers.size()); }

    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

private:
    struct Batch {
        const std::function<void(int)>* fn;
        int count;
        std::atomic<int> next{0};
        std::atomic<int> done{0};
        FirstFailure failure;
        Batch(const std::function<void(int)>* f, int c) : fn(f), count(c) {}
    };

    explicit TaskPool(int workers);
    // Runs task `index` of `batch` unless an earlier task failed; a failure
    // is recorded in the batch, never thrown.
    void runTask(Batch& batch, int index);
    Batch* openBatch() const;
    bool hasWork() const { return openBatch() != nullptr || !m_jobs.empty(); }
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::vector<Batch*> m_batches;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_workers;
    std::atomic<unsigned> m_generation{0};
    int m_sleeping = 0;
    bool m_stop = false;
};

// A caller with a long series of short parallel steps (the multigrid
// solver's sweeps and grid transfers on ever smaller grids) keeps a few
// pool workers with it for the series instead of handing out a new batch per
// step: between steps they watch for the next one for a moment, then sleep
// until the caller posts it. run() has TaskPool::run's contract (the caller
// works too and waits only for tasks some thread has taken, so it finishes
// alone if no worker comes). Helpers that find no step for a while go back to
// the pool, so that other work is not kept from its workers; run() asks for
// new ones when too few are left. A task that throws fails its step as it
// fails a TaskPool batch: run() throws the first exception once the step's
// other tasks are over.
class Team {
public:
    // Up to `helpers` workers beside the calling thread.
    explicit Team(int helpers);
    ~Team();
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;

    void run(int count, const std::function<void(int)>& fn);

    // Threads that may work on a step: the caller and the helpers asked for.
    int size() const { return m_helpers + 1; }

private:
    struct State;
    void recruit();
    std::shared_ptr<State> m_state;
    int m_helpers;
};

// Runs fn(rowBegin, rowEnd) over [y0, y1) split into at most `threads`
// contiguous row ranges of at least `minRows` rows (but one), handed to
// run(count, task) as a batch, or to fn directly when there is one range.
template <typename Run, typename Fn>
void splitRows(int y0, int y1, Fn&& fn, int minRows, int threads, Run&& run)
{
    const int rows = y1 - y0;
    if (rows <= 0)
        return;
    const int tasks = std::min(threads, std::max(1, rows / std::max(1, minRows)));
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
    run(tasks, task);
}

// Runs fn(rowBegin, rowEnd) over [y0, y1) split into contiguous row ranges.
// `minRows` keeps tiny planes on the calling thread, where handing work to
// other threads would cost more than the work.
template <typename Fn>
void parallelRows(int y0, int y1, Fn&& fn, int minRows = 16)
{
    splitRows(y0, y1, fn, minRows, parallelThreads(),
              [](int count, const std::function<void(int)>& task) { TaskPool::instance().run(count, task); });
}

} // namespace Detail
} // namespace Selvo

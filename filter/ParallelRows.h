#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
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

inline int parallelThreads()
{
    int n = parallelThreadSetting().load();
    if (n <= 0) {
        n = static_cast<int>(std::thread::hardware_concurrency());
        if (n <= 0)
            n = 1;
    }
    return n;
}

// Runs fn(rowBegin, rowEnd) over [y0, y1) split into contiguous row ranges.
// `minRows` keeps tiny planes on the calling thread, where starting threads
// would cost more than the work.
template <typename Fn>
void parallelRows(int y0, int y1, Fn&& fn, int minRows = 16)
{
    const int rows = y1 - y0;
    if (rows <= 0)
        return;
    int tasks = std::min(parallelThreads(), std::max(1, rows / std::max(1, minRows)));
    if (tasks <= 1) {
        fn(y0, y1);
        return;
    }
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(tasks - 1));
    const int chunk = rows / tasks;
    const int extra = rows % tasks;
    int begin = y0;
    for (int t = 0; t < tasks; ++t) {
        const int end = begin + chunk + (t < extra ? 1 : 0);
        if (t == tasks - 1)
            fn(begin, end);
        else
            workers.emplace_back([&fn, begin, end] { fn(begin, end); });
        begin = end;
    }
    for (auto& w : workers)
        w.join();
}

} // namespace Detail
} // namespace Selvo

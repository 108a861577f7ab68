// The engine where threads cannot be started or find no memory.
//
// Without arguments: paints frames with the engine set to eight threads and
// prints how many workers its pool got, then one hash per painting. Run
// under the thread limit shim, it shows what the engine does when threads
// cannot be started.
//
// With --failing-workers: solves a grid large enough for the solver's team
// and its wavefront while every allocation fails on any thread but the
// main one, and prints how the solve ended ("failed" with std::bad_alloc, or
// "solved"); then solves it again with memory and prints "solved" when the
// engine still works.
//
// With --failing-strokes: paints strokes through a stroke queue with
// helpers on heavy coverage, where painting a stroke records in memory the
// pixels whose coverage fell, while every allocation fails on any thread
// but the main one, and prints how the run ended ("failed" with
// std::bad_alloc, or "painted"); then paints them again with memory and
// prints "painted".
#include "Filter.h"
#include "LocalRandom.h"
#include "Multigrid.h"
#include "ParallelRows.h"
#include "Presets.h"
#include "StrokePlans.h"
#include "StrokeQueue.h"
#include "VelmoraParams.h"

#include "../support/ReplacedNew.h"

#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Every allocation fails while g_failOffMain is set, on every thread but
// the main one (every form of new goes here: see ReplacedNew.h).
static std::atomic<bool> g_failOffMain{false};
static thread_local bool t_main = false;

void* TestSupport::allocateOrNull(std::size_t size) noexcept
{
    if (g_failOffMain.load() && !t_main)
        return nullptr;
    return std::malloc(size ? size : 1);
}

using namespace Selvo;

namespace {

// `count` planes of w x h solved with every allocation off the main thread
// failing, then again with memory.
int solveWithFailingWorkers(int w, int h, int count)
{
    using namespace ns_multigrid;
    Tags tags(w, h);
    std::vector<Values> planes(static_cast<std::size_t>(count));
    c_localRandom rng(99);
    for (std::size_t p = 0; p < tags.size(); ++p)
        tags.data[p] = (rng() % 100) < 10 ? 0 : 1;
    auto fill = [&] {
        std::vector<Values*> ptrs;
        for (Values& v : planes) {
            v.resize(w, h);
            for (std::size_t p = 0; p < v.size(); ++p)
                v.data[p] = static_cast<float>(rng() % 2000) / 10.0f;
            ptrs.push_back(&v);
        }
        return ptrs;
    };
    std::vector<Values*> ptrs = fill();
    g_failOffMain = true;
    try {
        FullMultiGridPlanes(ptrs.data(), count, tags);
        g_failOffMain = false;
        std::printf("solved\n");
    } catch (const std::bad_alloc&) {
        g_failOffMain = false;
        std::printf("failed\n");
    }
    ptrs = fill();
    FullMultiGridPlanes(ptrs.data(), count, tags);
    std::printf("solved\n");
    return 0;
}

// Three planes of a grid large enough that the solver keeps a team and
// solves them side by side, then one plane that it sweeps as a wavefront
// over the team.
int solveWithFailingWorkers()
{
    return solveWithFailingWorkers(640, 480, 3) + solveWithFailingWorkers(1024, 768, 1);
}

// Strokes over heavy coverage (every third pixel), painted through a queue
// whose helpers may be all the workers; with every allocation off the main
// thread failing when `failing`. What the run ended with.
const char* paintStrokes(bool failing)
{
    const int w = 160, h = 120;
    c_localRandom rng(43);
    StrokeTest::Planes planes(w, h, rng);
    for (std::size_t p = 0; p < planes.coverage.size(); ++p)
        planes.coverage[p] = p % 3 == 0 ? 200000.0f : 2.0f;
    std::vector<StrokePlan> plans;
    for (int i = 0; i < 300; ++i)
        plans.push_back(StrokeTest::randomPlan(rng, StrokeTest::uniform(rng, 0, w), StrokeTest::uniform(rng, 0, h),
                                               14.0f, 25.0f, 2.0f));
    try {
        StrokeQueue queue(w, h, planes.coverage.data(), planes.canvas.data(), Detail::TaskPool::instance().workerCount());
        g_failOffMain = failing;
        for (const StrokePlan& plan : plans) {
            queue.next() = plan;
            queue.submit();
        }
        queue.finish();
        g_failOffMain = false;
        return "painted";
    } catch (const std::bad_alloc&) {
        g_failOffMain = false;
        return "failed";
    }
}

std::vector<unsigned char> frame(int w, int h)
{
    std::vector<unsigned char> f(4 * static_cast<std::size_t>(w) * h);
    c_localRandom rng(777);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &f[4 * (static_cast<std::size_t>(y) * w + x)];
            const bool disc = (x - w / 3) * (x - w / 3) + (y - h / 2) * (y - h / 2) < (h / 4) * (h / 4);
            const int noise = rng() % 17 - 8;
            p[0] = 255;
            p[1] = static_cast<unsigned char>(std::min(255, std::max(0, (disc ? 220 : 40 + 180 * x / w) + noise)));
            p[2] = static_cast<unsigned char>(std::min(255, std::max(0, (disc ? 50 : 60 + 150 * y / h) + noise)));
            p[3] = static_cast<unsigned char>(std::min(255, std::max(0, (disc ? 30 : 200 - 120 * x / w) + noise)));
        }
    return f;
}

std::uint64_t fnv1a(const std::vector<unsigned char>& f)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : f) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

int main(int argc, char** argv)
{
    t_main = true;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    Detail::setParallelThreads(8);
    std::printf("workers %d\n", Detail::TaskPool::instance().workerCount());
    if (argc > 1 && std::strcmp(argv[1], "--failing-workers") == 0)
        return solveWithFailingWorkers();
    if (argc > 1 && std::strcmp(argv[1], "--failing-strokes") == 0) {
        std::printf("%s\n", paintStrokes(true));
        std::printf("%s\n", paintStrokes(false));
        return 0;
    }
    // Large enough for every kind of parallel work: row ranges, strokes
    // painted by workers, the solver's team and its wavefront.
    const int w = 256, h = 192;
    const std::vector<unsigned char> src = frame(w, h);
    const std::vector<Preset>& presets = builtinPresets();
    // The first few presets and one that deforms the frame.
    for (std::size_t i = 0; i < presets.size(); ++i) {
        if (i >= 3 && presets[i].name != "SELVO Abstract")
            continue;
        std::vector<unsigned char> dst(src.size());
        const bool ok = Filter({w, h}, src.data(), 4 * w, dst.data(), 4 * w, 0, Velmora_paramsCalc(presets[i].values));
        std::printf("%s %d %016llx\n", presets[i].name.c_str(), ok ? 1 : 0,
                    static_cast<unsigned long long>(fnv1a(dst)));
    }
    return 0;
}

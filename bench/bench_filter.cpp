// Times the oil-paint filter stage by stage.
//
//   velmora_bench [--quick] [--repeat N] [--threads N] [--no-4k] [--no-stages]
//                 [--busy N] [--compare N] [--concurrent]
//
// Paints the sample frame(s), a synthetic 1920 x 1080 and a synthetic
// 3840 x 2160 frame at the Default preset and a few built-in presets, and
// prints for every run the time per stage and the stroke counters, one
// summary line per frame size (milliseconds per frame, megapixels per
// second), and a check that 1 and 8 worker threads paint the same bytes.
// --quick paints the Default preset only; --no-stages skips those runs.
// --busy N keeps N threads of pure arithmetic running the whole time (a
// machine loaded by other work, as a host decoding video loads it).
// --compare N paints the first frame N times alternately on one thread and
// on the --threads setting, and prints the median of each, in the same run.
// --concurrent paints the first frame 4 and then 8 times, one after another
// and then all at once from as many threads, and prints both wall times.

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "FrameSource.h"
#include "Filter.h"
#include "ParallelRows.h"
#include "Presets.h"

using namespace Selvo;

namespace {

struct Source {
    std::string name;
    Tools::ArgbFrame frame;
};

struct Totals {
    double ms = 0;
    int runs = 0;
    double pixels = 0;
};

const Preset* findPreset(const std::string& name)
{
    for (const Preset& p : builtinPresets())
        if (p.name == name)
            return &p;
    return nullptr;
}

double paintOnce(const Tools::ArgbFrame& in, const Velmora_paramsCalc& calc, FilterStats& stats,
                 std::vector<unsigned char>& out)
{
    out.assign(in.bytes.size(), 0);
    const auto t0 = std::chrono::steady_clock::now();
    FilterMeasured({in.width, in.height}, in.bytes.data(), out.data(), calc, &stats);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void printRun(const Source& s, const std::string& preset, double ms, const FilterStats& st)
{
    std::printf("%-26s %-22s %9.1f ms |", s.name.c_str(), preset.c_str(), ms);
    for (int k = 0; k < FilterStats::StageCount; ++k)
        std::printf(" %s %.1f (%.0f%%)", FilterStats::stageName(k), st.ms[k], ms > 0 ? 100.0 * st.ms[k] / ms : 0.0);
    std::printf(" | accepted %lld rejected %lld gap-fill %lld pixels painted %lld | painted by workers %lld, "
                "by the calling thread %lld, its sleeps %lld, passed over %lld, repeats %lld\n",
                st.acceptedStrokes, st.rejectedStrokes, st.gapFillStrokes, st.pixelsPainted, st.strokesByWorkers,
                st.strokesByCaller, st.callerSleeps, st.candidatesPassedOver, st.strokeRunRepeats);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Threads that keep their cores busy with arithmetic until destroyed.
class BusyThreads {
public:
    explicit BusyThreads(int n)
    {
        for (int i = 0; i < n; ++i)
            m_threads.emplace_back([this, i] {
                volatile double x = 1.0 + i;
                while (!m_stop.load(std::memory_order_relaxed))
                    for (int k = 0; k < 4096; ++k)
                        x = x * 1.0000001 + 1e-9;
            });
    }
    ~BusyThreads()
    {
        m_stop.store(true);
        for (auto& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// 1 thread against `threads` (0: one per core), alternately, `rounds` times.
void compareThreads(const Source& s, const Velmora_paramsCalc& calc, int threads, int rounds)
{
    std::vector<double> one, many;
    std::vector<unsigned char> out1, outN;
    for (int r = 0; r < rounds; ++r) {
        FilterStats st;
        Detail::setParallelThreads(1);
        one.push_back(paintOnce(s.frame, calc, st, out1));
        Detail::setParallelThreads(threads);
        many.push_back(paintOnce(s.frame, calc, st, outN));
        std::printf("compare round %d: 1 thread %.1f ms, %d threads %.1f ms\n", r + 1, one.back(),
                    Detail::parallelThreads(), many.back());
    }
    std::printf("compare %s Default, %d rounds: 1 thread median %.1f ms, %d threads median %.1f ms "
                "(ratio %.2f)%s\n",
                s.name.c_str(), rounds, median(one), Detail::parallelThreads(), median(many),
                median(many) / median(one), out1 == outN ? "" : " DIFFERENT BYTES");
}

// `count` paints one after another, then `count` paints at once.
void concurrentFrames(const Source& s, const Velmora_paramsCalc& calc, int count)
{
    std::vector<std::vector<unsigned char>> outs(static_cast<std::size_t>(count));
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        FilterStats st;
        paintOnce(s.frame, calc, st, outs[static_cast<std::size_t>(i)]);
    }
    const double sequential = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::vector<std::vector<unsigned char>> together(static_cast<std::size_t>(count));
    t0 = std::chrono::steady_clock::now();
    {
        std::vector<std::thread> renders;
        for (int i = 0; i < count; ++i)
            renders.emplace_back([&, i] {
                FilterStats st;
                paintOnce(s.frame, calc, st, together[static_cast<std::size_t>(i)]);
            });
        for (auto& t : renders)
            t.join();
    }
    const double atOnce = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    bool same = true;
    for (int i = 0; i < count; ++i)
        same = same && together[static_cast<std::size_t>(i)] == outs[0] && outs[static_cast<std::size_t>(i)] == outs[0];
    std::printf("concurrent %s Default, %d frames: one after another %.1f ms, at once %.1f ms "
                "(throughput ratio %.2f)%s\n",
                s.name.c_str(), count, sequential, atOnce, sequential / atOnce, same ? "" : " DIFFERENT BYTES");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool quick = false, with4k = true, stages = true, concurrent = false;
    int repeat = 1, threads = 0, busy = 0, compare = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--quick"))
            quick = true;
        else if (args[i] == QLatin1String("--no-4k"))
            with4k = false;
        else if (args[i] == QLatin1String("--repeat") && i + 1 < args.size())
            repeat = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--threads") && i + 1 < args.size())
            threads = args[++i].toInt();
        else if (args[i] == QLatin1String("--no-stages"))
            stages = false;
        else if (args[i] == QLatin1String("--busy") && i + 1 < args.size())
            busy = std::max(0, args[++i].toInt());
        else if (args[i] == QLatin1String("--compare") && i + 1 < args.size())
            compare = std::max(0, args[++i].toInt());
        else if (args[i] == QLatin1String("--concurrent"))
            concurrent = true;
        else {
            std::fprintf(stderr, "usage: velmora_bench [--quick] [--repeat N] [--threads N] [--no-4k] [--no-stages]\n"
                                 "                     [--busy N] [--compare N] [--concurrent]\n");
            return 2;
        }
    }
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    Detail::setParallelThreads(threads);

    std::vector<Source> sources;
    const QDir dir(QStringLiteral(VELMORA_SAMPLE_FRAMES_DIR));
    for (const QString& f : dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        Source s;
        s.name = f.toStdString();
        if (Tools::loadFrame(dir.filePath(f), s.frame))
            sources.push_back(std::move(s));
    }
    sources.push_back({"synthetic 1920x1080", Tools::syntheticFrame(1920, 1080)});
    if (with4k)
        sources.push_back({"synthetic 3840x2160", Tools::syntheticFrame(3840, 2160)});

    std::vector<std::string> presets = {"Default"};
    if (!quick)
        for (const char* n : {"SELVO Abstract", "SELVO Heavy Strokes", "SELVO Fine Strokes", "SELVO Vivid Art"})
            presets.push_back(n);

    std::printf("threads: %d (0 = one per core, %d here), busy background threads: %d\n", threads,
                Detail::parallelThreads(), busy);
    BusyThreads load(busy);
    std::map<std::string, Totals> bySize;
    std::vector<unsigned char> out;
    for (const Source& s : stages ? sources : std::vector<Source>{}) {
        const std::string size = std::to_string(s.frame.width) + "x" + std::to_string(s.frame.height);
        for (const std::string& name : presets) {
            const Preset* p = findPreset(name);
            if (!p) {
                std::printf("preset %s missing\n", name.c_str());
                continue;
            }
            const Velmora_paramsCalc calc(p->values);
            for (int r = 0; r < repeat; ++r) {
                FilterStats st;
                const double ms = paintOnce(s.frame, calc, st, out);
                printRun(s, name, ms, st);
                Totals& t = bySize[size];
                t.ms += ms;
                t.runs += 1;
                t.pixels += static_cast<double>(s.frame.width) * s.frame.height;
            }
        }
    }
    for (const auto& [size, t] : bySize)
        std::printf("summary %-10s %d runs: %.1f ms per frame, %.2f megapixels per second\n", size.c_str(), t.runs,
                    t.ms / t.runs, t.pixels / 1e6 / (t.ms / 1000.0));

    const Source& check = sources.front();
    const Velmora_paramsCalc calc(findPreset("Default")->values);
    if (compare > 0)
        compareThreads(check, calc, threads, compare);
    if (concurrent) {
        Detail::setParallelThreads(threads);
        for (int count : {4, 8})
            concurrentFrames(check, calc, count);
    }

    // The same frame on 1 and on 8 worker threads must give the same bytes.
    std::vector<unsigned char> one, eight;
    FilterStats s1, s8;
    Detail::setParallelThreads(1);
    const double ms1 = paintOnce(check.frame, calc, s1, one);
    Detail::setParallelThreads(8);
    const double ms8 = paintOnce(check.frame, calc, s8, eight);
    Detail::setParallelThreads(threads);
    std::printf("threads check %s Default: 1 thread %.1f ms (hash %016llx), 8 threads %.1f ms (hash %016llx): %s\n",
                check.name.c_str(), ms1, static_cast<unsigned long long>(Tools::frameHash(one)), ms8,
                static_cast<unsigned long long>(Tools::frameHash(eight)), one == eight ? "bit-identical" : "DIFFERENT");
    return one == eight ? 0 : 1;
}

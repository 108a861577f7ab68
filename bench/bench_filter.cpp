// Times the oil-paint filter stage by stage.
//
//   velmora_bench [--quick] [--repeat N] [--threads N] [--no-4k]
//
// Paints the sample frame(s), a synthetic 1920 x 1080 and a synthetic
// 3840 x 2160 frame at the Default preset and a few built-in presets, and
// prints for every run the time per stage and the stroke counters, one
// summary line per frame size (milliseconds per frame, megapixels per
// second), and a check that 1 and 8 worker threads paint the same bytes.
// --quick paints the Default preset only.

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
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
    std::printf(" | accepted %lld rejected %lld gap-fill %lld pixels painted %lld\n", st.acceptedStrokes,
                st.rejectedStrokes, st.gapFillStrokes, st.pixelsPainted);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool quick = false, with4k = true;
    int repeat = 1, threads = 0;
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
        else {
            std::fprintf(stderr, "usage: velmora_bench [--quick] [--repeat N] [--threads N] [--no-4k]\n");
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

    std::printf("threads: %d (0 = one per core, %d here)\n", threads, Detail::parallelThreads());
    std::map<std::string, Totals> bySize;
    std::vector<unsigned char> out;
    for (const Source& s : sources) {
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

    // The same frame on 1 and on 8 worker threads must give the same bytes.
    const Source& check = sources.front();
    const Velmora_paramsCalc calc(findPreset("Default")->values);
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

// Paints frames with the engine set to eight threads and prints how many
// workers its pool got, then one hash per painting. Run under the thread
// limit shim, it shows what the engine does when threads cannot be started.
#include "Filter.h"
#include "LocalRandom.h"
#include "ParallelRows.h"
#include "Presets.h"
#include "VelmoraParams.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <vector>

using namespace Selvo;

namespace {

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

int main()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    Detail::setParallelThreads(8);
    std::printf("workers %d\n", Detail::TaskPool::instance().workerCount());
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

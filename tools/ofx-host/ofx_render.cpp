// Paints PNG frames through the OpenFX plug-in as a host would: the test
// host loads the VelmoraVideoOFX bundle, describes it in the filter context,
// makes one instance, chooses a preset and parameter values through the
// plug-in's own change round trip, renders every frame (the plug-in hands it
// to its filter application, which runs the engine) and writes the painted
// frames as PNG files.
//
//   velmora_ofx_render [--bundle DIR] [--preset NAME] [--set ID=VALUE]...
//                      [--depth byte|short|float] [--out DIR] [--list] FRAME.png...
#include "OfxHarness.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Selvo::OFX::Harness;

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: velmora_ofx_render [--bundle DIR] [--preset NAME] [--set ID=VALUE]...\n"
                 "                          [--depth byte|short|float] [--out DIR] [--list] FRAME.png...\n"
                 "  --bundle  the VelmoraVideoOFX.ofx.bundle folder (default: the built one)\n"
                 "  --preset  a preset name as the plug-in lists it, with or without \"SELVO \"\n"
                 "  --set     a parameter value by the filter application's id, e.g. --set 23=40\n"
                 "  --depth   the host image depth handed to the plug-in (default byte)\n"
                 "  --out     folder of the painted frames (default ./painted)\n"
                 "  --list    print the preset names and exit\n");
}

std::string withoutSelvo(const std::string &name)
{
    return name.rfind("SELVO ", 0) == 0 ? name.substr(6) : name;
}

double toHost(Depth d, int b)
{
    if (d == Depth::Short)
        return b * 257.0;
    if (d == Depth::Float)
        return static_cast<double>(static_cast<float>(b) / 255.0f);
    return b;
}

int toByte(Depth d, double v)
{
    double b = v;
    if (d == Depth::Short)
        b = v / 257.0;
    else if (d == Depth::Float)
        b = v * 255.0;
    if (!(b > 0))
        return 0;
    if (b >= 255)
        return 255;
    return static_cast<int>(b + 0.5);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    std::string bundle = VELMORA_OFX_BUNDLE;
    std::string preset;
    std::string outDir = "painted";
    std::vector<std::pair<int, double>> sets;
    std::vector<std::string> frames;
    Depth depth = Depth::Byte;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--bundle")
            bundle = next();
        else if (a == "--preset")
            preset = next();
        else if (a == "--out")
            outDir = next();
        else if (a == "--list")
            list = true;
        else if (a == "--depth") {
            const std::string d = next();
            if (d == "byte")
                depth = Depth::Byte;
            else if (d == "short")
                depth = Depth::Short;
            else if (d == "float")
                depth = Depth::Float;
            else {
                usage();
                return 2;
            }
        } else if (a == "--set") {
            const std::string s = next();
            const auto eq = s.find('=');
            char *end = nullptr;
            const long id = eq == std::string::npos ? -1 : std::strtol(s.c_str(), &end, 10);
            if (eq == std::string::npos || end != s.c_str() + eq || id <= 0) {
                std::fprintf(stderr, "velmora_ofx_render: --set wants ID=VALUE, not '%s'\n", s.c_str());
                return 2;
            }
            sets.emplace_back(static_cast<int>(id), std::atof(s.c_str() + eq + 1));
        } else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            usage();
            return 2;
        } else
            frames.push_back(a);
    }
    if (frames.empty() && !list) {
        usage();
        return 2;
    }

    try {
        Library lib(bundle);
        int status = 0;
        {
            Host host;
            Plugin plugin(host, lib.plugin(0));
            if (plugin.load() != kOfxStatOK || plugin.describe() != kOfxStatOK ||
                plugin.describeInContext(kOfxImageEffectContextFilter) != kOfxStatOK) {
                std::fprintf(stderr, "velmora_ofx_render: the plug-in did not start (%s)\n", bundle.c_str());
                return 1;
            }
            OfxStatus st = kOfxStatFailed;
            Instance &inst = plugin.createInstance(kOfxImageEffectContextFilter, &st);
            if (st != kOfxStatOK) {
                std::fprintf(stderr, "velmora_ofx_render: no effect instance (%d)\n", st);
                return 1;
            }
            Param *presets = inst.findParam("P_27");
            const std::vector<std::string> names =
                presets ? presets->props().strings(kOfxParamPropChoiceOption) : std::vector<std::string>();
            if (list) {
                for (size_t i = 1; i < names.size(); ++i)
                    std::printf("%s\n", names[i].c_str());
                return 0;
            }
            if (!preset.empty()) {
                int index = -1;
                for (size_t i = 1; i < names.size(); ++i)
                    if (names[i] == preset || withoutSelvo(names[i]) == withoutSelvo(preset))
                        index = static_cast<int>(i);
                if (index < 0) {
                    std::fprintf(stderr, "velmora_ofx_render: no preset '%s'; --list shows them\n", preset.c_str());
                    return 2;
                }
                if (inst.userEdit("P_27", {double(index)}) != kOfxStatOK) {
                    std::fprintf(stderr, "velmora_ofx_render: choosing the preset failed\n");
                    return 1;
                }
            }
            for (const auto &s : sets) {
                const std::string name = "P_" + std::to_string(s.first);
                if (!inst.findParam(name) || !hasValue(inst.param(name).kind())) {
                    std::fprintf(stderr, "velmora_ofx_render: no parameter with id %d\n", s.first);
                    return 2;
                }
                if (inst.userEdit(name, {s.second}) != kOfxStatOK) {
                    std::fprintf(stderr, "velmora_ofx_render: setting %s failed\n", name.c_str());
                    return 1;
                }
            }

            QDir().mkpath(QString::fromStdString(outDir));
            for (size_t f = 0; f < frames.size(); ++f) {
                QImage in(QString::fromStdString(frames[f]));
                if (in.isNull()) {
                    std::fprintf(stderr, "velmora_ofx_render: cannot read %s\n", frames[f].c_str());
                    status = 1;
                    continue;
                }
                const bool alpha = in.hasAlphaChannel();
                in = in.convertToFormat(QImage::Format_RGBA8888);
                const int w = in.width(), h = in.height();
                ImageDesc desc;
                desc.depth = depth;
                desc.components = alpha ? Components::RGBA : Components::RGB;
                desc.bounds = OfxRectI{0, 0, w, h};
                auto src = makeImage(desc);
                auto dst = makeImage(desc);
                // Host rows run upward, image rows downward.
                src->fill([&](int x, int y, int c) { return toHost(depth, in.constScanLine(h - 1 - y)[x * 4 + c]); });
                inst.clip("Source").setImage(src);
                inst.clip("Output").setImage(dst);

                const auto t0 = std::chrono::steady_clock::now();
                const OfxStatus rs = inst.render(static_cast<double>(f), desc.bounds);
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                if (rs != kOfxStatOK) {
                    std::fprintf(stderr, "velmora_ofx_render: rendering %s failed (%d)\n", frames[f].c_str(), rs);
                    status = 1;
                    continue;
                }
                QImage out(w, h, QImage::Format_RGBA8888);
                for (int y = 0; y < h; ++y) {
                    uchar *line = out.scanLine(h - 1 - y);
                    for (int x = 0; x < w; ++x)
                        for (int c = 0; c < 4; ++c)
                            line[x * 4 + c] =
                                static_cast<uchar>(c == 3 && !alpha ? 255 : toByte(depth, dst->get(x, y, c)));
                }
                const QString path = QDir(QString::fromStdString(outDir))
                                         .filePath(QFileInfo(QString::fromStdString(frames[f])).completeBaseName() +
                                                   QStringLiteral(".png"));
                if (!out.save(path, "PNG")) {
                    std::fprintf(stderr, "velmora_ofx_render: cannot write %s\n", path.toUtf8().constData());
                    status = 1;
                    continue;
                }
                std::printf("%s -> %s (%dx%d, %.0f ms)\n", frames[f].c_str(), path.toUtf8().constData(), w, h, ms);
            }
            plugin.destroyInstance(inst);
            plugin.unload();
        }
        // Unloading the binary ends the filter application.
        lib.unload();
        return status;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "velmora_ofx_render: %s\n", e.what());
        return 1;
    }
}

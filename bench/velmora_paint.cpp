// Paints frames with a built-in preset and writes the paintings as PNG.
//
//   velmora_paint [--preset NAME] [--out DIR] [--threads N] [--list] [FRAME.png ...]
//
// Without frames it paints the project's sample frames. NAME is a preset's
// name as the preset list shows it ("SELVO Abstract"), with or without the
// "SELVO " prefix, in any letter case; the default is "Default".

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <string>

#include "FrameSource.h"
#include "Filter.h"
#include "ParallelRows.h"
#include "Presets.h"

using namespace Selvo;

namespace {

const Preset* findPreset(const QString& wanted)
{
    const QString key = wanted.trimmed().toLower();
    for (const Preset& p : builtinPresets()) {
        const QString name = QString::fromStdString(p.name).toLower();
        if (name == key || name == QStringLiteral("selvo ") + key)
            return &p;
    }
    return nullptr;
}

QString slug(const std::string& name)
{
    QString s = QString::fromStdString(name).toLower();
    for (QChar& c : s)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('-');
    return s;
}

int usage()
{
    std::fprintf(stderr, "usage: velmora_paint [--preset NAME] [--out DIR] [--threads N] [--list] [FRAME.png ...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString presetName = QStringLiteral("Default");
    QString outDir = QStringLiteral("painted");
    QStringList frames;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--list")) {
            for (const Preset& p : builtinPresets())
                std::printf("%s\n", p.name.c_str());
            return 0;
        } else if ((a == QLatin1String("--preset") || a == QLatin1String("--out") || a == QLatin1String("--threads")) &&
                   i + 1 < args.size()) {
            const QString v = args[++i];
            if (a == QLatin1String("--preset"))
                presetName = v;
            else if (a == QLatin1String("--out"))
                outDir = v;
            else
                Detail::setParallelThreads(v.toInt());
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage();
        } else {
            frames << a;
        }
    }
    if (frames.isEmpty()) {
        const QDir dir(QStringLiteral(VELMORA_SAMPLE_FRAMES_DIR));
        for (const QString& f : dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name))
            frames << dir.filePath(f);
    }
    if (frames.isEmpty()) {
        std::fprintf(stderr, "velmora_paint: no frames to paint\n");
        return 1;
    }
    const Preset* preset = findPreset(presetName);
    if (!preset) {
        std::fprintf(stderr, "velmora_paint: unknown preset \"%s\" (--list shows them)\n", qPrintable(presetName));
        return 2;
    }
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "velmora_paint: cannot create %s\n", qPrintable(outDir));
        return 1;
    }
    // The engine's trace lines are for the server's log, not for this tool.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    const Velmora_paramsCalc calc(preset->values);
    int failures = 0;
    for (const QString& path : frames) {
        Tools::ArgbFrame in;
        if (!Tools::loadFrame(path, in)) {
            std::fprintf(stderr, "velmora_paint: cannot read %s\n", qPrintable(path));
            ++failures;
            continue;
        }
        Tools::ArgbFrame out = in;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = Filter({in.width, in.height}, in.bytes.data(), 4 * in.width, out.bytes.data(), 4 * in.width,
                               0, calc);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) {
            std::fprintf(stderr, "velmora_paint: %s (%d x %d) was not painted\n", qPrintable(path), in.width,
                         in.height);
            ++failures;
            continue;
        }
        const QString target =
            QDir(outDir).filePath(QFileInfo(path).completeBaseName() + QLatin1Char('-') + slug(preset->name) +
                                  QStringLiteral(".png"));
        if (!Tools::saveFrame(target, out)) {
            std::fprintf(stderr, "velmora_paint: cannot write %s\n", qPrintable(target));
            ++failures;
            continue;
        }
        std::printf("%s -> %s (%d x %d, %s, %.0f ms)\n", qPrintable(path), qPrintable(target), in.width, in.height,
                    preset->name.c_str(), ms);
    }
    return failures == 0 ? 0 : 1;
}

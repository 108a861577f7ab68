// Paints frames with a built-in preset and writes the paintings as PNG.
//
//   velmora_paint [--preset NAME] [--out DIR] [--threads N] [--list] [--] [FRAME.png ...]
//
// Without frames it paints the project's sample frames. NAME is a preset's
// name as the preset list shows it ("SELVO Abstract"), with or without the
// "SELVO " prefix, in any letter case; the default is "Default". N is the
// engine's worker threads (0, the default: one per core).
//
// The frames follow the rules of the render program (the plug-in road of
// scripts/paint.sh): every frame must be a PNG image of at most
// kMaxFramePixels pixels that decodes completely, no two may be written to
// the same file and no painting may be a listed frame, else nothing starts
// (exit 2); each frame is painted as the check read it; an opaque frame
// comes out as an opaque (RGB) picture; a picture is written complete or
// not at all; a stop signal (Ctrl-C, SIGTERM, SIGHUP) ends the run at once
// with 128 + the signal's number; a closed standard output only silences
// the lines, the frames go on.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "AddressLimit.h"
#include "FrameFiles.h"
#include "FrameSource.h"
#include "Filter.h"
#include "ParallelRows.h"
#include "Presets.h"
#include "ShownNames.h"
#include "StopSignals.h"

using namespace Selvo;

namespace {

constexpr int kMaxThreads = 1024;
// The largest frame this road paints, in pixels (8192 x 4096; an 8K UHD
// frame of 7680 x 4320 fits): the engine needs about 100 bytes a pixel
// while it paints, some 3.4 GB here. A larger frame is refused from its
// header, before its pixels are read.
constexpr long long kMaxFramePixels = 1LL << 25;

void fail(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    Tools::printProblem(stderr, "velmora_paint", format, ap);
    va_end(ap);
}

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
    std::fprintf(stderr,
                 "usage: velmora_paint [--preset NAME] [--out DIR] [--threads N] [--list] [--] [FRAME.png ...]\n");
    return 2;
}

// A whole number of threads from 0 to kMaxThreads, or -1.
int threadCount(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    return ok && !text.startsWith(QLatin1Char('+')) && n >= 0 && n <= kMaxThreads ? n : -1;
}

// The painting as a picture: opaque frames stay opaque pictures.
QImage pictureOf(const Tools::ArgbFrame& f, bool alpha)
{
    QImage image(f.width, f.height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    if (image.isNull())
        return image; // no memory for it: the frame fails for want of memory
    for (int y = 0; y < f.height; ++y) {
        const unsigned char* in = f.bytes.data() + 4 * static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width);
        uchar* line = image.scanLine(y);
        for (int x = 0; x < f.width; ++x) {
            if (alpha) {
                reinterpret_cast<QRgb*>(line)[x] = qRgba(in[4 * x + 1], in[4 * x + 2], in[4 * x + 3], in[4 * x]);
            } else {
                line[3 * x] = in[4 * x + 1];
                line[3 * x + 1] = in[4 * x + 2];
                line[3 * x + 2] = in[4 * x + 3];
            }
        }
    }
    return image;
}

// Why this road does not paint a frame of `size`, or empty.
std::string sizeProblem(const QSize& size)
{
    if (static_cast<long long>(size.width()) * size.height() <= kMaxFramePixels)
        return std::string();
    return "a frame of " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
           " pixels is larger than this road paints (at most " + std::to_string(kMaxFramePixels) + " pixels)";
}

[[noreturn]] void stopped(std::size_t painted, std::size_t total)
{
    std::fflush(stdout);
    fail("%s", Tools::stopReport(painted, total).c_str());
    // The engine may still be painting on its threads; nothing is left to
    // tidy (a picture being written is only put in place when complete).
    std::_Exit(Tools::stopStatus(Tools::stopSignal()));
}

} // namespace

int main(int argc, char** argv)
{
    Tools::keepStandardStreams();
    Detail::fitAllocatorToAddressLimit();
    QCoreApplication app(argc, argv);
    // Paths stay the bytes the user gave (argv itself, not Qt's decoded
    // arguments): a name in another encoding than the locale's reaches the
    // system unchanged.
    std::string presetName = "Default";
    std::string outDir = "painted";
    std::vector<std::string> frames;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // After "--" every argument is a frame, also one named like an
        // option.
        if (optionsEnded) {
            frames.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--list") {
            for (const Preset& p : builtinPresets())
                std::printf("%s\n", p.name.c_str());
            return 0;
        } else if (a == "--preset" || a == "--out" || a == "--threads") {
            if (i + 1 >= argc) {
                fail("%s wants a value", a.c_str());
                return 2;
            }
            const std::string v = argv[++i];
            if (a == "--preset") {
                presetName = v;
            } else if (a == "--out") {
                outDir = v;
            } else {
                const int n = threadCount(QString::fromLocal8Bit(v.c_str()));
                if (n < 0) {
                    fail("--threads wants a whole number from 0 (one per core) to %d, not %s", kMaxThreads,
                         Tools::quotedValue(v).c_str());
                    return 2;
                }
                Detail::setParallelThreads(n);
            }
        } else if (a.rfind("--", 0) == 0) {
            return usage();
        } else {
            frames.push_back(a);
        }
    }
    if (frames.empty()) {
        const QDir dir(QStringLiteral(VELMORA_SAMPLE_FRAMES_DIR));
        for (const QString& f : dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name))
            frames.push_back(QFile::encodeName(dir.filePath(f)).toStdString());
    }
    if (frames.empty()) {
        fail("no frames to paint");
        return 1;
    }
    const Preset* preset = findPreset(QString::fromLocal8Bit(presetName.c_str()));
    if (!preset) {
        fail("no preset %s; --list shows them", Tools::quotedValue(presetName).c_str());
        return 2;
    }
    const std::string suffix = "-" + slug(preset->name).toStdString() + ".png";
    auto targetOf = [&](const std::string& frame) { return Tools::pathIn(outDir, Tools::baseNameOf(frame) + suffix); };
    Tools::installStopSignals();
    Tools::outliveClosedOutput();
    Tools::outliveFileSizeLimit();
    Tools::RunRules rules;
    rules.targetOf = targetOf;
    rules.outputFolder = outDir;
    rules.sizeProblem = sizeProblem;
    rules.keepGoing = [] { return Tools::stopSignal() == 0; };
    Tools::CheckedFrames checked;
    const std::string problem = checked.check(frames, rules);
    if (!problem.empty()) {
        fail("%s", problem.c_str());
        return 2;
    }
    if (Tools::stopSignal())
        stopped(0, frames.size());
    int folderStatus = 0;
    const std::string folderProblem = Tools::readyOutputFolder(outDir, &folderStatus);
    if (!folderProblem.empty()) {
        fail("%s", folderProblem.c_str());
        return folderStatus;
    }
    // The engine's trace lines are for the server's log, not for this tool.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    const Velmora_paramsCalc calc(preset->values);
    int failures = 0;
    std::size_t painted = 0;
    // Paints frame `index` into its picture; false, with the reason said,
    // when it fails. A stop signal ends the run from within. Throws when
    // memory or a thread runs out.
    auto paintOne = [&](std::size_t index) {
        const std::string& frame = frames[index];
        std::string why;
        const QImage image = checked.take(index, &why);
        if (Tools::stopSignal())
            stopped(painted, frames.size());
        const bool alpha = image.hasAlphaChannel();
        Tools::ArgbFrame in;
        if (!Tools::frameFromImage(image, in)) {
            fail("%s: %s", Tools::shownName(frame).c_str(), why.c_str());
            return false;
        }
        Tools::ArgbFrame out = in;
        const auto t0 = std::chrono::steady_clock::now();
        bool ok = false;
        // On a thread of its own, so that a stop signal is not kept waiting
        // by a long frame; a stop leaves the process at once.
        const Tools::StoppableWork painting([&] {
            ok = Filter({in.width, in.height}, in.bytes.data(), 4 * in.width, out.bytes.data(), 4 * in.width, 0, calc);
        });
        if (!painting.wait())
            stopped(painted, frames.size());
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) {
            fail("%s (%d x %d) was not painted", Tools::shownName(frame).c_str(), in.width, in.height);
            return false;
        }
        const std::string target = targetOf(frame);
        const QImage picture = pictureOf(out, alpha);
        if (picture.isNull())
            throw std::bad_alloc();
        switch (Tools::savePng(picture, target, [] { return Tools::stopSignal() == 0; }, &why)) {
        case Tools::SaveResult::Written:
            std::printf("%s -> %s (%d x %d, %s, %.0f ms)\n", Tools::shownName(frame).c_str(),
                        Tools::shownName(target).c_str(), in.width, in.height, preset->name.c_str(), ms);
            std::fflush(stdout);
            return true;
        case Tools::SaveResult::Stopped:
            stopped(painted, frames.size());
        case Tools::SaveResult::Failed:
            break;
        }
        fail("%s: %s", Tools::shownName(frame).c_str(), why.c_str());
        return false;
    };
    for (std::size_t index = 0; index < frames.size(); ++index) {
        if (Tools::stopSignal())
            stopped(painted, frames.size());
        // A frame that does not fit in memory, or finds no thread for its
        // painting, fails with the reason; the others go on.
        std::string lack;
        try {
            if (paintOne(index))
                ++painted;
            else
                ++failures;
            continue;
        } catch (const std::bad_alloc&) {
            lack = Tools::notEnoughMemoryFor(checked.size(index), std::string());
        } catch (const std::system_error& e) {
            lack = Tools::notEnoughMemoryFor(checked.size(index), e.what());
        }
        fail("%s: %s", Tools::shownName(frames[index]).c_str(), lack.c_str());
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}

// Paints PNG frames through the OpenFX plug-in as a host would: this host
// loads the VelmoraVideoOFX bundle, describes it in the filter context, makes
// one instance, chooses a preset and parameter values through the plug-in's
// own change round trip, renders every frame (the plug-in hands it to its
// filter application, which runs the engine) and writes the painted frames
// as PNG files.
//
//   velmora_ofx_render [--bundle DIR] [--preset NAME] [--set ID=VALUE]...
//                      [--depth byte|short|float] [--out DIR] [--list] FRAME.png...
//
// What the user sees: one progress line per frame on standard output (frame
// n of N, elapsed and estimated remaining time) and one summary line at the
// end. Everything the plug-in and its filter application write to standard
// error goes to "render.log" in the output folder instead; its path is
// printed first, and its last lines follow the reason when a frame fails.
// Errors are one line each on standard error; the exit status is 0 when
// every frame was painted, 1 when one failed or the plug-in did not start,
// 2 for wrong arguments or frames that cannot be painted at all.
#include "OfxHarness.h"

#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace Selvo::OFX::Harness;

namespace {

const char *const kLogName = "render.log";
constexpr int kTailLines = 12;

// The terminal's standard error, kept before the plug-in's chatter is sent
// to the log file.
FILE *userErr = stderr;

void fail(const char *format, ...)
{
    std::fputs("velmora_ofx_render: ", userErr);
    va_list ap;
    va_start(ap, format);
    std::vfprintf(userErr, format, ap);
    va_end(ap);
    std::fputc('\n', userErr);
    std::fflush(userErr);
}

void usage(FILE *to)
{
    std::fprintf(to,
                 "usage: velmora_ofx_render [--bundle DIR] [--preset NAME] [--set ID=VALUE]...\n"
                 "                          [--depth byte|short|float] [--out DIR] [--list] FRAME.png...\n"
                 "  --bundle  the VelmoraVideoOFX.ofx.bundle folder (default: the built one)\n"
                 "  --preset  a preset name as the plug-in lists it, with or without \"SELVO \", any letter case\n"
                 "  --set     a parameter value by the filter application's id, e.g. --set 23=40\n"
                 "  --depth   the host image depth handed to the plug-in (default byte)\n"
                 "  --out     folder of the painted frames and of render.log (default ./painted)\n"
                 "  --list    print the preset names and exit\n");
}

// A preset name as users may type it: any letter case, with or without the
// "SELVO " prefix, spaces around it ignored.
QString presetKey(const std::string &name)
{
    QString key = QString::fromStdString(name).trimmed().toLower();
    if (key.startsWith(QStringLiteral("selvo ")))
        key = key.mid(6).trimmed();
    return key;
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

std::string seconds(double s)
{
    char text[32];
    if (s < 60)
        std::snprintf(text, sizeof text, "%.1f s", s);
    else
        std::snprintf(text, sizeof text, "%d min %02d s", static_cast<int>(s) / 60, static_cast<int>(s) % 60);
    return text;
}

// While it lives, standard error goes nowhere: the PNG library prints its
// own complaints there when it reads a broken file.
class QuietStderr {
public:
    QuietStderr()
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDERR_FILENO);
            ::close(null);
        }
    }
    ~QuietStderr()
    {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

private:
    int saved_ = -1;
};

// Why a frame cannot be painted at all, or empty when it looks like a PNG
// image that can be read.
std::string frameProblem(const std::string &path)
{
    const QuietStderr quiet;
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists())
        return "no such file";
    if (info.isDir())
        return "is a folder, not a PNG image";
    if (!info.isReadable())
        return "cannot be read (permission denied)";
    QImageReader reader(info.filePath());
    reader.setDecideFormatFromContent(true);
    if (reader.format() != "png")
        return "not a PNG image";
    if (!reader.size().isValid() || reader.size().isEmpty())
        return "not a readable PNG image";
    return std::string();
}

// Standard error of this process (and so of the filter application it
// starts) goes into a log file from here on; the terminal's standard error
// stays reachable through userErr.
class ChatterLog {
public:
    bool open(const std::string &path)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const int saved = ::dup(STDERR_FILENO);
        FILE *terminal = saved >= 0 ? ::fdopen(saved, "w") : nullptr;
        if (!terminal) {
            if (saved >= 0)
                ::close(saved);
            ::close(fd);
            return false;
        }
        std::fflush(stderr);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
        ::fcntl(saved, F_SETFD, FD_CLOEXEC);
        userErr = terminal;
        path_ = path;
        return true;
    }

    const std::string &path() const { return path_; }

    // The last lines of the log, each indented, for the terminal.
    void printTail(FILE *to) const
    {
        std::fflush(stderr);
        std::ifstream in(path_);
        std::deque<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty())
                continue;
            lines.push_back(line);
            if (lines.size() > kTailLines)
                lines.pop_front();
        }
        if (lines.empty())
            return;
        std::fprintf(to, "  last lines of %s:\n", path_.c_str());
        for (const std::string &l : lines)
            std::fprintf(to, "  | %s\n", l.c_str());
        std::fflush(to);
    }

private:
    std::string path_;
};

// Frame n of N with the elapsed and the estimated remaining time.
class Progress {
public:
    explicit Progress(size_t total) : total_(total), start_(std::chrono::steady_clock::now()) {}

    void frameDone(size_t index, bool painted, double frameSeconds, const std::string &text)
    {
        ++done_;
        if (painted) {
            ++painted_;
            paintSeconds_ += frameSeconds;
        }
        const double elapsed = elapsedSeconds();
        std::string line = "frame " + std::to_string(index + 1) + " of " + std::to_string(total_) + ": " + text +
                           "; elapsed " + seconds(elapsed);
        if (done_ < total_)
            line += ", about " + seconds(elapsed / done_ * (total_ - done_)) + " left";
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    size_t painted() const { return painted_; }
    size_t failed() const { return done_ - painted_; }
    double meanSeconds() const { return painted_ ? paintSeconds_ / painted_ : 0.0; }

private:
    double elapsedSeconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

    size_t total_;
    size_t done_ = 0;
    size_t painted_ = 0;
    double paintSeconds_ = 0;
    std::chrono::steady_clock::time_point start_;
};

struct Options {
    std::string bundle = VELMORA_OFX_BUNDLE;
    std::string preset;
    std::string outDir = "painted";
    std::vector<std::pair<int, double>> sets;
    std::vector<std::string> frames;
    Depth depth = Depth::Byte;
    bool list = false;
};

// 0 to go on, else the exit status.
int parse(int argc, char **argv, Options &o, bool &helped)
{
    helped = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool takesValue = a == "--bundle" || a == "--preset" || a == "--out" || a == "--depth" || a == "--set";
        if (takesValue && i + 1 >= argc) {
            fail("%s wants a value; --help shows the usage", a.c_str());
            return 2;
        }
        if (a == "--bundle")
            o.bundle = argv[++i];
        else if (a == "--preset")
            o.preset = argv[++i];
        else if (a == "--out")
            o.outDir = argv[++i];
        else if (a == "--list")
            o.list = true;
        else if (a == "--depth") {
            const std::string d = argv[++i];
            if (d == "byte")
                o.depth = Depth::Byte;
            else if (d == "short")
                o.depth = Depth::Short;
            else if (d == "float")
                o.depth = Depth::Float;
            else {
                fail("--depth is byte, short or float, not '%s'", d.c_str());
                return 2;
            }
        } else if (a == "--set") {
            const std::string s = argv[++i];
            const auto eq = s.find('=');
            char *end = nullptr;
            const long id = eq == std::string::npos ? -1 : std::strtol(s.c_str(), &end, 10);
            char *valueEnd = nullptr;
            const double value = eq == std::string::npos ? 0 : std::strtod(s.c_str() + eq + 1, &valueEnd);
            if (eq == std::string::npos || end != s.c_str() + eq || id <= 0 || id > 100000 ||
                valueEnd == s.c_str() + eq + 1 || *valueEnd != '\0') {
                fail("--set wants ID=VALUE, not '%s'", s.c_str());
                return 2;
            }
            o.sets.emplace_back(static_cast<int>(id), value);
        } else if (a == "-h" || a == "--help") {
            usage(stdout);
            helped = true;
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            fail("unknown option %s; --help shows the usage", a.c_str());
            return 2;
        } else
            o.frames.push_back(a);
    }
    if (o.frames.empty() && !o.list) {
        fail("no frames to paint; --help shows the usage");
        return 2;
    }
    return 0;
}

QString outputPathOf(const Options &o, const std::string &frame)
{
    return QDir(QString::fromStdString(o.outDir))
        .absoluteFilePath(QFileInfo(QString::fromStdString(frame)).completeBaseName() + QStringLiteral(".png"));
}

// Every frame must be a readable PNG image, no two frames may be written to
// the same output file, and no painting may replace a frame it was made
// from (a frame inside the output folder).
int checkFrames(const Options &o)
{
    std::map<QString, std::string> targets;
    for (const std::string &frame : o.frames) {
        const std::string problem = frameProblem(frame);
        if (!problem.empty()) {
            fail("%s: %s", frame.c_str(), problem.c_str());
            return 2;
        }
        const QString target = outputPathOf(o, frame);
        const QFileInfo existing(target);
        if (existing.exists() &&
            existing.canonicalFilePath() == QFileInfo(QString::fromStdString(frame)).canonicalFilePath()) {
            fail("%s would be overwritten by its own painting; choose another output folder", frame.c_str());
            return 2;
        }
        const auto seen = targets.emplace(target, frame);
        if (!seen.second) {
            fail("%s and %s would both be written to %s", seen.first->second.c_str(), frame.c_str(),
                 target.toUtf8().constData());
            return 2;
        }
    }
    return 0;
}

// The messages the plug-in posted through the host's message suite since
// `from`, as one line.
std::string postedSince(Host &host, size_t from)
{
    const std::vector<MessageRecord> all = host.messages();
    std::string text;
    for (size_t i = from; i < all.size(); ++i) {
        std::string t = all[i].text;
        for (char &c : t)
            if (c == '\n' || c == '\r')
                c = ' ';
        while (!t.empty() && t.back() == ' ')
            t.pop_back();
        if (t.empty())
            continue;
        text += (text.empty() ? "" : "; ") + t;
    }
    return text;
}

// Paints one frame; on failure `reason` says why in one line.
bool paintFrame(Instance &inst, const Options &o, size_t index, QString &outPath, QSize &size, std::string &reason)
{
    QImage in(QString::fromStdString(o.frames[index]), "PNG");
    if (in.isNull()) {
        reason = "cannot read the PNG image";
        return false;
    }
    const bool alpha = in.hasAlphaChannel();
    in = in.convertToFormat(QImage::Format_RGBA8888);
    const int w = in.width(), h = in.height();
    size = QSize(w, h);
    ImageDesc desc;
    desc.depth = o.depth;
    desc.components = alpha ? Components::RGBA : Components::RGB;
    desc.bounds = OfxRectI{0, 0, w, h};
    auto src = makeImage(desc);
    auto dst = makeImage(desc);
    // Host rows run upward, image rows downward.
    src->fill([&](int x, int y, int c) { return toHost(o.depth, in.constScanLine(h - 1 - y)[x * 4 + c]); });
    inst.clip("Source").setImage(src);
    inst.clip("Output").setImage(dst);

    Host &host = inst.host();
    const size_t posted = host.messages().size();
    // Everything a host sends around a frame: clip preferences, sequence
    // bracket, region of definition, regions of interest, is-identity.
    const OfxStatus rs = inst.renderFrame(static_cast<double>(index), desc.bounds);
    if (rs != kOfxStatOK) {
        const std::string message = postedSince(host, posted);
        reason = "the plug-in failed the frame (status " + std::to_string(rs) + ")";
        if (!message.empty())
            reason += ": " + message;
        return false;
    }
    // An opaque frame stays an opaque picture.
    const int n = alpha ? 4 : 3;
    QImage out(w, h, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar *line = out.scanLine(h - 1 - y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c)
                line[x * n + c] = static_cast<uchar>(toByte(o.depth, dst->get(x, y, c)));
    }
    outPath = outputPathOf(o, o.frames[index]);
    if (!out.save(outPath, "PNG")) {
        reason = "cannot write " + outPath.toStdString();
        return false;
    }
    return true;
}

// Chooses the preset and the --set values through the plug-in's round trip.
// 0 to go on, else the exit status.
int applySettings(Instance &inst, const Options &o, const std::vector<std::string> &presetNames)
{
    if (!o.preset.empty()) {
        int index = -1;
        for (size_t i = 1; i < presetNames.size(); ++i)
            if (presetNames[i] == o.preset || (index < 0 && presetKey(presetNames[i]) == presetKey(o.preset)))
                index = static_cast<int>(i);
        if (index < 0) {
            fail("no preset '%s'; --list shows them", o.preset.c_str());
            return 2;
        }
        if (inst.userEdit("P_27", {double(index)}) != kOfxStatOK) {
            fail("choosing the preset '%s' failed", o.preset.c_str());
            return 1;
        }
    }
    for (const auto &s : o.sets) {
        const std::string name = "P_" + std::to_string(s.first);
        if (!inst.findParam(name) || !hasValue(inst.param(name).kind())) {
            fail("no parameter with id %d", s.first);
            return 2;
        }
        if (inst.userEdit(name, {s.second}) != kOfxStatOK) {
            fail("setting %s to %g failed", name.c_str(), s.second);
            return 1;
        }
    }
    return 0;
}

int run(const Options &o, ChatterLog &log)
{
    Library lib(o.bundle);
    int status = 0;
    {
        Host host;
        Plugin plugin(host, lib.plugin(0));
        if (!actionSucceeded(kOfxActionLoad, plugin.load()) ||
            !actionSucceeded(kOfxActionDescribe, plugin.describe()) ||
            !actionSucceeded(kOfxImageEffectActionDescribeInContext,
                             plugin.describeInContext(kOfxImageEffectContextFilter))) {
            fail("the plug-in in %s did not start; see %s", o.bundle.c_str(), log.path().c_str());
            log.printTail(userErr);
            return 1;
        }
        OfxStatus st = kOfxStatFailed;
        Instance &inst = plugin.createInstance(kOfxImageEffectContextFilter, &st);
        if (!actionSucceeded(kOfxActionCreateInstance, st)) {
            fail("the plug-in made no effect instance (status %d); see %s", st, log.path().c_str());
            log.printTail(userErr);
            return 1;
        }
        Param *presets = inst.findParam("P_27");
        const std::vector<std::string> names =
            presets ? presets->props().strings(kOfxParamPropChoiceOption) : std::vector<std::string>();
        if (o.list) {
            for (size_t i = 1; i < names.size(); ++i)
                std::printf("%s\n", names[i].c_str());
            return 0;
        }
        if (const int bad = applySettings(inst, o, names))
            return bad;
        // Said once the plug-in runs with the chosen settings, so that a
        // mistyped preset is not announced as a painting.
        std::printf("painting %zu frame%s; messages of the plug-in go to %s\n", o.frames.size(),
                    o.frames.size() == 1 ? "" : "s", log.path().c_str());
        std::fflush(stdout);

        Progress progress(o.frames.size());
        for (size_t f = 0; f < o.frames.size(); ++f) {
            QString outPath;
            QSize size;
            std::string reason;
            const auto t0 = std::chrono::steady_clock::now();
            const bool painted = paintFrame(inst, o, f, outPath, size, reason);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (painted) {
                char done[64];
                std::snprintf(done, sizeof done, " (%dx%d, %.2f s)", size.width(), size.height(), s);
                progress.frameDone(f, true, s, o.frames[f] + " -> " + outPath.toStdString() + done);
            } else {
                progress.frameDone(f, false, s, o.frames[f] + " FAILED");
                fail("%s: %s", o.frames[f].c_str(), reason.c_str());
                log.printTail(userErr);
                status = 1;
            }
        }
        std::printf("%zu frame%s painted, %zu failed, %.2f s per frame on average; images in %s\n",
                    progress.painted(), progress.painted() == 1 ? "" : "s", progress.failed(), progress.meanSeconds(),
                    QDir(QString::fromStdString(o.outDir)).absolutePath().toUtf8().constData());
        std::fflush(stdout);
        plugin.destroyInstance(inst);
        plugin.unload();
    }
    // Unloading the binary ends the filter application.
    lib.unload();
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    // Reading and writing PNG files needs no window system.
    QCoreApplication app(argc, argv);

    Options o;
    bool helped = false;
    if (const int bad = parse(argc, argv, o, helped))
        return bad;
    if (helped)
        return 0;
    if (const int bad = checkFrames(o))
        return bad;

    // The log lives in the output folder; a listing writes no images and
    // keeps its log only when something went wrong.
    std::string logPath;
    if (o.list) {
        logPath = QDir::temp().filePath(QStringLiteral("velmora_ofx_render-%1.log").arg(::getpid())).toStdString();
    } else {
        if (!QDir().mkpath(QString::fromStdString(o.outDir))) {
            fail("cannot create the output folder %s", o.outDir.c_str());
            return 1;
        }
        logPath = QDir(QString::fromStdString(o.outDir)).absoluteFilePath(kLogName).toStdString();
    }
    ChatterLog log;
    if (!log.open(logPath)) {
        fail("cannot write the log file %s: %s", logPath.c_str(), std::strerror(errno));
        return 1;
    }
    int status = 1;
    try {
        status = run(o, log);
    } catch (const std::exception &e) {
        fail("%s; see %s", e.what(), logPath.c_str());
        log.printTail(userErr);
        status = 1;
    }
    if (o.list && status == 0)
        ::unlink(logPath.c_str());
    return status;
}

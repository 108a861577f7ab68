// Paints PNG frames through the OpenFX plug-in as a host would: this host
// loads the VelmoraVideoOFX bundle, describes it in the filter context, makes
// one instance, chooses a preset and parameter values through the plug-in's
// own change round trip, renders every frame (the plug-in hands it to its
// filter application, which runs the engine) and writes the painted frames
// as PNG files.
//
//   velmora_ofx_render [--bundle DIR] [--preset NAME] [--set ID=VALUE]...
//                      [--depth byte|short|float] [--out DIR] [--list] [--] FRAME.png...
//
// What the user sees: one progress line per frame on standard output (frame
// n of N, elapsed and estimated remaining time) and one summary line at the
// end. Everything the plug-in and its filter application write to standard
// error goes to "render.log" in the output folder instead; its path is
// printed first, and its last lines follow the reason when a frame fails.
// Errors are one line each on standard error; the exit status is 0 when
// every frame was painted, 1 when one failed or the plug-in did not start,
// 2 for wrong arguments or frames that cannot be painted at all. A closed
// standard output only silences the lines; the frames go on.
#include "FrameFiles.h"
#include "ImageRows.h"
#include "OfxHarness.h"
#include "Presets.h"
#include "ShownNames.h"
#include "StartedProcesses.h"
#include "StopSignals.h"
#include "VRPC/Messages.h"
#include "WholeFile.h"

#include <QCoreApplication>
#include <QImage>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace Selvo::OFX::Harness;
using Selvo::Tools::CheckedFrames;
using Selvo::Tools::quotedValue;
using Selvo::Tools::shownName;
using Selvo::Tools::stopSignal;

namespace {

const char *const kLogName = "render.log";
constexpr int kTailLines = 12;

// The terminal's standard error, kept before the plug-in's chatter is sent
// to the log file.
FILE *userErr = stderr;

void fail(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    Selvo::Tools::printProblem(userErr, "velmora_ofx_render", format, ap);
    va_end(ap);
}

void usage(FILE *to)
{
    std::fprintf(to,
                 "usage: velmora_ofx_render [--bundle DIR] [--preset NAME] [--set ID=VALUE]...\n"
                 "                          [--depth byte|short|float] [--out DIR] [--list] [--] FRAME.png...\n"
                 "  --bundle  the VelmoraVideoOFX.ofx.bundle folder (default: the built one)\n"
                 "  --preset  a preset name as the plug-in lists it (in its user's language) or untranslated,\n"
                 "            with or without \"SELVO \", any letter case\n"
                 "  --set     a parameter value by the filter application's id, e.g. --set 23=40; a finite\n"
                 "            number within the range declared for it (a choice's item index, 0 or 1 for a check box)\n"
                 "  --depth   the host image depth handed to the plug-in (default byte)\n"
                 "  --out     folder of the painted frames and of render.log (default ./painted)\n"
                 "  --list    print the preset names and exit\n"
                 "TMPDIR moves only this program's own temporary files; the link's mailbox files go to\n"
                 "SELVO_RPC_DIR, else TMP, else TEMP, else /tmp.\n");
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

// An 8-bit value as a component of a host image at depth `d`.
void putComponent(unsigned char *p, Depth d, int b)
{
    storeComponent(p, d,
                   d == Depth::Short   ? b * 257.0
                   : d == Depth::Float ? static_cast<double>(static_cast<float>(b) / 255.0f)
                                       : b);
}

// A component of a host image at depth `d` as an 8-bit value.
int componentByte(const unsigned char *p, Depth d)
{
    double b = componentAt(p, d);
    if (d == Depth::Short)
        b /= 257.0;
    else if (d == Depth::Float)
        b *= 255.0;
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

// Standard error of this process (and so of the filter application it
// starts) goes into a log file from here on; the terminal's standard error
// stays reachable through userErr.
class ChatterLog {
public:
    // Opens the log `path`. What is there already must be a file of the
    // user's own that the log may replace, never what a symbolic link leads
    // to, a second name of another file or another user's file; it stays as
    // it is until keep(). The log is written into a new file beside it,
    // which keep() puts in its place and drop() removes, so that a run
    // refused before it paints leaves an earlier log whole. 0 when it is
    // open, else the exit status, the line said.
    int open(const std::string &path)
    {
        // Without making, emptying or following anything, and without
        // waiting: a FIFO or a link planted there is refused by what it is.
        struct stat st {};
        Selvo::VRPC::FileProblem problem = Selvo::VRPC::FileProblem::None;
        const int fd = Selvo::VRPC::openOwnFileThere(path, st, problem);
        const int error = fd < 0 ? errno : 0;
        if (fd >= 0)
            ::close(fd);
        const std::string refused = Selvo::Tools::otherOutputProblem(problem);
        if (!refused.empty()) {
            fail("%s: %s; the run's log is not written there (remove it or choose another output folder)",
                 shownName(path).c_str(), refused.c_str());
            return 2;
        }
        QByteArray file;
        const int log =
            error == 0 || error == ENOENT
                ? Selvo::openTemporaryBeside(QByteArray(path.data(), static_cast<int>(path.size())), &file)
                : -1;
        if (log < 0) {
            fail("cannot write the log file %s: %s", shownName(path).c_str(),
                 std::strerror(error != 0 && error != ENOENT ? error : errno));
            return 1;
        }
        // An earlier log lends the new one its permissions and group, as an
        // earlier picture does; a new log has those the umask leaves, as a
        // new picture beside it.
        if (fd >= 0)
            Selvo::Tools::keepPermissionsOf(st, log);
        const std::string pending = file.toStdString();
        if (!adopt(log, path)) {
            fail("cannot write the log file %s: %s", shownName(path).c_str(), std::strerror(errno));
            ::unlink(pending.c_str());
            return 1;
        }
        file_ = pending;
        return 0;
    }

    // Puts the log in its place, replacing what was there (once).
    void keep()
    {
        if (file_ == path_)
            return;
        if (::rename(file_.c_str(), path_.c_str()) != 0) {
            fail("cannot put the log file %s in place: %s; it is %s", shownName(path_).c_str(), std::strerror(errno),
                 shownName(file_).c_str());
            path_ = file_;
            return;
        }
        file_ = path_;
    }

    // Removes the log not yet kept; what was at its place stays as it was.
    void drop()
    {
        if (file_ != path_)
            ::unlink(file_.c_str());
        file_ = path_;
    }

    // Takes the open file `fd` (named `path`) as the log; false, with errno
    // saying why, when standard error cannot be moved there.
    bool adopt(int fd, const std::string &path)
    {
        const int saved = ::dup(STDERR_FILENO);
        FILE *terminal = saved >= 0 ? ::fdopen(saved, "w") : nullptr;
        if (!terminal && saved >= 0) {
            // A standard error open for reading only (a shell started with
            // `2>&-` may leave its script there) cannot show the lines; the
            // job goes on without them.
            ::close(saved);
            terminal = std::fopen("/dev/null", "we");
        }
        if (!terminal) {
            const int why = errno;
            ::close(fd);
            errno = why;
            return false;
        }
        std::fflush(stderr);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
        ::fcntl(saved, F_SETFD, FD_CLOEXEC);
        userErr = terminal;
        path_ = file_ = path;
        return true;
    }

    const std::string &path() const { return path_; }

    // The last lines of the log that say something, each indented, for the
    // terminal. The link's notice of its log files, which it prints on
    // every call of the plug-in, stays in the log but not in the tail.
    void printTail(FILE *to) const
    {
        std::fflush(stderr);
        std::ifstream in(file_);
        std::deque<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || isLinkNotice(line))
                continue;
            lines.push_back(line);
            if (lines.size() > kTailLines)
                lines.pop_front();
        }
        if (lines.empty())
            return;
        std::fprintf(to, "  last lines of %s:\n", shownName(path_).c_str());
        for (const std::string &l : lines)
            std::fprintf(to, "  | %s\n", l.c_str());
        std::fflush(to);
    }

private:
    static bool isLinkNotice(const std::string &line)
    {
        return line == "* * *" || line.rfind("Thunk log: ", 0) == 0 || line.rfind("AppLog: ", 0) == 0;
    }

    // The name the log is known by, and the file that holds it (another
    // one until it is kept).
    std::string path_, file_;
};

// Frame n of N with the elapsed and the estimated remaining time. The
// estimate comes from the frames' own painting times: the seconds per pixel
// of the frames painted so far, times the pixels of the frames still to
// come (a large frame says little about a small one, and the time before
// the first frame nothing at all).
class Progress {
public:
    explicit Progress(std::vector<double> pixels)
        : pixels_(std::move(pixels)), start_(std::chrono::steady_clock::now())
    {
    }

    void frameDone(size_t index, bool painted, double frameSeconds, const std::string &text)
    {
        ++done_;
        if (painted) {
            ++painted_;
            paintSeconds_ += frameSeconds;
            paintedPixels_ += pixels_[index];
        }
        const size_t total = pixels_.size();
        std::string line = "frame " + std::to_string(index + 1) + " of " + std::to_string(total) + ": " + text +
                           "; elapsed " + seconds(elapsedSeconds());
        if (done_ < total && paintedPixels_ > 0) {
            double left = 0;
            for (size_t i = index + 1; i < total; ++i)
                left += pixels_[i];
            line += ", about " + seconds(paintSeconds_ / paintedPixels_ * left) + " left";
        }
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

    std::vector<double> pixels_;
    size_t done_ = 0;
    size_t painted_ = 0;
    double paintSeconds_ = 0;
    double paintedPixels_ = 0;
    std::chrono::steady_clock::time_point start_;
};

// A parameter value given with --set: the filter application's id, the
// value, and the value as the user typed it.
struct SetValue {
    int id = 0;
    double value = 0;
    std::string text;
};

struct Options {
    std::string bundle = VELMORA_OFX_BUNDLE;
    std::string preset;
    std::string outDir = "painted";
    std::vector<SetValue> sets;
    std::vector<std::string> frames;
    Depth depth = Depth::Byte;
    bool list = false;
};

// 0 to go on, else the exit status.
int parse(int argc, char **argv, Options &o, bool &helped)
{
    helped = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // After "--" every argument is a frame, also one named like an
        // option.
        if (optionsEnded) {
            o.frames.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        const bool takesValue = a == "--bundle" || a == "--preset" || a == "--out" || a == "--depth" || a == "--set";
        if (takesValue && i + 1 >= argc) {
            fail("%s wants a value; --help shows the usage", shownName(a).c_str());
            return 2;
        }
        if (a == "--bundle")
            o.bundle = argv[++i];
        else if (a == "--preset") {
            o.preset = argv[++i];
            // An empty name is a mistake, not a wish for the default.
            if (presetKey(o.preset).isEmpty()) {
                fail("no preset %s; --list shows them", quotedValue(o.preset).c_str());
                return 2;
            }
        }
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
                fail("--depth is byte, short or float, not %s", quotedValue(d).c_str());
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
                fail("--set wants ID=VALUE, not %s", quotedValue(s).c_str());
                return 2;
            }
            o.sets.push_back({static_cast<int>(id), value, s.substr(eq + 1)});
        } else if (a == "-h" || a == "--help") {
            usage(stdout);
            helped = true;
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            fail("unknown option %s; --help shows the usage", shownName(a).c_str());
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

// Paths are the bytes the user gave: a name in another encoding than the
// locale's reaches the system unchanged.
std::string outputPathOf(const Options &o, const std::string &frame)
{
    return Selvo::Tools::pathIn(Selvo::Tools::absolutePath(o.outDir), Selvo::Tools::baseNameOf(frame) + ".png");
}

std::string logPathOf(const Options &o)
{
    return Selvo::Tools::pathIn(Selvo::Tools::absolutePath(o.outDir), kLogName);
}

// Why the link cannot carry a frame of `size`, or empty, by the link's own
// size of the plug-in's render request (8-bit pixels) without its parameter
// text, which only the plug-in knows: a frame this leaves at the very edge
// is refused by the plug-in itself.
std::string linkSizeProblem(const QSize &size)
{
    namespace VRPC = Selvo::VRPC;
    if (VRPC::render_request_size(VRPC::make_render_header(size.width(), size.height(), 0)) <= VRPC::kLargestPayload)
        return std::string();
    return "a frame of " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
           " pixels is larger than the effect can send to its filter application";
}

int checkFrames(const Options &o, CheckedFrames &checked)
{
    Selvo::Tools::RunRules rules;
    rules.targetOf = [&](const std::string &frame) { return outputPathOf(o, frame); };
    rules.sizeProblem = linkSizeProblem;
    rules.keepGoing = [] { return stopSignal() == 0; };
    if (!o.list) {
        rules.otherOutputs.push_back({logPathOf(o), "the run's log"});
        rules.outputFolder = o.outDir;
    }
    const std::string problem = checked.check(o.frames, rules);
    if (problem.empty())
        return 0;
    fail("%s", problem.c_str());
    return 2;
}

// A message's text on one line.
std::string oneLine(std::string t)
{
    for (char &c : t)
        if (c == '\n' || c == '\r')
            c = ' ';
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    return t;
}

// The messages the plug-in posted through the host's message suite since
// `from`, as one line.
std::string postedSince(Host &host, size_t from)
{
    const std::vector<MessageRecord> all = host.messages();
    std::string text;
    for (size_t i = from; i < all.size(); ++i) {
        const std::string t = oneLine(all[i].text);
        if (!t.empty())
            text += (text.empty() ? "" : "; ") + t;
    }
    return text;
}

// What the plug-in said about one failed render of `inst`: the messages it
// posted since `posted`, and the message it set to stay on the instance
// when it set it during the render (after `setBefore` settings), which is
// then that render's own. A plug-in that shows one reason only once posts
// nothing for the next frame that fails alike, but still sets it to stay.
std::string saidAboutRender(Instance &inst, size_t posted, std::uint64_t setBefore)
{
    Host &host = inst.host();
    std::string text = postedSince(host, posted);
    const std::optional<PersistentMessage> standing = host.persistentMessage(inst.handle());
    if (standing && standing->serial > setBefore) {
        const std::string t = oneLine(standing->message.text);
        if (!t.empty() && text.find(t) == std::string::npos)
            text += (text.empty() ? "" : "; ") + t;
    }
    return text;
}

// The images handed to the plug-in for one frame: a depth and, per clip,
// components that the plug-in declared it takes.
struct Layout {
    Depth depth = Depth::Byte;
    Components source = Components::RGBA;
    Components output = Components::RGBA;
};

std::string joined(const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &w : words)
        text += (text.empty() ? "" : ", ") + w;
    return text.empty() ? "nothing" : text;
}

// Components for a clip that declared `supported`: the frame's own when the
// clip takes them, else RGBA for an opaque frame (alpha added, all opaque),
// else RGB for a frame whose alpha is opaque throughout. False when neither
// works; `reason` says why.
bool chooseComponents(const std::string &clip, const std::vector<std::string> &supported, bool alpha, bool opaque,
                      Components &out, std::string &reason)
{
    auto takes = [&](Components c) {
        return std::find(supported.begin(), supported.end(), componentsName(c)) != supported.end();
    };
    const Components own = alpha ? Components::RGBA : Components::RGB;
    const Components other = alpha ? Components::RGB : Components::RGBA;
    if (takes(own)) {
        out = own;
        return true;
    }
    // Alpha can always be added; it can only be dropped where it says
    // nothing.
    if (takes(other) && (!alpha || opaque)) {
        out = other;
        return true;
    }
    reason = "the plug-in's " + clip + " clip takes only " + joined(supported) + " images";
    if (takes(other))
        reason += ", and this frame has see-through pixels";
    return false;
}

// What the plug-in declared decides the images it gets: the depth asked for
// when it takes it, else the first of byte, short and float it takes (an
// 8-bit frame loses nothing at any of them), and components per clip.
bool chooseLayout(Plugin &plugin, Instance &inst, Depth wanted, bool alpha, bool opaque, Layout &out,
                  std::string &reason)
{
    // The filter context's descriptor holds what was declared at describe
    // and anything describe-in-context added.
    Effect *declared = plugin.contextDescriptor(kOfxImageEffectContextFilter);
    const std::vector<std::string> depths =
        (declared ? declared->props() : plugin.descriptor().props()).strings(kOfxImageEffectPropSupportedPixelDepths);
    auto takes = [&](Depth d) { return std::find(depths.begin(), depths.end(), depthName(d)) != depths.end(); };
    if (takes(wanted)) {
        out.depth = wanted;
    } else {
        bool found = false;
        for (Depth d : {Depth::Byte, Depth::Short, Depth::Float})
            if (!found && takes(d)) {
                out.depth = d;
                found = true;
            }
        if (!found) {
            reason = "the plug-in takes images of no pixel depth this host has (it declared " + joined(depths) + ")";
            return false;
        }
    }
    const std::string source = kOfxImageEffectSimpleSourceClipName, output = kOfxImageEffectOutputClipName;
    return chooseComponents(source, inst.clip(source).props().strings(kOfxImageEffectPropSupportedComponents), alpha,
                            opaque, out.source, reason) &&
           chooseComponents(output, inst.clip(output).props().strings(kOfxImageEffectPropSupportedComponents), alpha,
                            opaque, out.output, reason);
}

bool everyPixelOpaque(const QImage &rgba)
{
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar *line = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x)
            if (line[x * 4 + 3] != 255)
                return false;
    }
    return true;
}

// Hands the plug-in's render to a thread of its own and waits for it or for
// a stop signal, whichever comes first. After a stop the render is still
// running; finishAfterStop() waits for it.
class FrameRender {
public:
    // Starts rendering `time` over `window`.
    FrameRender(Instance &inst, double time, const OfxRectI &window)
        : status_(std::make_shared<std::atomic<OfxStatus>>(kOfxStatFailed)),
          work_([status = status_, &inst, time, window] { *status = inst.renderFrame(time, window); })
    {
    }

    // True with the render's status when it ended; false when a stop signal
    // came first.
    bool wait(OfxStatus &status)
    {
        if (!work_.wait())
            return false;
        status = *status_;
        return true;
    }

    // After a stop: the plug-in must leave its render before its instance
    // goes. Its filter application (or whatever else this process started)
    // gets the signal too, as a terminal gives it to the whole job, so that a
    // render waiting on it returns; the host's abort answers yes as well.
    // True when the render has returned within `bound`.
    bool finishAfterStop(Host &host, std::chrono::milliseconds bound)
    {
        host.abortFlag = 1;
        Selvo::Tools::signalChildren(stopSignal());
        const auto end = std::chrono::steady_clock::now() + bound;
        while (!work_.done()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    // Outlives this object while a render left behind by a stop runs on.
    std::shared_ptr<std::atomic<OfxStatus>> status_;
    Selvo::Tools::StoppableWork work_;
};

// How long a render may take to return after a stop before the program
// leaves without it, and how long a killed child may then take to end.
constexpr std::chrono::seconds kRenderStopBound{10};
constexpr std::chrono::milliseconds kKilledChildBound{2000};

// After a stop the plug-in's render has not returned within the bound, so
// the program ends without it. That render still runs on its thread and
// uses the host's state and the plug-in's, so none of it is torn down: no
// destructor runs and the plug-in stays loaded until the process is gone.
// What the plug-in would have ended on its unloading is ended here: the
// processes it started (they ignored the stop) and the link's files.
[[noreturn]] void endWithoutTheRender()
{
    Selvo::Tools::killChildren(kKilledChildBound);
    Selvo::Tools::removeMappedMailboxes();
    fail("stopped by %s; the plug-in did not return from its render within %lld s, so the program ends without it",
         Selvo::Tools::signalName(stopSignal()).c_str(), static_cast<long long>(kRenderStopBound.count()));
    std::_Exit(Selvo::Tools::stopStatus(stopSignal()));
}

enum class FrameResult { Painted, Failed, Stopped };

// Paints one frame; on failure `reason` says why in one line.
FrameResult paintFrame(Plugin &plugin, Instance &inst, const Options &o, CheckedFrames &checked, size_t index,
                       std::string &outPath, QSize &size, std::string &reason)
{
    QImage in = checked.take(index, &reason);
    if (in.isNull())
        return stopSignal() ? FrameResult::Stopped : FrameResult::Failed;
    // Reading and converting a large frame takes a while: a stop that came
    // meanwhile is seen before each long step.
    if (stopSignal())
        return FrameResult::Stopped;
    const bool alpha = in.hasAlphaChannel();
    in = Selvo::Tools::convertedInline(in, QImage::Format_RGBA8888);
    const int w = in.width(), h = in.height();
    size = QSize(w, h);
    Layout layout;
    if (!chooseLayout(plugin, inst, o.depth, alpha, alpha && everyPixelOpaque(in), layout, reason))
        return FrameResult::Failed;
    ImageDesc srcDesc;
    srcDesc.depth = layout.depth;
    srcDesc.components = layout.source;
    srcDesc.bounds = OfxRectI{0, 0, w, h};
    ImageDesc dstDesc = srcDesc;
    dstDesc.components = layout.output;
    auto src = makeImage(srcDesc);
    auto dst = makeImage(dstDesc);
    // Host rows run upward, image rows downward; an RGBA image of an opaque
    // frame gets the frame's opaque alpha.
    const int bpc = bytesPerComponent(layout.depth);
    const int srcComps = componentCount(layout.source);
    for (int y = 0; y < h; ++y) {
        if (y % 256 == 0 && stopSignal())
            return FrameResult::Stopped;
        const uchar *line = in.constScanLine(h - 1 - y);
        unsigned char *row = src->pixelAddress(0, y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < srcComps; ++c)
                putComponent(row + (x * srcComps + c) * bpc, layout.depth, line[x * 4 + c]);
    }
    inst.clip("Source").setImage(src);
    inst.clip("Output").setImage(dst);
    if (stopSignal())
        return FrameResult::Stopped;

    Host &host = inst.host();
    const size_t posted = host.messages().size();
    const std::uint64_t setBefore = host.persistentMessagesSet();
    // Everything a host sends around a frame: clip preferences, sequence
    // bracket, region of definition, regions of interest, is-identity.
    FrameRender render(inst, static_cast<double>(index), srcDesc.bounds);
    OfxStatus rs = kOfxStatFailed;
    if (!render.wait(rs)) {
        if (!render.finishAfterStop(host, kRenderStopBound))
            endWithoutTheRender();
        return FrameResult::Stopped;
    }
    if (stopSignal())
        return FrameResult::Stopped;
    if (rs != kOfxStatOK) {
        const std::string message = saidAboutRender(inst, posted, setBefore);
        reason = "the plug-in failed the frame (status " + std::to_string(rs) + ")";
        if (!message.empty())
            reason += ": " + message;
        return FrameResult::Failed;
    }
    // An opaque frame stays an opaque picture.
    const int n = alpha ? 4 : 3;
    const int dstComps = componentCount(layout.output);
    QImage out(w, h, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (out.isNull()) {
        reason = "not enough memory for a picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
        return FrameResult::Failed;
    }
    for (int y = 0; y < h; ++y) {
        if (y % 256 == 0 && stopSignal())
            return FrameResult::Stopped;
        uchar *line = out.scanLine(h - 1 - y);
        const unsigned char *row = dst->pixelAddress(0, y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c)
                line[x * n + c] = static_cast<uchar>(
                    c < dstComps ? componentByte(row + (x * dstComps + c) * bpc, layout.depth) : 255);
    }
    outPath = outputPathOf(o, o.frames[index]);
    switch (Selvo::Tools::savePng(out, outPath, [] { return stopSignal() == 0; }, &reason)) {
    case Selvo::Tools::SaveResult::Written:
        return FrameResult::Painted;
    case Selvo::Tools::SaveResult::Stopped:
        return FrameResult::Stopped;
    case Selvo::Tools::SaveResult::Failed:
        break;
    }
    return FrameResult::Failed;
}

// The position of the preset `wanted` in the plug-in's preset choice
// `shown` (position 0 is "Custom"), or -1. A name as the plug-in shows it
// comes first: as typed, then by presetKey. The plug-in shows the names in
// its filter application's language ("Standard" for "Default" in German);
// the engine's own list holds them untranslated (this program loads no
// translation) in the same order, so that one command works in every
// language. That list stands for the plug-in's only when both hold as many
// presets, as a plug-in of this build does.
int presetIndex(const std::vector<std::string> &shown, const std::string &wanted)
{
    const QString key = presetKey(wanted);
    int index = -1;
    for (size_t i = 1; i < shown.size(); ++i)
        if (shown[i] == wanted || (index < 0 && presetKey(shown[i]) == key))
            index = static_cast<int>(i);
    if (index >= 0)
        return index;
    const std::vector<Selvo::Preset> &untranslated = Selvo::builtinPresets();
    if (untranslated.size() + 1 != shown.size())
        return -1;
    for (size_t i = 0; i < untranslated.size(); ++i)
        if (presetKey(untranslated[i].name) == key)
            return static_cast<int>(i + 1);
    return -1;
}

// paintFrame, with a frame that does not fit failed with the reason: no
// memory for its images or its pictures, or no thread for its render.
FrameResult paintFrameOrSayWhy(Plugin &plugin, Instance &inst, const Options &o, CheckedFrames &checked,
                               size_t index, std::string &outPath, QSize &size, std::string &reason)
{
    try {
        return paintFrame(plugin, inst, o, checked, index, outPath, size, reason);
    } catch (const std::bad_alloc &) {
        reason = Selvo::Tools::notEnoughMemoryFor(checked.size(index), std::string());
    } catch (const std::system_error &e) {
        reason = Selvo::Tools::notEnoughMemoryFor(checked.size(index), e.what());
    }
    return stopSignal() ? FrameResult::Stopped : FrameResult::Failed;
}

// The exit status of a run refused before anything was painted.
constexpr int kRefused = 2;

// A bound of a parameter's range as the lines show it: a whole number in
// full, any other as %g writes it.
std::string boundText(double v)
{
    char text[64];
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", v);
    else
        std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Why `set` is not a value its parameter can hold, or empty: the parameter
// must hold one number, and the value must be finite and within the range
// the plug-in declared for it (a choice's items, a check box's 0 and 1);
// the range's ends are values it holds.
std::string setProblem(Instance &inst, const SetValue &set)
{
    const std::string name = "P_" + std::to_string(set.id);
    Param *param = inst.findParam(name);
    if (!param || !hasValue(param->kind()))
        return "no parameter with id " + std::to_string(set.id);
    PropertySet &props = param->props();
    const ParamKind kind = param->kind();
    const std::string label = props.has(kOfxPropLabel) ? props.getString(kOfxPropLabel) : std::string();
    const std::string what = "--set " + std::to_string(set.id) + (label.empty() ? "" : " (" + shownName(label) + ")");
    if (kind == ParamKind::String)
        return what + " holds a text; --set gives a number";
    if (componentsOf(kind) != 1)
        return what + " holds " + std::to_string(componentsOf(kind)) + " numbers; --set gives one";
    double low = 0, high = 0;
    switch (kind) {
    case ParamKind::Double:
        low = props.doubles(kOfxParamPropMin).at(0);
        high = props.doubles(kOfxParamPropMax).at(0);
        break;
    case ParamKind::Integer:
        low = props.ints(kOfxParamPropMin).at(0);
        high = props.ints(kOfxParamPropMax).at(0);
        break;
    case ParamKind::Boolean:
        high = 1;
        break;
    default: // a choice: the index of one of its items
        high = static_cast<double>(props.strings(kOfxParamPropChoiceOption).size()) - 1;
        break;
    }
    const bool whole = isIntValued(kind);
    const double v = set.value;
    if (std::isfinite(v) && v >= low && v <= high && (!whole || v == std::floor(v)))
        return std::string();
    return what + " wants " + (whole ? "a whole number" : "a number") + " from " + boundText(low) + " to " +
           boundText(high) + ", not " + quotedValue(set.text);
}

// Chooses the preset and the --set values through the plug-in's round trip,
// once every one of them is known to be one the plug-in holds. 0 to go on,
// else the exit status (kRefused when one is not).
int applySettings(Instance &inst, const Options &o, const std::vector<std::string> &presetNames)
{
    const int index = o.preset.empty() ? -1 : presetIndex(presetNames, o.preset);
    if (!o.preset.empty() && index < 0) {
        fail("no preset %s; --list shows them", quotedValue(o.preset).c_str());
        return kRefused;
    }
    for (const SetValue &s : o.sets) {
        const std::string problem = setProblem(inst, s);
        if (!problem.empty()) {
            fail("%s", problem.c_str());
            return kRefused;
        }
    }
    if (index >= 0 && inst.userEdit("P_27", {double(index)}) != kOfxStatOK) {
        fail("choosing the preset %s failed", quotedValue(o.preset).c_str());
        return 1;
    }
    for (const SetValue &s : o.sets) {
        const std::string name = "P_" + std::to_string(s.id);
        if (inst.userEdit(name, {s.value}) != kOfxStatOK) {
            fail("setting %s to %s failed", name.c_str(), quotedValue(s.text).c_str());
            return 1;
        }
    }
    return 0;
}

// The pixels of each frame, as the check found them.
std::vector<double> framePixels(const CheckedFrames &checked, size_t count)
{
    std::vector<double> pixels;
    for (size_t i = 0; i < count; ++i)
        pixels.push_back(static_cast<double>(checked.size(i).width()) * checked.size(i).height());
    return pixels;
}

// Paints every frame until the last one or a stop signal; the exit status
// (a stop is counted by the caller).
int paintFrames(Plugin &plugin, Instance &inst, const Options &o, CheckedFrames &checked, ChatterLog &log,
                size_t &painted)
{
    int status = 0;
    Progress progress(framePixels(checked, o.frames.size()));
    for (size_t f = 0; f < o.frames.size() && !stopSignal(); ++f) {
        std::string outPath;
        QSize size;
        std::string reason;
        const auto t0 = std::chrono::steady_clock::now();
        const FrameResult result = paintFrameOrSayWhy(plugin, inst, o, checked, f, outPath, size, reason);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (result == FrameResult::Stopped)
            return status;
        if (result == FrameResult::Painted) {
            char done[64];
            std::snprintf(done, sizeof done, " (%dx%d, %.2f s)", size.width(), size.height(), s);
            progress.frameDone(f, true, s, shownName(o.frames[f]) + " -> " + shownName(outPath) + done);
        } else {
            progress.frameDone(f, false, s, shownName(o.frames[f]) + " FAILED");
            fail("%s: %s", shownName(o.frames[f]).c_str(), reason.c_str());
            log.printTail(userErr);
            status = 1;
        }
        painted = progress.painted();
    }
    if (stopSignal())
        return status;
    std::printf("%zu frame%s painted, %zu failed, %.2f s per frame on average; images in %s\n", progress.painted(),
                progress.painted() == 1 ? "" : "s", progress.failed(), progress.meanSeconds(),
                shownName(Selvo::Tools::absolutePath(o.outDir)).c_str());
    std::fflush(stdout);
    return status;
}

// Everything from loading the plug-in to its last frame. The caller
// destroys the instance and unloads the plug-in on every way out.
int drive(Plugin &plugin, const Options &o, CheckedFrames &checked, ChatterLog &log, bool &loaded, size_t &painted)
{
    loaded = actionSucceeded(kOfxActionLoad, plugin.load());
    if (!loaded || !actionSucceeded(kOfxActionDescribe, plugin.describe()) ||
        !actionSucceeded(kOfxImageEffectActionDescribeInContext,
                         plugin.describeInContext(kOfxImageEffectContextFilter))) {
        if (stopSignal())
            return 0;
        // What the plug-in told the host says why.
        const std::string why = postedSince(plugin.host(), 0);
        fail("the plug-in in %s did not start%s%s; see %s", shownName(o.bundle).c_str(), why.empty() ? "" : ": ",
             why.c_str(), shownName(log.path()).c_str());
        log.printTail(userErr);
        return 1;
    }
    OfxStatus st = kOfxStatFailed;
    Instance &inst = plugin.createInstance(kOfxImageEffectContextFilter, &st);
    if (!actionSucceeded(kOfxActionCreateInstance, st)) {
        if (stopSignal())
            return 0;
        fail("the plug-in made no effect instance (status %d); see %s", st, shownName(log.path()).c_str());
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
        return stopSignal() ? 0 : bad;
    // The run paints: its log takes its name now, so that it can be
    // followed while the frames are painted.
    log.keep();
    if (stopSignal())
        return 0;
    // Said once the plug-in runs with the chosen settings, so that a
    // mistyped preset is not announced as a painting.
    std::printf("painting %zu frame%s; messages of the plug-in go to %s\n", o.frames.size(),
                o.frames.size() == 1 ? "" : "s", shownName(log.path()).c_str());
    std::fflush(stdout);
    return paintFrames(plugin, inst, o, checked, log, painted);
}

// Says how far a run got when a stop signal came; the exit status for it.
int stopped(size_t painted, size_t total)
{
    fail("%s", Selvo::Tools::stopReport(painted, total).c_str());
    return Selvo::Tools::stopStatus(stopSignal());
}

int run(const Options &o, CheckedFrames &checked, ChatterLog &log)
{
    Library lib(o.bundle);
    int status = 0;
    size_t painted = 0;
    {
        Host host;
        Plugin plugin(host, lib.plugin(0));
        bool loaded = false;
        status = drive(plugin, o, checked, log, loaded, painted);
        while (!plugin.instances().empty())
            plugin.destroyInstance(*plugin.instances().back());
        if (loaded)
            plugin.unload();
    }
    // Unloading the binary ends the filter application and removes the
    // link's files.
    lib.unload();
    if (stopSignal())
        return stopped(painted, o.frames.size());
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    Selvo::Tools::keepStandardStreams();
    // Reading and writing PNG files needs no window system.
    QCoreApplication app(argc, argv);

    Options o;
    bool helped = false;
    if (const int bad = parse(argc, argv, o, helped))
        return bad;
    if (helped)
        return 0;
    // From here on a stop signal ends the run cleanly instead of killing it.
    Selvo::Tools::installStopSignals();
    Selvo::Tools::outliveClosedOutput();
    Selvo::Tools::outliveFileSizeLimit();
    CheckedFrames checked;
    if (const int bad = checkFrames(o, checked))
        return bad;
    if (stopSignal())
        return stopped(0, o.frames.size());

    // The log lives in the output folder; a listing writes no images and
    // keeps its log only when something went wrong, in a file of the
    // temporary folder that is made new under a name no one can foresee
    // (and so cannot have planted a link under).
    std::string logPath;
    ChatterLog log;
    if (o.list) {
        const char *tmp = std::getenv("TMPDIR");
        std::string name = Selvo::Tools::pathIn(tmp && *tmp ? tmp : "/tmp", "velmora_ofx_render-XXXXXX.log");
        const int fd = ::mkostemps(&name[0], 4, O_CLOEXEC);
        if (fd < 0) {
            fail("cannot write the log file %s: %s", shownName(name).c_str(), std::strerror(errno));
            return 1;
        }
        logPath = name;
        if (!log.adopt(fd, logPath)) {
            fail("cannot write the log file %s: %s", shownName(logPath).c_str(), std::strerror(errno));
            ::unlink(logPath.c_str());
            return 1;
        }
    }
    // The folders this run made: a run refused before it paints leaves
    // neither them nor its log behind.
    std::vector<std::string> madeFolders;
    if (!o.list) {
        int folderStatus = 0;
        const std::string folderProblem = Selvo::Tools::readyOutputFolder(o.outDir, &folderStatus, &madeFolders);
        if (!folderProblem.empty()) {
            fail("%s", folderProblem.c_str());
            Selvo::Tools::removeMadeFolders(madeFolders);
            return folderStatus;
        }
        logPath = logPathOf(o);
        if (const int bad = log.open(logPath)) {
            Selvo::Tools::removeMadeFolders(madeFolders);
            return bad;
        }
    }
    int status = 1;
    try {
        status = run(o, checked, log);
    } catch (const std::exception &e) {
        log.keep();
        fail("%s; see %s", e.what(), shownName(log.path()).c_str());
        log.printTail(userErr);
        status = 1;
    }
    if (o.list && status == 0)
        ::unlink(logPath.c_str());
    if (status == kRefused) {
        log.drop();
        Selvo::Tools::removeMadeFolders(madeFolders);
    } else {
        log.keep();
    }
    return status;
}

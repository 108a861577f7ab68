#include "FrameFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>

namespace Selvo {
namespace Tools {

namespace {

// How long the check of a run's frames goes on before it says what it is
// doing.
constexpr std::chrono::milliseconds kCheckNoticeAfter{1000};
// Bytes read from a frame file at a time while the rest of it is hashed.
constexpr int kDrainChunk = 1 << 16;

// While it lives, standard error goes nowhere: the PNG library prints its
// own complaints there when a read or a write fails.
class QuietStderr {
public:
    QuietStderr()
    {
        std::fflush(stderr);
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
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

// A frame file as the PNG reader sees it: every byte read is hashed, and a
// read fails as soon as `keepGoing` says no, so that a long decode ends
// within moments of a stop.
class HashedFrameFile : public QIODevice {
public:
    HashedFrameFile(QFile &file, const std::function<bool()> &keepGoing)
        : file_(file), keepGoing_(keepGoing), hash_(QCryptographicHash::Sha256)
    {
    }

    bool isSequential() const override { return true; }
    bool stopped() const { return stopped_; }

    // The hash of the whole file, once the rest of it has been read; empty
    // when a stop came first.
    QByteArray digest()
    {
        QByteArray chunk(kDrainChunk, Qt::Uninitialized);
        while (read(chunk.data(), chunk.size()) > 0) {
        }
        return stopped_ ? QByteArray() : hash_.result();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (keepGoing_ && !keepGoing_()) {
            stopped_ = true;
            return -1;
        }
        const qint64 n = file_.read(data, maxSize);
        if (n > 0)
            hash_.addData(data, static_cast<int>(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile &file_;
    const std::function<bool()> &keepGoing_;
    QCryptographicHash hash_;
    bool stopped_ = false;
};

// One reading of a frame file: its size from the header, then (when
// `sizeProblem` has nothing against it) its pixels and the hash of all its
// bytes.
struct Reading {
    QSize size;
    QImage image;
    QByteArray digest;
    std::string problem;
    bool stopped = false;
};

Reading readFrame(const std::string &path, const std::function<bool()> &keepGoing,
                  const std::function<std::string(const QSize &)> &sizeProblem)
{
    const QuietStderr quiet;
    Reading r;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        r.problem = "cannot be read (" + file.errorString().toStdString() + ")";
        return r;
    }
    HashedFrameFile source(file, keepGoing);
    source.open(QIODevice::ReadOnly);
    // A PNG file is told by its signature; the reader then takes it as PNG
    // without asking other formats, which would read a file that can only
    // be read once.
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    const bool png = source.peek(signature.size()) == signature;
    QImageReader reader(&source, "png");
    reader.setAutoDetectImageFormat(false);
    if (!png || source.stopped()) {
        r.stopped = source.stopped();
        r.problem = "not a PNG image";
        return r;
    }
    r.size = reader.size();
    if (!r.size.isValid() || r.size.isEmpty()) {
        r.stopped = source.stopped();
        r.problem = "not a readable PNG image";
        return r;
    }
    r.problem = sizeProblem ? sizeProblem(r.size) : std::string();
    if (!r.problem.empty())
        return r;
    // The header alone does not tell a complete file from a cut-off one.
    r.image = reader.read();
    if (!r.image.isNull())
        r.digest = source.digest();
    r.stopped = source.stopped();
    if (r.image.isNull() || r.stopped) {
        r.image = QImage();
        r.problem = "not a readable PNG image";
    }
    return r;
}

// Says once what the check is doing when it takes more than a moment.
class CheckNotice {
public:
    explicit CheckNotice(std::size_t count) : count_(count), start_(std::chrono::steady_clock::now()) {}

    void tick()
    {
        if (said_ || std::chrono::steady_clock::now() - start_ < kCheckNoticeAfter)
            return;
        said_ = true;
        std::printf("checking %zu frame%s\n", count_, count_ == 1 ? "" : "s");
        std::fflush(stdout);
    }

private:
    std::size_t count_;
    std::chrono::steady_clock::time_point start_;
    bool said_ = false;
};

// A file as the system knows it (device and inode), so that two names of
// one file compare equal; false when nothing is there.
using FileId = std::pair<dev_t, ino_t>;
bool fileIdOf(const QString &path, FileId &id)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

// Why a listed frame cannot even be opened, or empty.
std::string accessProblem(const QFileInfo &info)
{
    if (!info.exists())
        return "no such file";
    if (info.isDir())
        return "is a folder, not a PNG image";
    if (!info.isReadable())
        return "cannot be read (permission denied)";
    return std::string();
}

} // namespace

std::string CheckedFrames::check(const std::vector<std::string> &frames, const RunRules &rules)
{
    frames_.clear();
    keepGoing_ = rules.keepGoing;
    CheckNotice notice(frames.size());
    const std::function<bool()> going = [&] {
        notice.tick();
        return !keepGoing_ || keepGoing_();
    };
    // First what needs no decoding: each frame is there, and nothing the
    // run writes lands on a listed frame or on another painting.
    std::map<FileId, std::string> listed;
    std::map<QString, std::string> targets;
    // Two names of one file are one target; a name with nothing behind it
    // yet is compared as a path.
    auto targetKey = [](const QString &target) {
        FileId id;
        return fileIdOf(target, id) ? QStringLiteral("file %1:%2").arg(id.first).arg(id.second)
                                    : QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    };
    for (const std::string &frame : frames) {
        const QFileInfo info(QString::fromStdString(frame));
        const std::string problem = accessProblem(info);
        if (!problem.empty())
            return frame + ": " + problem;
        FileId id;
        if (fileIdOf(info.filePath(), id))
            listed.emplace(id, frame);
        const QString target = rules.targetOf(frame);
        const auto seen = targets.emplace(targetKey(target), frame);
        if (!seen.second)
            return seen.first->second + " and " + frame + " would both be written to " + target.toStdString();
    }
    auto overwritten = [&](const QString &output) -> const std::string * {
        FileId id;
        if (!fileIdOf(output, id))
            return nullptr;
        const auto hit = listed.find(id);
        return hit == listed.end() ? nullptr : &hit->second;
    };
    for (const std::string &frame : frames)
        if (const std::string *victim = overwritten(rules.targetOf(frame)))
            return *victim == frame
                       ? frame + " would be overwritten by its own painting; choose another output folder"
                       : *victim + " would be overwritten by the painting of " + frame +
                             "; choose another output folder";
    for (const OtherOutput &output : rules.otherOutputs)
        if (const std::string *victim = overwritten(output.path))
            return *victim + " would be overwritten by " + output.what + "; choose another output folder";

    // Then every frame decoded once; the images stay for the painting while
    // the budget allows.
    std::size_t keptBytes = 0;
    for (const std::string &frame : frames) {
        if (!going())
            return std::string();
        Reading r = readFrame(frame, going, rules.sizeProblem);
        if (r.stopped)
            return std::string();
        if (!r.problem.empty())
            return frame + ": " + r.problem;
        Frame f{frame, r.size, r.digest, QImage()};
        const std::size_t bytes = static_cast<std::size_t>(r.image.sizeInBytes());
        if (bytes <= keptBytes_ - keptBytes) {
            keptBytes += bytes;
            f.kept = std::move(r.image);
        }
        frames_.push_back(std::move(f));
    }
    return std::string();
}

QImage CheckedFrames::take(std::size_t index, std::string *why)
{
    Frame &f = frames_[index];
    if (why)
        why->clear();
    if (!f.kept.isNull()) {
        QImage image = std::move(f.kept);
        f.kept = QImage();
        return image;
    }
    // A frame that now declares another size is not decoded at all.
    Reading r = readFrame(f.path, keepGoing_, [&f](const QSize &size) {
        return size == f.size ? std::string() : std::string("other size");
    });
    const bool same = !r.stopped && r.problem.empty() && r.digest == f.digest;
    if (why && !same && !r.stopped)
        *why = "changed since it was checked; not painted";
    return same ? r.image : QImage();
}

namespace {

// A save file whose writes fail as soon as `keep` says no, so that a long
// PNG write stops within moments of a stop signal. From the first write
// that fails, standard error is quiet until the file goes: the PNG
// library's "Write Error" says nothing the caller does not say better.
class StoppableSaveFile : public QSaveFile {
public:
    StoppableSaveFile(const QString &path, const std::function<bool()> &keep) : QSaveFile(path), keep_(keep) {}

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        const qint64 written = keep_() ? QSaveFile::writeData(data, len) : -1;
        if (written < 0 && !quiet_)
            quiet_ = std::make_unique<QuietStderr>();
        return written;
    }

private:
    const std::function<bool()> &keep_;
    std::unique_ptr<QuietStderr> quiet_;
};

} // namespace

SaveResult savePng(const QImage &image, const QString &path, const std::function<bool()> &keep,
                   std::string *error)
{
    StoppableSaveFile file(path, keep);
    auto failed = [&](const QString &why) {
        if (error)
            *error = "cannot write " + path.toStdString() + ": " + why.toStdString();
        file.cancelWriting();
        return SaveResult::Failed;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    QImageWriter writer(&file, "png");
    const bool written = writer.write(image);
    if (!keep()) {
        // Not committed: the temporary file is removed with `file`.
        file.cancelWriting();
        return SaveResult::Stopped;
    }
    if (!written)
        return failed(writer.errorString());
    if (!file.commit())
        return failed(file.errorString());
    return SaveResult::Written;
}

} // namespace Tools
} // namespace Selvo

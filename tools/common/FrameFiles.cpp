#include "FrameFiles.h"

#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>

namespace Selvo {
namespace Tools {

namespace {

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

} // namespace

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
    // The header alone does not tell a complete file from a cut-off one.
    if (reader.read().isNull())
        return "not a readable PNG image";
    return std::string();
}

std::string checkFrames(const std::vector<std::string> &frames,
                        const std::function<QString(const std::string &)> &targetOf)
{
    std::map<QString, std::string> targets;
    for (const std::string &frame : frames) {
        const std::string problem = frameProblem(frame);
        if (!problem.empty())
            return frame + ": " + problem;
        const QString target = targetOf(frame);
        const QFileInfo existing(target);
        if (existing.exists() &&
            existing.canonicalFilePath() == QFileInfo(QString::fromStdString(frame)).canonicalFilePath())
            return frame + " would be overwritten by its own painting; choose another output folder";
        const auto seen = targets.emplace(target, frame);
        if (!seen.second)
            return seen.first->second + " and " + frame + " would both be written to " + target.toStdString();
    }
    return std::string();
}

namespace {

// A save file whose writes fail as soon as `keep` says no, so that a long
// PNG write stops within moments of a stop signal.
class StoppableSaveFile : public QSaveFile {
public:
    StoppableSaveFile(const QString &path, const std::function<bool()> &keep) : QSaveFile(path), keep_(keep) {}

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        if (!keep_())
            return -1;
        return QSaveFile::writeData(data, len);
    }

private:
    const std::function<bool()> &keep_;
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

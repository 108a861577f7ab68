#include "FrameFiles.h"

#include "PngDecoder.h"
#include "ShownNames.h"
#include "VRPC/UserFolders.h"
#include "WholeFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImageWriter>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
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
// own complaints there when a write fails.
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
    bool outOfMemory = false; // the file is whole, its pixels found no room
};

// What a file that is not a regular one is; the tools' users may know a
// FIFO better as a named pipe.
std::string kindName(const struct stat &st)
{
    return VRPC::fileKindName(st.st_mode) + (S_ISFIFO(st.st_mode) ? " (named pipe)" : "");
}

// Why a file of this kind is no frame, or empty for a regular file. Said
// from what the system knows of the file, before anything is opened in a
// way that could wait (a FIFO's open waits for a writer).
std::string kindProblem(const struct stat &st)
{
    return S_ISREG(st.st_mode) ? std::string() : "is " + kindName(st) + ", not a PNG image";
}

std::string cannotBeRead(int error)
{
    return error == ENOENT ? std::string("no such file") : "cannot be read (" + std::string(std::strerror(error)) + ")";
}

Reading readFrame(const std::string &path, const std::function<bool()> &keepGoing,
                  const std::function<std::string(const QSize &)> &sizeProblem)
{
    Reading r;
    // Without waiting: a name that has become a FIFO since the check opens
    // at once and is refused by what it is.
    struct stat st {};
    VRPC::FileProblem problem = VRPC::FileProblem::None;
    const int fd = VRPC::openRegularFile(path, st, problem);
    if (fd < 0) {
        r.problem = problem == VRPC::FileProblem::NotRegular ? kindProblem(st) : cannotBeRead(errno);
        return r;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        r.problem = "cannot be read (" + file.errorString().toStdString() + ")";
        return r;
    }
    HashedFrameFile source(file, keepGoing);
    source.open(QIODevice::ReadOnly);
    // A PNG file is told by its signature.
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    const bool png = source.peek(signature.size()) == signature;
    if (!png || source.stopped()) {
        r.stopped = source.stopped();
        r.problem = "not a PNG image";
        return r;
    }
    PngDecoder decoder(source);
    if (!decoder.readHeader()) {
        r.stopped = source.stopped();
        r.problem = "not a readable PNG image";
        return r;
    }
    r.size = decoder.size();
    r.problem = sizeProblem ? sizeProblem(r.size) : std::string();
    if (!r.problem.empty())
        return r;
    // The header alone does not tell a complete file from a cut-off one.
    // A decoder that found no memory for the pixels has read no further:
    // the file is then read to its end, so that a later decode is of the
    // same bytes.
    const PngDecoder::Result result = decoder.read(&r.image);
    r.outOfMemory = result == PngDecoder::Result::OutOfMemory && !source.stopped();
    if (!r.image.isNull() || r.outOfMemory)
        r.digest = source.digest();
    r.stopped = source.stopped();
    if (r.image.isNull() || r.stopped) {
        r.image = QImage();
        r.problem = r.outOfMemory ? "not enough memory to decode a frame of " + std::to_string(r.size.width()) +
                                        " x " + std::to_string(r.size.height()) + " pixels"
                                  : "not a readable PNG image";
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
bool fileIdOf(const std::string &path, FileId &id)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

// Why a listed frame cannot even be opened, or empty; `id` then names its
// file.
std::string accessProblem(const std::string &frame, FileId &id)
{
    struct stat st {};
    if (::stat(frame.c_str(), &st) != 0)
        return cannotBeRead(errno);
    id = {st.st_dev, st.st_ino};
    const std::string kind = kindProblem(st);
    if (!kind.empty())
        return kind;
    if (::access(frame.c_str(), R_OK) != 0)
        return cannotBeRead(errno);
    return std::string();
}

// A name as a folder that ignores letter case sees it: folded as Unicode
// when it is UTF-8, else its ASCII letters only.
std::string caseFolded(const std::string &leaf)
{
    if (plainText(leaf)) {
        const QByteArray folded = QString::fromUtf8(leaf.data(), static_cast<int>(leaf.size())).toCaseFolded().toUtf8();
        return std::string(folded.constData(), static_cast<std::size_t>(folded.size()));
    }
    std::string folded = leaf;
    for (char &c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

enum class CaseAnswer { Apart, Same, Unknown };

// Whether `folder` (or, while it is not there yet, the nearest folder above
// it, in which it will be made) tells "a" from "A". Asked of the folder
// itself: a file with a name in small letters is made there and looked up
// in capitals. Unknown when no file can be made there.
CaseAnswer tellsCaseApart(const std::string &folder)
{
    std::string dir = absolutePath(folder);
    struct stat st {};
    while (::stat(dir.c_str(), &st) != 0 && dir != "/")
        dir = VRPC::folderOfPath(dir);
    // Made new under a name no one can foresee, as a picture's temporary
    // file is: its name has small letters and digits only.
    QByteArray probe;
    const int fd = openTemporaryBeside(QByteArray::fromStdString(pathIn(dir, "velmora-case")), &probe);
    if (fd < 0)
        return CaseAnswer::Unknown;
    ::close(fd);
    std::string upper = VRPC::leafOfPath(probe.toStdString());
    for (char &c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    const bool apart = ::lstat(pathIn(dir, upper).c_str(), &st) != 0 && errno == ENOENT;
    ::unlink(probe.constData());
    return apart ? CaseAnswer::Apart : CaseAnswer::Same;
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
    std::map<std::string, std::string> targets;
    // Each frame's painting: its path, and the file there now (none when
    // nothing is there yet).
    struct Target {
        std::string path;
        bool there = false;
        FileId id;
    };
    std::vector<Target> paintings(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string &frame = frames[i];
        FileId id;
        const std::string problem = accessProblem(frame, id);
        if (!problem.empty())
            return shownName(frame) + ": " + problem;
        listed.emplace(id, frame);
        Target &target = paintings[i];
        target.path = rules.targetOf(frame);
        target.there = fileIdOf(target.path, target.id);
        // Two names of one file are one target; a name with nothing behind
        // it yet is compared as a path.
        const std::string key = target.there ? "file " + std::to_string(target.id.first) + ":" +
                                                   std::to_string(target.id.second)
                                             : absolutePath(target.path);
        const auto seen = targets.emplace(key, frame);
        if (!seen.second)
            return shownName(seen.first->second) + " and " + shownName(frame) + " would both be written to " +
                   shownName(target.path);
    }
    // Nothing is made in a folder where another user could plant a link
    // first, not even the probe below.
    if (!rules.outputFolder.empty()) {
        const std::string problem = outputFolderProblem(rules.outputFolder);
        if (!problem.empty())
            return problem;
    }
    // Names that differ only in letter case are one name to some folders
    // (FAT, a case-folding ext4 folder): the folder is asked only when the
    // run has such names.
    // Every target is another name here: the same one was refused above.
    std::map<std::string, std::size_t> folded;
    bool folderAsked = false;
    CaseAnswer answer = CaseAnswer::Apart;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string &frame = frames[i];
        const std::string &target = paintings[i].path;
        const std::string key = absolutePath(VRPC::folderOfPath(target)) + "/" + caseFolded(VRPC::leafOfPath(target));
        const auto seen = folded.emplace(key, i);
        if (seen.second)
            continue;
        if (!folderAsked) {
            answer = tellsCaseApart(VRPC::folderOfPath(target));
            folderAsked = true;
        }
        // Two names that may end as one picture are refused: a folder that
        // could not be asked is taken at its worst.
        if (answer != CaseAnswer::Apart)
            return shownName(frames[seen.first->second]) + " and " + shownName(frame) + " would be written to " +
                   shownName(paintings[seen.first->second].path) + " and " + shownName(target) +
                   (answer == CaseAnswer::Same
                        ? ", which the output folder does not tell apart (it ignores letter case)"
                        : ", which the output folder may not tell apart (no file could be made there to ask it)");
    }
    auto listedAs = [&](const FileId &id) -> const std::string * {
        const auto hit = listed.find(id);
        return hit == listed.end() ? nullptr : &hit->second;
    };
    auto overwritten = [&](const std::string &output) -> const std::string * {
        FileId id;
        return fileIdOf(output, id) ? listedAs(id) : nullptr;
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string &frame = frames[i];
        if (const std::string *victim = paintings[i].there ? listedAs(paintings[i].id) : nullptr)
            return *victim == frame
                       ? shownName(frame) + " would be overwritten by its own painting; choose another output folder"
                       : shownName(*victim) + " would be overwritten by the painting of " + shownName(frame) +
                             "; choose another output folder";
    }
    for (const OtherOutput &output : rules.otherOutputs) {
        if (const std::string *victim = overwritten(output.path))
            return shownName(*victim) + " would be overwritten by " + output.what + "; choose another output folder";
        // Written into whatever is there: only a file of the user's own.
        struct stat st {};
        if (::lstat(output.path.c_str(), &st) == 0) {
            const std::string what = otherOutputProblem(VRPC::ownFileProblem(st));
            if (!what.empty())
                return shownName(output.path) + ": " + what + "; " + output.what +
                       " is not written there (remove it or choose another output folder)";
        }
    }

    // Then every frame decoded once; the images stay for the painting while
    // the budget allows. A frame whose pixels found no memory is not
    // refused: it is decoded again when its turn comes, and fails alone if
    // there is still no room then.
    std::size_t keptBytes = 0;
    for (const std::string &frame : frames) {
        if (!going())
            return std::string();
        Reading r = readFrame(frame, going, rules.sizeProblem);
        if (r.stopped)
            return std::string();
        if (!r.problem.empty() && !r.outOfMemory)
            return shownName(frame) + ": " + r.problem;
        Frame f{frame, r.size, r.digest, QImage()};
        const std::size_t bytes = static_cast<std::size_t>(r.image.sizeInBytes());
        if (!r.image.isNull() && bytes <= keptBytes_ - keptBytes) {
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
        // Moved out: the frame keeps a null image, and its memory goes
        // with the painting.
        return std::move(f.kept);
    }
    // A frame that now declares another size is not decoded at all.
    Reading r = readFrame(f.path, keepGoing_, [&f](const QSize &size) {
        return size == f.size ? std::string() : std::string("other size");
    });
    const bool same = !r.stopped && r.problem.empty() && r.digest == f.digest;
    if (why && !same && !r.stopped)
        *why = r.outOfMemory && r.digest == f.digest ? r.problem : "changed since it was checked; not painted";
    return same ? r.image : QImage();
}

std::string otherOutputProblem(VRPC::FileProblem problem)
{
    switch (problem) {
    case VRPC::FileProblem::Link:
        return "a symbolic link";
    case VRPC::FileProblem::NotRegular:
        return "not a regular file";
    case VRPC::FileProblem::SecondName:
        return "a second name of another file";
    case VRPC::FileProblem::OtherUser:
        return "a file of another user";
    default:
        return std::string();
    }
}

std::string outputFolderProblem(const std::string &folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::string();
    if (st.st_uid != ::geteuid() && (st.st_mode & S_IWOTH))
        return shownName(folder) +
               ": the output folder is another user's and others may write into it; choose a folder of your own";
    return std::string();
}

std::string baseNameOf(const std::string &path)
{
    // Trailing '/'s left out: a name is never only its last '/'.
    const std::string leaf = VRPC::leafOfPath(path.substr(0, path.find_last_not_of('/') + 1));
    const auto dot = leaf.find_last_of('.');
    return dot == std::string::npos ? leaf : leaf.substr(0, dot);
}

std::string pathIn(const std::string &folder, const std::string &leaf)
{
    if (folder.empty())
        return leaf;
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    return f == "/" ? "/" + leaf : f + "/" + leaf;
}

std::string absolutePath(const std::string &path)
{
    std::string whole = path;
    if (whole.empty() || whole[0] != '/') {
        std::string cwd(PATH_MAX, '\0');
        while (!::getcwd(&cwd[0], cwd.size())) {
            if (errno != ERANGE)
                return path;
            cwd.resize(cwd.size() * 2);
        }
        cwd.resize(std::strlen(cwd.c_str()));
        whole = cwd + "/" + whole;
    }
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= whole.size()) {
        const auto slash = whole.find('/', i);
        const std::string part = whole.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos)
            break;
        i = slash + 1;
    }
    std::string clean;
    for (const std::string &part : parts)
        clean += "/" + part;
    return clean.empty() ? "/" : clean;
}

bool makeFolders(const std::string &folder, std::string *why, std::vector<std::string> *made)
{
    std::string part;
    std::size_t i = 0;
    while (i <= folder.size()) {
        const auto slash = folder.find('/', i);
        part = folder.substr(0, slash);
        if (!part.empty() && part.back() != '/') {
            if (::mkdir(part.c_str(), 0777) == 0) {
                if (made)
                    made->push_back(part);
            } else if (errno != EEXIST) {
                if (why)
                    *why = std::strerror(errno);
                return false;
            }
        }
        if (slash == std::string::npos)
            break;
        i = slash + 1;
    }
    struct stat st {};
    const int found = ::stat(folder.c_str(), &st) == 0 ? 0 : errno;
    if (found != 0 || !S_ISDIR(st.st_mode)) {
        if (why)
            *why = std::strerror(found != 0 ? found : ENOTDIR);
        return false;
    }
    return true;
}

void removeMadeFolders(const std::vector<std::string> &made)
{
    for (auto f = made.rbegin(); f != made.rend(); ++f)
        if (::rmdir(f->c_str()) != 0)
            return;
}

std::string readyOutputFolder(const std::string &folder, int *status, std::vector<std::string> *made)
{
    std::string why;
    if (!makeFolders(folder, &why, made)) {
        *status = 1;
        return "cannot create the output folder " + shownName(folder) + ": " + why;
    }
    const std::string foreign = outputFolderProblem(folder);
    *status = foreign.empty() ? 0 : 2;
    return foreign;
}

std::string notEnoughMemoryFor(const QSize &size, const std::string &detail)
{
    return "not enough memory for a " + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
           " frame" + (detail.empty() ? std::string() : " (" + detail + ")");
}

namespace {

// The picture under way: written through a buffer of its own into the
// temporary file, so that every failed write is seen with the system's
// reason (a buffered file that fails only when it is flushed at the end
// does not say so to the one who renames it). Writes fail as soon as
// `keep` says no, so that a long PNG write stops within moments of a stop
// signal. From the first write that fails, standard error is quiet until
// the file goes: the PNG library's "Write Error" says nothing the caller
// does not say better.
class PictureFile : public QIODevice {
public:
    PictureFile(int fd, const std::function<bool()> &keep) : fd_(fd), keep_(keep) {}

    bool isSequential() const override { return true; }
    // The system's error of the write that failed, or 0.
    int failure() const { return failure_; }
    // Writes what is still in the buffer; false when that failed.
    bool drain()
    {
        if (failure_ == 0 &&
            !VRPC::writeAllTo(fd_, buffer_.data(), buffer_.size()))
            failure_ = errno;
        buffer_.clear();
        if (failure_ != 0 && !quiet_)
            quiet_ = std::make_unique<QuietStderr>();
        return failure_ == 0;
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        if (failure_ != 0 || !keep_()) {
            if (!quiet_)
                quiet_ = std::make_unique<QuietStderr>();
            return -1;
        }
        buffer_.append(data, static_cast<std::size_t>(len));
        if (buffer_.size() >= kChunk && !drain())
            return -1;
        return len;
    }

private:
    static constexpr std::size_t kChunk = std::size_t(1) << 18;
    int fd_;
    const std::function<bool()> &keep_;
    std::string buffer_;
    int failure_ = 0;
    std::unique_ptr<QuietStderr> quiet_;
};

} // namespace

void keepPermissionsOf(const struct stat &earlier, int fd)
{
    struct stat made {};
    if (::fstat(fd, &made) == 0 && (made.st_uid != earlier.st_uid || made.st_gid != earlier.st_gid) &&
        ::fchown(fd, earlier.st_uid, earlier.st_gid) != 0) {
        // Not root: the owner stays this user's, the group may still be
        // one this user is in.
        (void)::fchown(fd, static_cast<uid_t>(-1), earlier.st_gid);
    }
    // After the owner: a change of owner takes the set-id bits away.
    ::fchmod(fd, earlier.st_mode & 07777);
}

SaveResult savePng(const QImage &image, const std::string &path, const std::function<bool()> &keep,
                   std::string *error)
{
    auto failed = [&](const std::string &why) {
        if (error)
            *error = "cannot write " + shownName(path) + ": " + why;
        return SaveResult::Failed;
    };
    if (image.isNull())
        return failed("not enough memory for the picture");
    // Only a regular file of that name is replaced (a symbolic link is
    // replaced itself, never what it leads to).
    struct stat old {};
    bool replacing = false;
    if (::lstat(path.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode))
            return failed("a folder of that name is there");
        if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode))
            return failed(kindName(old) + " of that name is there; it is left as it is");
        replacing = S_ISREG(old.st_mode);
    } else if (errno != ENOENT) {
        return failed(std::strerror(errno));
    }
    QByteArray temporary;
    const int fd = openTemporaryBeside(QByteArray(path.data(), static_cast<int>(path.size())), &temporary);
    if (fd < 0)
        return failed(std::strerror(errno));
    if (replacing)
        keepPermissionsOf(old, fd);
    auto abandon = [&](int closeFd) {
        if (closeFd >= 0)
            ::close(closeFd);
        ::unlink(temporary.constData());
    };
    PictureFile file(fd, keep);
    file.open(QIODevice::WriteOnly);
    QImageWriter writer(&file, "png");
    const bool written = writer.write(image);
    if (!keep()) {
        abandon(fd);
        return SaveResult::Stopped;
    }
    // Every byte in the file, then on the disk: a file system that finds no
    // room only when the data goes out says so at the flush or the close.
    if (!written || !file.drain()) {
        const int why = file.failure();
        abandon(fd);
        return failed(why != 0 ? std::string(std::strerror(why)) : writer.errorString().toStdString());
    }
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        const int why = errno;
        abandon(fd);
        return failed(std::strerror(why));
    }
    if (::close(fd) != 0) {
        const int why = errno;
        abandon(-1);
        return failed(std::strerror(why));
    }
    if (!keep()) {
        abandon(-1);
        return SaveResult::Stopped;
    }
    if (::rename(temporary.constData(), path.c_str()) != 0) {
        const int why = errno;
        abandon(-1);
        return failed(std::strerror(why));
    }
    return SaveResult::Written;
}

} // namespace Tools
} // namespace Selvo

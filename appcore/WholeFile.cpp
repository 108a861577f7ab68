/*
 * Replaces a file by writing the new bytes into a hidden, uniquely named file in the same folder
 * and renaming it over the target only after every write, sync and close has succeeded.
 * openTemporaryBeside draws names from temporaryName and retries when one is taken.
 * replaceFileWhole copies the earlier file's permissions, writes, syncs, asks the caller's check,
 * renames, then syncs the folder. replaceFileWithEncoded encodes into memory first and hands the
 * bytes on.
 */
#include "WholeFile.h"

#include "VRPC/UserFolders.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Selvo {

namespace {

// The new file's name: hidden, beside the target, and within the folder's
// name length however long the target's own name is.
QByteArray temporaryName(const QByteArray& folder, const QByteArray& name)
{
    // pathconf gives -1 when the folder has no known limit, so 255 stands in then.
    long longest = ::pathconf(folder.constData(), _PC_NAME_MAX);
    if (longest <= 0)
        longest = 255;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(".", 1);
    for (int i = 0; i < 6; ++i)
        suffix.append(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
    // NAME_MAX counts one name only, so room is the limit less the leading '.' and the 7-byte
    // suffix: with 255, room is 247 and the full name is 1 + 247 + 7 = 255 bytes.
    int room = int(qMax<long>(1, longest - 1 - suffix.size()));
    if (room < name.size()) {
        // Not inside a UTF-8 character: back to the start of the one the
        // cut would split.
        while (room > 1 && (static_cast<unsigned char>(name.at(room)) & 0xc0) == 0x80)
            --room;
    }
    return folder + '/' + '.' + name.left(room) + suffix;
}

} // namespace

int openTemporaryBeside(const QByteArray& target, QByteArray* temporary)
{
    const QByteArray folder = QByteArray::fromStdString(VRPC::folderOfPath(target.toStdString()));
    const QByteArray name = QByteArray::fromStdString(VRPC::leafOfPath(target.toStdString()));
    if (name.isEmpty() || name == "." || name == "..") {
        errno = EISDIR;
        return -1;
    }
    // With O_EXCL a taken name fails with EEXIST, and each attempt draws a fresh suffix; any other
    // error ends the search at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = temporaryName(folder, name);
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *temporary = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

QString replaceFileWhole(const QString& path, const QByteArray& bytes,
                         const std::function<QString(const QByteArray& temporary)>& beforeRename)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary;
    const int fd = openTemporaryBeside(target, &temporary);
    if (fd < 0)
        return qt_error_string(errno);

    int error = 0;
    struct stat earlier;
    // lstat, so a symbolic link's own mode is never copied; without a regular file the new one
    // keeps 0666 less the umask.
    if (::lstat(target.constData(), &earlier) == 0 && S_ISREG(earlier.st_mode) &&
        ::fchmod(fd, earlier.st_mode & 07777) != 0)
        error = errno;
    if (!error && !VRPC::writeAllTo(fd, bytes.constData(), size_t(bytes.size())))
        error = errno;
    // A file system that cannot sync (some network and special ones) has
    // still taken the bytes.
    if (!error && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0 && !error && errno != EINTR)
        error = errno;
    // The check runs only when every write succeeded; a refusal removes the new file and returns
    // its own reason.
    if (!error && beforeRename) {
        const QString refused = beforeRename(temporary);
        if (!refused.isEmpty()) {
            ::unlink(temporary.constData());
            return refused;
        }
    }
    if (!error && ::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    if (error) {
        ::unlink(temporary.constData());
        return qt_error_string(error);
    }
    // Best effort: a folder that cannot be opened or synced does not turn the finished replacement
    // into a failure.
    const int dir = ::open(VRPC::folderOfPath(target.toStdString()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return QString();
}

QString replaceFileWithEncoded(const QString& path, const std::function<bool(QIODevice* device)>& encode,
                               const QString& notEncoded)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // A failed encoding returns before anything touches the disk.
    if (!buffer.open(QIODevice::WriteOnly) || !encode(&buffer))
        return notEncoded;
    buffer.close();
    return replaceFileWhole(path, bytes);
}

} // namespace Selvo

// Replacing a kept file whole: the new bytes or the earlier file, never a
// mix, and nothing else left in the folder.

#include "WholeFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Selvo::replaceFileWhole;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(WholeFile, ReplacesTheFileAndKeepsItsPermissions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    writeFile(path, "earlier");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const QByteArray bytes(300000, 'x');
    EXPECT_EQ(replaceFileWhole(path, bytes), QString());
    EXPECT_EQ(readAll(path), bytes);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("picture.png")});
}

TEST(WholeFile, ALinkIsReplacedItselfAndItsTargetKeepsItsBytes)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("someone-elses.txt"));
    const QString link = dir.filePath(QStringLiteral("picture.png"));
    writeFile(target, "keep me");
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(replaceFileWhole(link, "new"), QString());
    EXPECT_EQ(readAll(target), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(link), QByteArray("new"));
}

// A name as long as the folder allows still gets a helper file beside it
// (whose own name must not be longer).
TEST(WholeFile, TheLongestNameTheFolderAllowsIsWritten)
{
    QTemporaryDir dir;
    const long longest = ::pathconf(QFile::encodeName(dir.path()).constData(), _PC_NAME_MAX);
    ASSERT_GT(longest, 8);
    const QString name = QString(int(longest) - 4, QLatin1Char('n')) + QStringLiteral(".png");
    EXPECT_EQ(replaceFileWhole(dir.filePath(name), "png"), QString());
    EXPECT_EQ(entries(dir.path()), QStringList{name});
}

// A long name of characters that take two bytes each: the new file's name
// is cut short before a character, never inside one, so a folder that
// checks its names takes it; the picture then takes the full name.
TEST(WholeFile, ALongNameIsCutShortBetweenCharacters)
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const long longest = ::pathconf(folder.constData(), _PC_NAME_MAX);
    ASSERT_GT(longest, 16);
    // Two-byte characters from the first byte on, and one letter to end on
    // the longest name: every cut at an odd length would split a character.
    const QByteArray name = QString(int(longest - 1) / 2, QChar(0xe9)).toUtf8() + QByteArray(int(longest - 1) % 2 + 1, 'n');
    ASSERT_EQ(name.size(), longest);
    for (int attempt = 0; attempt < 8; ++attempt) {
        QByteArray temporary;
        const int fd = Selvo::openTemporaryBeside(folder + '/' + name, &temporary);
        ASSERT_GE(fd, 0) << qt_error_string(errno).toStdString();
        ::close(fd);
        const QByteArray leaf = temporary.mid(temporary.lastIndexOf('/') + 1);
        EXPECT_LE(leaf.size(), longest);
        EXPECT_EQ(QString::fromUtf8(leaf).toUtf8(), leaf) << "cut inside a character: " << leaf.toHex().constData();
        EXPECT_TRUE(leaf.startsWith('.'));
        ASSERT_EQ(::unlink(temporary.constData()), 0);
    }
    EXPECT_EQ(replaceFileWhole(QFile::decodeName(folder + '/' + name), "png"), QString());
    EXPECT_EQ(entries(dir.path()), QStringList{QFile::decodeName(name)});
}

// The check before the rename sees the new file complete under its
// temporary name; its refusal keeps the earlier file and leaves nothing.
TEST(WholeFile, ACheckBeforeTheRenameSeesTheNewFileAndMayRefuseIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.conf"));
    writeFile(path, "earlier");
    for (const bool refuse : {true, false}) {
        SCOPED_TRACE(refuse ? "refused" : "taken");
        QByteArray seen;
        const QString reason = replaceFileWhole(path, "the new bytes", [&](const QByteArray& temporary) {
            seen = readAll(QFile::decodeName(temporary));
            return refuse ? QStringLiteral("it reads back wrong") : QString();
        });
        EXPECT_EQ(seen, QByteArray("the new bytes"));
        EXPECT_EQ(reason, refuse ? QStringLiteral("it reads back wrong") : QString());
        EXPECT_EQ(readAll(path), refuse ? QByteArray("earlier") : QByteArray("the new bytes"));
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("kept.conf")});
    }
}

// What is encoded in memory replaces the file only when the encoding got
// to its end; one that failed part-way writes nothing.
TEST(WholeFile, AnEncodingThatFailsWritesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    writeFile(path, "earlier");
    const struct {
        const char* what;
        bool completes;
        QString reason;
        QByteArray left;
    } cases[] = {
        {"fails part-way", false, QStringLiteral("cannot be encoded"), "earlier"},
        {"completes", true, QString(), "first part, second part"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString reason = Selvo::replaceFileWithEncoded(
            path,
            [&](QIODevice* device) {
                return device->write("first part, ") == 12 && c.completes && device->write("second part") == 11;
            },
            QStringLiteral("cannot be encoded"));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(readAll(path), c.left);
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("picture.png")});
    }
}

TEST(WholeFile, FailuresGiveTheSystemsReasonAndLeaveNothing)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing/picture.png")), "No such file or directory"},
        {dir.filePath(QStringLiteral("folder")), "Is a directory"},
        {dir.filePath(QString(300, QLatin1Char('n'))), "File name too long"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replaceFileWhole(c.path, "bytes"), QLatin1String(c.reason)) << c.path.toStdString();
    }
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("folder")});
    EXPECT_TRUE(entries(dir.filePath(QStringLiteral("folder"))).isEmpty());
}

// Past a file-size limit (SIGXFSZ ignored, as a careful program does) the
// write fails as on a full disk: the earlier file keeps every byte.
TEST(WholeFile, AWritePastTheFileSizeLimitKeepsTheEarlierFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    const QString reasonFile = dir.filePath(QStringLiteral("reason.txt"));
    writeFile(path, "earlier picture");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = {16 * 1024, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
            _exit(4);
        const QString reason = replaceFileWhole(path, QByteArray(64 * 1024, 'x'));
        // Lifted after the write, so that the note can be written.
        struct rlimit none = {RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &none);
        QFile note(reasonFile);
        const bool noted = note.open(QIODevice::WriteOnly) && note.write(reason.toUtf8()) >= 0 && note.flush();
        _exit(noted ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readAll(reasonFile), QByteArray("File too large"));
    EXPECT_EQ(readAll(path), QByteArray("earlier picture"));
    EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("picture.png"), QStringLiteral("reason.txt")}));
}

} // namespace

// The programs that draw pictures for people to look at (the style gallery,
// the About dialog's pictures) on a disk that fills up, under a file-size
// limit, or when a flush or a close reports a lost write: the run fails
// with the system's reason, an earlier picture keeps every byte, and no
// empty, cut-off or helper file is left among them.

#include "../support/SmallDisk.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// An X server of the test's own, on a free display it picks itself, with a
// screen large enough for scale 1.5. (Started once, not through a wrapper
// per run, so that the programs' own exit codes come back.)
class XServer {
public:
    XServer()
    {
        m_process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                 QStringLiteral("-screen"), QStringLiteral("0"),
                                                 QStringLiteral("2560x1600x24"), QStringLiteral("-dpi"),
                                                 QStringLiteral("96"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray number;
        while (!number.endsWith('\n') && m_process.waitForReadyRead(20000))
            number += m_process.readAllStandardOutput();
        if (!number.trimmed().isEmpty())
            m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~XServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

// A program that writes pictures for people to look at.
struct PictureProgram {
    const char* name;
    QString program;
    QStringList args;      // {disk} is the output folder
    QString firstPicture;  // the first picture it writes
};

TEST(PictureWrites, AFailedWriteFailsTheRunAndKeepsTheEarlierPicture)
{
    QTemporaryDir dir;
    // A runtime folder of the programs' own, so that Qt has nothing to warn
    // about at the start (a warning fails the gallery for another reason).
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    XServer server;
    if (server.display().isEmpty())
        GTEST_SKIP() << "Xvfb cannot be started (package xvfb)";
    // No session bus to be found: without one, D-Bus forks a helper to
    // launch one, and a fork of a program built with AddressSanitizer can
    // stall for good on the sanitizer's own locks (a hang that has nothing
    // to do with the pictures).
    const QStringList screen = {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("XDG_RUNTIME_DIR=") + runtime,
                                QStringLiteral("DISPLAY=") + server.display(),
                                QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + dir.filePath(QStringLiteral("no-session-bus"))};
    const PictureProgram programs[] = {
        {"style gallery", QStringLiteral(VELMORA_STYLE_GALLERY), {QStringLiteral("{disk}")},
         QStringLiteral("SelvoStyle-100.png")},
        {"About dialog pictures", QStringLiteral(VELMORA_ABOUT_SHOTS),
         {QStringLiteral("{disk}"), QStringLiteral("en"), QStringLiteral("1.0,1.5")},
         QStringLiteral("about-en-100.png")},
    };

    // The earlier picture, far smaller than the new one and than the room
    // below.
    QByteArray earlier;
    {
        QImage image(40, 30, QImage::Format_ARGB32);
        image.fill(QColor(200, 40, 90));
        QBuffer buffer(&earlier);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    }
    // Every picture of both programs is larger than 20 KB, so each fails.
    using TestSupport::WriteFailure;
    const WriteFailure failures[] = {
        {WriteFailure::FullDisk, 0, true},
        {WriteFailure::FullDisk, 16 * 1024, true},
        {WriteFailure::FileSizeLimit, 20000, true},
        {WriteFailure::FileSizeLimit, 20000, false},
        {WriteFailure::FailedSync},
        {WriteFailure::FailedClose},
    };
    for (const PictureProgram& program : programs) {
        SCOPED_TRACE(program.name);
        const QString seed = dir.filePath(QStringLiteral("seed-") + QFileInfo(program.program).fileName());
        QDir().mkpath(seed);
        QFile file(QDir(seed).filePath(program.firstPicture));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size() && file.flush());
        file.close();
        for (const WriteFailure& failure : failures) {
            SCOPED_TRACE(failure.describe().toStdString());
            const TestSupport::DiskOutcome run =
                TestSupport::runWithFailingWrites(dir.filePath(QStringLiteral("work")), seed, failure,
                                                  QStringLiteral("env"),
                                                  screen + QStringList{QStringLiteral("{limit}"), program.program} +
                                                      program.args);
            if (!run.ran)
                GTEST_SKIP() << run.why.toStdString();
            EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
            EXPECT_TRUE(run.errors.contains(QStringLiteral("/") + program.firstPicture + QStringLiteral(": ") +
                                            failure.reason()))
                << run.errors.toStdString();
            EXPECT_EQ(TestSupport::namesOnDisk(run), program.firstPicture.toStdString());
            const auto kept = run.files.find(program.firstPicture);
            EXPECT_TRUE(kept != run.files.end() && kept->second == earlier) << "the earlier picture was spoilt";
        }
    }
}

} // namespace

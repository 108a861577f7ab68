// The style gallery on a disk that fills up or under a file-size limit: the
// run fails with the system's reason, an earlier picture keeps every byte,
// and no empty, cut-off or helper file is left among the pictures.

#include "../support/SmallDisk.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

std::string names(const TestSupport::DiskOutcome& run)
{
    QStringList list;
    for (const auto& file : run.files)
        list << file.first;
    return list.join(QLatin1Char(' ')).toStdString();
}

TEST(GalleryWrites, AFailedWriteFailsTheRunAndKeepsTheEarlierPicture)
{
    QTemporaryDir dir;
    // A runtime folder of the gallery's own, so that Qt has nothing to warn
    // about at the start (a warning fails the run for another reason).
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    ::chmod(QFile::encodeName(runtime).constData(), 0700);

    // The earlier picture: the first one the gallery writes, which is far
    // larger than this one and than the room below.
    const QString seed = dir.filePath(QStringLiteral("seed"));
    QDir().mkpath(seed);
    const QString earlierName = QStringLiteral("SelvoStyle-100.png");
    QByteArray earlier;
    {
        QImage image(40, 30, QImage::Format_ARGB32);
        image.fill(QColor(200, 40, 90));
        QBuffer buffer(&earlier);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
        QFile file(QDir(seed).filePath(earlierName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size() && file.flush());
    }

    const QStringList gallery = {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("XDG_RUNTIME_DIR=") + runtime,
                                 QStringLiteral(VELMORA_XVFB_RUN), QStringLiteral("-a"), QStringLiteral("-s"),
                                 QStringLiteral("-screen 0 2560x1600x24 -dpi 96"),
                                 QStringLiteral(VELMORA_STYLE_GALLERY), QStringLiteral("{disk}")};
    // Every picture is larger than 20 KB, so each of them fails.
    using TestSupport::WriteFailure;
    const WriteFailure failures[] = {
        {WriteFailure::FullDisk, 0, true},
        {WriteFailure::FullDisk, 16 * 1024, true},
        {WriteFailure::FileSizeLimit, 20000, true},
        {WriteFailure::FileSizeLimit, 20000, false},
    };
    for (const WriteFailure& failure : failures) {
        SCOPED_TRACE(failure.describe().toStdString());
        const TestSupport::DiskOutcome run = TestSupport::runWithFailingWrites(
            dir.filePath(QStringLiteral("work")), seed, failure, QStringLiteral("env"), gallery);
        if (!run.ran)
            GTEST_SKIP() << run.why.toStdString();
        const char* reason = failure.kind == WriteFailure::FullDisk ? "No space left on device" : "File too large";
        EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QStringLiteral("/") + earlierName + QStringLiteral(": ") +
                                        QLatin1String(reason)))
            << run.errors.toStdString();
        EXPECT_EQ(names(run), earlierName.toStdString());
        const auto kept = run.files.find(earlierName);
        EXPECT_TRUE(kept != run.files.end() && kept->second == earlier) << "the earlier picture was spoilt";
    }
}

} // namespace

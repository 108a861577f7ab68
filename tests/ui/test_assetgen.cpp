// The build's picture generator: animated GIFs that Qt reads back pixel for
// pixel, clear refusals of bad arguments, and a disk that fills up, a
// file-size limit or a flush or close that reports a lost write failing the
// step without spoiling the earlier picture.

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QFile>
#include <QColor>

#include "../support/SmallDisk.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Creates one QGuiApplication for the whole process on the first call and returns that same object
// on every later call. argc and argv are static because Qt keeps references to them for as long as
// the application lives.
QGuiApplication* app()
{
    static int argc = 1;
    static char name[] = "test_assetgen";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* instance = new QGuiApplication(argc, argv);
    return instance;
}

// The generator's exit code, and everything it wrote to standard error. The tests search that text
// for reasons.
struct Outcome {
    int exitCode;
    QString errors;
};

// Runs the generator executable named by the build macro with these arguments and waits up to 60
// seconds. A run that does not end normally, such as a crash, reports -1, so it can never pass for
// the success code 0.
Outcome assetgen(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(VELMORA_ASSETGEN), args);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// A frame of 2 x 2 cells in 200 colours chosen at random: little for LZW to
// find, so its code table fills and restarts many times.
QString writeNoiseFrame(const QString& path, unsigned seed, std::vector<QRgb>* cells)
{
    // Seeded, so the same seed always gives the same frame, and the cells recorded here match the
    // picture the generator is given.
    std::mt19937 random(seed);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QTextStream out(&file);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\">\n";
    cells->clear();
    // 128 x 128 cells of 2 x 2 pixels cover the 256 x 256 frame. They are pushed row by row, so
    // cell (cx, cy) lands at index cy * 128 + cx.
    for (int y = 0; y < 256; y += 2) {
        for (int x = 0; x < 256; x += 2) {
            // An index from 0 to 199 picks the colour, and the red channel alone keeps indices
            // apart. For example, index 40 gives rgb(40, 24, 215), since 280 % 256 is 24.
            const int index = static_cast<int>(random() % 200);
            const QRgb colour = qRgb(index, (index * 7) % 256, 255 - index);
            cells->push_back(colour);
            out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"2\" height=\"2\" fill=\""
                << QColor(colour).name() << "\"/>\n";
        }
    }
    out << "</svg>\n";
    return path;
}

TEST(AssetGenGif, LargeNoisyFramesReadBackExactly)
{
    app();
    QTemporaryDir dir;
    std::vector<QRgb> first;
    std::vector<QRgb> second;
    const QString a = writeNoiseFrame(dir.filePath(QStringLiteral("a.svg")), 1, &first);
    const QString b = writeNoiseFrame(dir.filePath(QStringLiteral("b.svg")), 2, &second);
    const QString gif = dir.filePath(QStringLiteral("noise.gif"));
    // Two 256 x 256 frames with a delay of 100 over a light matte. The exit code must be 0 before
    // any frame is read; otherwise the error stream is printed.
    const Outcome run = assetgen({QStringLiteral("gif"), gif, QStringLiteral("256"), QStringLiteral("256"),
                              QStringLiteral("100"), QStringLiteral("#f4f4f4"), a, b});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    QImageReader reader(gif);
    // The reader must find exactly the two frames, and the delay as it was given.
    EXPECT_EQ(reader.imageCount(), 2);
    EXPECT_EQ(reader.nextImageDelay(), 100);
    // Frames come back in the order they were written, and each is compared with the cells of its
    // own source.
    for (const std::vector<QRgb>* cells : {&first, &second}) {
        QImage frame;
        ASSERT_TRUE(reader.read(&frame));
        // Converted to ARGB32 so that pixel() returns full colours rather than palette indices.
        frame = frame.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(frame.size(), QSize(256, 256));
        int wrong = 0;
        for (int y = 0; y < 256; ++y) {
            // Pixel (x, y) belongs to cell (y / 2) * 128 + x / 2; for example, pixel (5, 3) maps
            // to cell 130. Every mismatching pixel is counted, so a single wrong colour anywhere
            // gives a nonzero total.
            for (int x = 0; x < 256; ++x)
                wrong += frame.pixel(x, y) != (*cells)[static_cast<size_t>((y / 2) * 128 + x / 2)];
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(AssetGenGif, PartlyCoveredPixelsBlendOverTheMatteAndEmptyOnesStayClear)
{
    app();
    QTemporaryDir dir;
    const QString svg = dir.filePath(QStringLiteral("half.svg"));
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A 4 x 2 picture. Its left 2 x 2 half is black at half opacity, and its right half has
    // nothing drawn.
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"2\">"
               "<rect width=\"2\" height=\"2\" fill=\"#000000\" fill-opacity=\"0.5\"/></svg>");
    file.close();
    const QString gif = dir.filePath(QStringLiteral("half.gif"));
    // A white matte, a delay of 50 and a single frame.
    ASSERT_EQ(assetgen({QStringLiteral("gif"), gif, QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("50"),
                        QStringLiteral("#ffffff"), svg})
                  .exitCode,
              0);
    const QImage frame = QImage(gif).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(frame.isNull());
    // The half-covered pixel comes out opaque, as black blended half over white: 255 / 2 = 127.5,
    // with 2 allowed either way.
    EXPECT_EQ(qAlpha(frame.pixel(0, 0)), 255);
    EXPECT_NEAR(qGray(frame.pixel(0, 0)), 128, 2);
    // Pixel (3, 1) lies in the empty half. It must stay fully clear rather than take the matte's
    // white.
    EXPECT_EQ(qAlpha(frame.pixel(3, 1)), 0);
}

TEST(AssetGen, RefusesBadArgumentsWithAReason)
{
    app();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.gif"));
    const QString missing = dir.filePath(QStringLiteral("missing.svg"));
    // Each argument list is paired with a phrase its error must contain. The bad size, delay and
    // matte cases also name a missing input, yet each must report its own reason, not "cannot
    // read".
    const struct {
        QStringList args;
        const char* reason;
    } cases[] = {
        {{}, "usage"},
        {{QStringLiteral("paint")}, "unknown mode"},
        {{QStringLiteral("gif"), out, QStringLiteral("0"), QStringLiteral("32"), QStringLiteral("80"),
          QStringLiteral("#fff"), missing},
         "bad size"},
        {{QStringLiteral("gif"), out, QStringLiteral("32"), QStringLiteral("32"), QStringLiteral("x"),
          QStringLiteral("#fff"), missing},
         "bad delay"},
        {{QStringLiteral("gif"), out, QStringLiteral("32"), QStringLiteral("32"), QStringLiteral("80"),
          QStringLiteral("teal-ish"), missing},
         "bad matte"},
        {{QStringLiteral("gif"), out, QStringLiteral("32"), QStringLiteral("32"), QStringLiteral("80"),
          QStringLiteral("#fff"), missing},
         "cannot read"},
        {{QStringLiteral("gif"), out, QStringLiteral("32")}, "gif needs"},
        {{QStringLiteral("render"), missing, out, QStringLiteral("32"), QStringLiteral("99999")}, "bad size"},
        {{QStringLiteral("render"), missing, out, QStringLiteral("32"), QStringLiteral("32")}, "cannot read"},
    };
    // Every case must fail with a nonzero code and name its reason. On a miss, the whole error
    // stream is printed.
    for (const auto& c : cases) {
        const Outcome run = assetgen(c.args);
        EXPECT_NE(run.exitCode, 0) << c.reason;
        EXPECT_TRUE(run.errors.contains(QLatin1String(c.reason))) << run.errors.toStdString();
    }
    // None of the refused runs may leave an output picture behind.
    EXPECT_FALSE(QFile::exists(out));
}

// A hand-drawn picture with a colour table of four entries; `shift` moves
// the pattern so two calls give two different pictures.
QString writeIndexedPicture(const QString& path, int shift)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The XPM header gives 48 x 48 pixels, 4 colours and one character per pixel. Colour 'd' is
    // None, so parts of the picture are transparent.
    QByteArray text("/* XPM */\nstatic const char* p[] = {\n\"48 48 4 1\",\n"
                    "\"a c #102030\",\n\"b c #f0e0d0\",\n\"c c #00ff00\",\n\"d c None\",\n");
    for (int y = 0; y < 48; ++y) {
        text += '"';
        for (int x = 0; x < 48; ++x)
            text += "abcd"[(x * 3 + y * 5 + (x * y) % 7 + shift) % 4];
        // Every row but the last ends with a comma; the last one closes the array instead.
        text += y + 1 < 48 ? "\",\n" : "\"};\n";
    }
    file.write(text);
    return path;
}

// Returns an empty array when the file cannot be opened, so an empty result also covers a missing
// file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One way of making a picture: the arguments with {out} for the picture and
// the inputs of an earlier and of the new picture.
struct Mode {
    // Used in the trace and in the per-mode folder names.
    const char* name;
    QString output;
    // A lambda without captures converts to this function pointer. It places the output path and
    // the inputs where that mode's command line expects them.
    QStringList (*arguments)(const QString& out, const QStringList& inputs);
    QStringList earlierInputs;
    QStringList newInputs;
};

TEST(AssetGenWrite, FailedWriteFailsTheStepAndKeepsTheEarlierPicture)
{
    app();
    QTemporaryDir dir;
    std::vector<QRgb> cells;
    const QString noiseA = writeNoiseFrame(dir.filePath(QStringLiteral("a.svg")), 1, &cells);
    const QString noiseB = writeNoiseFrame(dir.filePath(QStringLiteral("b.svg")), 2, &cells);
    const QString noiseC = writeNoiseFrame(dir.filePath(QStringLiteral("c.svg")), 3, &cells);
    const QString xpmA = writeIndexedPicture(dir.filePath(QStringLiteral("a.xpm")), 0);
    const QString xpmB = writeIndexedPicture(dir.filePath(QStringLiteral("b.xpm")), 1);
    // Three modes: a 256 x 256 PNG rendered from SVG, an indexed PNG from an XPM, and a two-frame
    // GIF. Each mode's earlier and new inputs differ, so the two pictures differ.
    const Mode modes[] = {
        {"render", QStringLiteral("icon.png"),
         [](const QString& out, const QStringList& in) {
             return QStringList{QStringLiteral("render"), in.at(0), out, QStringLiteral("256"),
                                QStringLiteral("256")};
         },
         {noiseA}, {noiseB}},
        {"indexed", QStringLiteral("handle.png"),
         [](const QString& out, const QStringList& in) {
             return QStringList{QStringLiteral("indexed"), in.at(0), out};
         },
         {xpmA}, {xpmB}},
        {"gif", QStringLiteral("busy.gif"),
         [](const QString& out, const QStringList& in) {
             return QStringList{QStringLiteral("gif"), out, QStringLiteral("256"), QStringLiteral("256"),
                                QStringLiteral("100"), QStringLiteral("#ffffff")} +
                    in;
         },
         {noiseA, noiseB}, {noiseB, noiseC}},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        // The earlier picture, and the new one as it comes out on a roomy disk.
        const QString seed = dir.filePath(QStringLiteral("seed-%1").arg(QLatin1String(mode.name)));
        const QString fresh = dir.filePath(QStringLiteral("fresh-%1").arg(QLatin1String(mode.name)));
        QDir().mkpath(seed);
        QDir().mkpath(fresh);
        const QString earlierPath = QDir(seed).filePath(mode.output);
        const QString freshPath = QDir(fresh).filePath(mode.output);
        ASSERT_EQ(assetgen(mode.arguments(earlierPath, mode.earlierInputs)).exitCode, 0);
        ASSERT_EQ(assetgen(mode.arguments(freshPath, mode.newInputs)).exitCode, 0);
        const QByteArray earlier = readAll(earlierPath);
        const QByteArray made = readAll(freshPath);
        ASSERT_FALSE(earlier.isEmpty());
        // The checks below can only tell whether the earlier picture survived if it differs from
        // the new one.
        ASSERT_NE(earlier, made);

        using TestSupport::WriteFailure;
        // The failures tried are: no room at all, a file-size limit at half the new picture's size
        // with the third field both ways, a failing flush, and a failing close.
        std::vector<WriteFailure> failures = {
            {WriteFailure::FullDisk, 0, true},
            {WriteFailure::FileSizeLimit, made.size() / 2, true},
            {WriteFailure::FileSizeLimit, made.size() / 2, false},
            {WriteFailure::FailedSync},
            {WriteFailure::FailedClose},
        };
        // Room for a part of the picture: it is cut off part-way.
        if (made.size() > 3 * 4096)
            failures.push_back({WriteFailure::FullDisk, (made.size() / 2) / 4096 * 4096, true});
        // Pictures over 12288 bytes also get a disk with room for half of the picture, rounded
        // down to whole 4096-byte blocks. For 50000 bytes that is 25000 / 4096 = 6 blocks, or
        // 24576 bytes.
        for (const WriteFailure& failure : failures) {
            SCOPED_TRACE(failure.describe().toStdString());
            // The helper runs the generator on a limited disk under the work folder, with the seed
            // folder holding the earlier picture. In the arguments, {disk}/ marks the output on
            // that disk.
            const TestSupport::DiskOutcome run = TestSupport::runWithFailingWrites(
                dir.filePath(QStringLiteral("work")), seed, failure, QStringLiteral(VELMORA_ASSETGEN),
                mode.arguments(QStringLiteral("{disk}/") + mode.output, mode.newInputs));
            // When the limited disk cannot be set up on this machine, the test is skipped with the
            // helper's reason instead of failing.
            if (!run.ran)
                GTEST_SKIP() << run.why.toStdString();
            // The exit code must be exactly 1, and the error must name both the failure and the
            // output file.
            EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
            EXPECT_TRUE(run.errors.contains(failure.reason()) && run.errors.contains(mode.output))
                << run.errors.toStdString();
            // Only the output's name may remain on the disk, with no partial or temporary file
            // beside it.
            EXPECT_EQ(TestSupport::namesOnDisk(run), mode.output.toStdString());
            const auto kept = run.files.find(mode.output);
            // That file must still hold the earlier picture's bytes exactly.
            EXPECT_TRUE(kept != run.files.end() && kept->second == earlier) << "the earlier picture was spoilt";
        }

        // With room, the new picture replaces the earlier one and nothing
        // else is left. (A GIF's colour table order may differ from run to
        // run, so the pictures are compared, not the bytes.)
        const TestSupport::DiskOutcome roomy = TestSupport::runWithFailingWrites(
            dir.filePath(QStringLiteral("work")), seed, {WriteFailure::FullDisk, 1 << 20, true},
            QStringLiteral(VELMORA_ASSETGEN), mode.arguments(QStringLiteral("{disk}/") + mode.output, mode.newInputs));
        // A disk of 1 << 20 bytes (1 MiB), ample for every mode's picture.
        if (!roomy.ran)
            GTEST_SKIP() << roomy.why.toStdString();
        EXPECT_EQ(roomy.exitCode, 0) << roomy.errors.toStdString();
        EXPECT_EQ(TestSupport::namesOnDisk(roomy), mode.output.toStdString());
        const auto replaced = roomy.files.find(mode.output);
        ASSERT_TRUE(replaced != roomy.files.end());
        // Both pictures are decoded and converted to one format, so they compare pixel by pixel.
        const QImage written = QImage::fromData(replaced->second).convertToFormat(QImage::Format_ARGB32);
        EXPECT_FALSE(written.isNull());
        EXPECT_EQ(written, QImage::fromData(made).convertToFormat(QImage::Format_ARGB32));
    }
}

} // namespace

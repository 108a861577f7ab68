// The build's picture generator: animated GIFs that Qt reads back pixel for
// pixel, and clear refusals of bad arguments.

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QFile>
#include <QColor>

#include <gtest/gtest.h>

#include <random>

namespace {

QGuiApplication* app()
{
    static int argc = 1;
    static char name[] = "test_assetgen";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* instance = new QGuiApplication(argc, argv);
    return instance;
}

struct Outcome {
    int exitCode;
    QString errors;
};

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
    std::mt19937 random(seed);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QTextStream out(&file);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\">\n";
    cells->clear();
    for (int y = 0; y < 256; y += 2) {
        for (int x = 0; x < 256; x += 2) {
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
    const Outcome run = assetgen({QStringLiteral("gif"), gif, QStringLiteral("256"), QStringLiteral("256"),
                              QStringLiteral("100"), QStringLiteral("#f4f4f4"), a, b});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    QImageReader reader(gif);
    EXPECT_EQ(reader.imageCount(), 2);
    EXPECT_EQ(reader.nextImageDelay(), 100);
    for (const std::vector<QRgb>* cells : {&first, &second}) {
        QImage frame;
        ASSERT_TRUE(reader.read(&frame));
        frame = frame.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(frame.size(), QSize(256, 256));
        int wrong = 0;
        for (int y = 0; y < 256; ++y) {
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
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"2\">"
               "<rect width=\"2\" height=\"2\" fill=\"#000000\" fill-opacity=\"0.5\"/></svg>");
    file.close();
    const QString gif = dir.filePath(QStringLiteral("half.gif"));
    ASSERT_EQ(assetgen({QStringLiteral("gif"), gif, QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("50"),
                        QStringLiteral("#ffffff"), svg})
                  .exitCode,
              0);
    const QImage frame = QImage(gif).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(qAlpha(frame.pixel(0, 0)), 255);
    EXPECT_NEAR(qGray(frame.pixel(0, 0)), 128, 2);
    EXPECT_EQ(qAlpha(frame.pixel(3, 1)), 0);
}

TEST(AssetGen, RefusesBadArgumentsWithAReason)
{
    app();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.gif"));
    const QString missing = dir.filePath(QStringLiteral("missing.svg"));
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
    for (const auto& c : cases) {
        const Outcome run = assetgen(c.args);
        EXPECT_NE(run.exitCode, 0) << c.reason;
        EXPECT_TRUE(run.errors.contains(QLatin1String(c.reason))) << run.errors.toStdString();
    }
    EXPECT_FALSE(QFile::exists(out));
}

} // namespace

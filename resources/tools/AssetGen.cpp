// Build-time picture generator for the compiled-in resources.
//
//   velmora_assetgen render <in.svg> <out.png> <width> <height> [<font.ttf>...]
//       Renders the SVG document to a PNG of that size. The fonts are
//       registered first, so that text in the artwork is drawn the same way on
//       every build machine.
//   velmora_assetgen indexed <in.xpm> <out.png>
//       Turns a hand-drawn picture with a colour table into an indexed PNG
//       that keeps the table's order (the styles recolour entries by index).
//   velmora_assetgen gif <out.gif> <width> <height> <delay-ms> <matte> <frame.svg>...
//       Renders each SVG as one frame of a looping animated GIF. GIF knows
//       only on/off transparency: pixels with some coverage are blended over
//       the matte colour (the background the animation is meant for), empty
//       ones stay transparent.
//
// The build embeds what comes out, so a picture is put in place only when
// all of it reached the disk; a full disk or a file-size limit fails the
// step with the system's reason and leaves an earlier picture as it was.

#include "WholeFile.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <vector>

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "velmora_assetgen: %s\n", qPrintable(message));
    return 1;
}

// Puts `bytes` at `path` whole, or fails with the reason.
int writeWhole(const QString& path, const QByteArray& bytes)
{
    const QString reason = Selvo::replaceFileWhole(path, bytes);
    if (!reason.isEmpty())
        return fail(QStringLiteral("cannot write %1: %2").arg(path, reason));
    return 0;
}

// The PNG file of an image, made in memory so that nothing reaches the disk
// before it is complete.
QByteArray encodePng(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return QByteArray();
    return png;
}

// Renders an SVG document into a transparent image of that size.
QImage renderSvg(const QString& path, int width, int height)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    renderer.render(&painter);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

bool parseSize(const QString& w, const QString& h, int* width, int* height)
{
    bool okWidth = false;
    bool okHeight = false;
    *width = w.toInt(&okWidth);
    *height = h.toInt(&okHeight);
    return okWidth && okHeight && *width >= 1 && *height >= 1 && *width <= 4096 && *height <= 4096;
}

int render(const QStringList& args)
{
    if (args.size() < 4)
        return fail(QStringLiteral("render needs <in.svg> <out.png> <width> <height>"));
    int width = 0;
    int height = 0;
    if (!parseSize(args.at(2), args.at(3), &width, &height))
        return fail(QStringLiteral("bad size %1 x %2").arg(args.at(2), args.at(3)));
    for (int i = 4; i < args.size(); ++i) {
        if (QFontDatabase::addApplicationFont(args.at(i)) < 0)
            return fail(QStringLiteral("cannot load font %1").arg(args.at(i)));
    }
    const QImage image = renderSvg(args.at(0), width, height);
    if (image.isNull())
        return fail(QStringLiteral("cannot read %1").arg(args.at(0)));
    const QByteArray png = encodePng(image);
    if (png.isEmpty())
        return fail(QStringLiteral("cannot encode %1 as PNG").arg(args.at(1)));
    return writeWhole(args.at(1), png);
}

// Writes GIF's variable-width LZW codes, least significant bit first, in
// data sub-blocks of at most 255 bytes.
class GifCodeWriter {
public:
    void put(int code, int width)
    {
        m_bits |= static_cast<quint32>(code) << m_count;
        m_count += width;
        while (m_count >= 8) {
            m_bytes.append(static_cast<char>(m_bits & 0xff));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    QByteArray finish()
    {
        if (m_count > 0)
            m_bytes.append(static_cast<char>(m_bits & 0xff));
        QByteArray blocks;
        for (int at = 0; at < m_bytes.size(); at += 255) {
            const QByteArray block = m_bytes.mid(at, 255);
            blocks.append(static_cast<char>(block.size()));
            blocks.append(block);
        }
        blocks.append('\0');
        return blocks;
    }

private:
    QByteArray m_bytes;
    quint32 m_bits = 0;
    int m_count = 0;
};

// LZW-compresses 8-bit colour indices as GIF expects them.
QByteArray gifLzw(const std::vector<quint8>& indices)
{
    constexpr int kClear = 256;
    constexpr int kEnd = 257;
    constexpr int kMaxCode = 4095;
    GifCodeWriter writer;
    QHash<quint32, int> table;
    int width = 9;
    int next = kEnd + 1;
    writer.put(kClear, width);
    int prefix = indices.front();
    for (size_t i = 1; i < indices.size(); ++i) {
        const quint32 key = (static_cast<quint32>(prefix) << 8) | indices[i];
        const auto found = table.constFind(key);
        if (found != table.constEnd()) {
            prefix = found.value();
            continue;
        }
        writer.put(prefix, width);
        const int added = next++;
        table.insert(key, added);
        if (added >= (1 << width) && width < 12)
            ++width;
        if (added == kMaxCode) {
            writer.put(kClear, width);
            table.clear();
            width = 9;
            next = kEnd + 1;
        }
        prefix = indices[i];
    }
    writer.put(prefix, width);
    writer.put(kEnd, width);
    return writer.finish();
}

void putWord(QByteArray* out, int value)
{
    out->append(static_cast<char>(value & 0xff));
    out->append(static_cast<char>((value >> 8) & 0xff));
}

int gif(const QStringList& args)
{
    if (args.size() < 6)
        return fail(QStringLiteral("gif needs <out.gif> <width> <height> <delay-ms> <matte> <frame.svg>..."));
    int width = 0;
    int height = 0;
    if (!parseSize(args.at(1), args.at(2), &width, &height))
        return fail(QStringLiteral("bad size %1 x %2").arg(args.at(1), args.at(2)));
    bool okDelay = false;
    const int delay = args.at(3).toInt(&okDelay);
    if (!okDelay || delay < 10 || delay > 655350)
        return fail(QStringLiteral("bad delay %1").arg(args.at(3)));
    const QColor matte(args.at(4));
    if (!matte.isValid())
        return fail(QStringLiteral("bad matte colour %1").arg(args.at(4)));

    // Blend every covered pixel over the matte; coverage below 1/16 is
    // transparent (index 0).
    std::vector<QImage> frames;
    for (int i = 5; i < args.size(); ++i) {
        const QImage rendered = renderSvg(args.at(i), width, height);
        if (rendered.isNull())
            return fail(QStringLiteral("cannot read %1").arg(args.at(i)));
        QImage frame(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const QRgb p = rendered.pixel(x, y);
                const int a = qAlpha(p);
                if (a < 16) {
                    frame.setPixel(x, y, 0);
                    continue;
                }
                const auto mix = [a](int c, int m) { return (c * a + m * (255 - a) + 127) / 255; };
                frame.setPixel(x, y, qRgba(mix(qRed(p), matte.red()), mix(qGreen(p), matte.green()),
                                           mix(qBlue(p), matte.blue()), 255));
            }
        }
        frames.push_back(frame);
    }

    // One colour table for all frames: drop low bits until 255 colours do.
    QHash<QRgb, int> indexOf;
    QVector<QRgb> table;
    for (int drop = 0; drop <= 5; ++drop) {
        const QRgb mask = qRgb((0xff << drop) & 0xff, (0xff << drop) & 0xff, (0xff << drop) & 0xff);
        QSet<QRgb> colours;
        for (const QImage& frame : frames) {
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const QRgb p = frame.pixel(x, y);
                    if (qAlpha(p) != 0)
                        colours.insert(p & mask);
                }
            }
        }
        if (colours.size() > 255)
            continue;
        table = {qRgb(matte.red(), matte.green(), matte.blue())};
        indexOf.clear();
        for (const QRgb colour : colours) {
            indexOf.insert(colour, table.size());
            table.append(colour);
        }
        for (QImage& frame : frames) {
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const QRgb p = frame.pixel(x, y);
                    if (qAlpha(p) != 0)
                        frame.setPixel(x, y, (p & mask) | 0xff000000u);
                }
            }
        }
        break;
    }
    if (table.isEmpty())
        return fail(QStringLiteral("too many colours for one GIF colour table"));
    table.resize(256);

    QByteArray out("GIF89a");
    putWord(&out, width);
    putWord(&out, height);
    out.append(static_cast<char>(0xf7)); // global table of 256 entries
    out.append('\0');                    // background: index 0
    out.append('\0');
    for (const QRgb colour : table) {
        out.append(static_cast<char>(qRed(colour)));
        out.append(static_cast<char>(qGreen(colour)));
        out.append(static_cast<char>(qBlue(colour)));
    }
    // Loop for ever.
    out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16);
    putWord(&out, 0);
    out.append('\0');
    for (const QImage& frame : frames) {
        // Each frame replaces the last (disposal "restore to background"),
        // index 0 transparent.
        out.append("\x21\xf9\x04\x09", 4);
        putWord(&out, delay / 10);
        out.append('\0');
        out.append('\0');
        out.append('\x2c');
        putWord(&out, 0);
        putWord(&out, 0);
        putWord(&out, width);
        putWord(&out, height);
        out.append('\0');
        std::vector<quint8> indices;
        indices.reserve(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const QRgb p = frame.pixel(x, y);
                indices.push_back(static_cast<quint8>(qAlpha(p) == 0 ? 0 : indexOf.value(p)));
            }
        }
        out.append('\x08');
        out.append(gifLzw(indices));
    }
    out.append('\x3b');

    return writeWhole(args.at(0), out);
}

int indexed(const QStringList& args)
{
    if (args.size() != 2)
        return fail(QStringLiteral("indexed needs <in.xpm> <out.png>"));
    const QImage image(args.at(0));
    if (image.isNull())
        return fail(QStringLiteral("cannot read %1").arg(args.at(0)));
    if (image.format() != QImage::Format_Indexed8)
        return fail(QStringLiteral("%1 has no colour table").arg(args.at(0)));
    const QByteArray png = encodePng(image);
    if (png.isEmpty())
        return fail(QStringLiteral("cannot encode %1 as PNG").arg(args.at(1)));
    // Checked before the picture is put in place, so a wrong one never is.
    if (QImage::fromData(png, "PNG").colorTable() != image.colorTable())
        return fail(QStringLiteral("%1 lost its colour table order").arg(args.at(1)));
    return writeWhole(args.at(1), png);
}

// Qt's messages go to the build log, except the note that a build machine
// has no session runtime folder, which every run would repeat.
void quietMessages(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char** argv)
{
    // A build step never needs a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    // Past a file-size limit a write fails (and the step with it, saying so)
    // instead of the signal killing the generator half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty())
        return fail(QStringLiteral("usage: render|indexed|gif ..."));
    const QString mode = args.takeFirst();
    if (mode == QLatin1String("render"))
        return render(args);
    if (mode == QLatin1String("indexed"))
        return indexed(args);
    if (mode == QLatin1String("gif"))
        return gif(args);
    return fail(QStringLiteral("unknown mode %1").arg(mode));
}

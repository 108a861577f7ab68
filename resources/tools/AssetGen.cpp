// Build-time picture generator for the compiled-in resources.
//
//   velmora_assetgen render <in.svg> <out.png> <width> <height> [<font.ttf>...]
//       Renders the SVG document to a PNG of that size. The fonts are
//       registered first, so that text in the artwork is drawn the same way on
//       every build machine.
//   velmora_assetgen indexed <in.xpm> <out.png>
//       Turns a hand-drawn picture with a colour table into an indexed PNG
//       that keeps the table's order (the styles recolour entries by index).

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "velmora_assetgen: %s\n", qPrintable(message));
    return 1;
}

int render(const QStringList& args)
{
    if (args.size() < 4)
        return fail(QStringLiteral("render needs <in.svg> <out.png> <width> <height>"));
    bool okWidth = false;
    bool okHeight = false;
    const int width = args.at(2).toInt(&okWidth);
    const int height = args.at(3).toInt(&okHeight);
    if (!okWidth || !okHeight || width < 1 || height < 1)
        return fail(QStringLiteral("bad size %1 x %2").arg(args.at(2), args.at(3)));
    for (int i = 4; i < args.size(); ++i) {
        if (QFontDatabase::addApplicationFont(args.at(i)) < 0)
            return fail(QStringLiteral("cannot load font %1").arg(args.at(i)));
    }
    QSvgRenderer renderer(args.at(0));
    if (!renderer.isValid())
        return fail(QStringLiteral("cannot read %1").arg(args.at(0)));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    renderer.render(&painter);
    painter.end();
    if (!image.convertToFormat(QImage::Format_ARGB32).save(args.at(1), "PNG"))
        return fail(QStringLiteral("cannot write %1").arg(args.at(1)));
    return 0;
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
    if (!image.save(args.at(1), "PNG"))
        return fail(QStringLiteral("cannot write %1").arg(args.at(1)));
    const QImage written(args.at(1));
    if (written.colorTable() != image.colorTable())
        return fail(QStringLiteral("%1 lost its colour table order").arg(args.at(1)));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A build step never needs a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty())
        return fail(QStringLiteral("usage: render|indexed ..."));
    const QString mode = args.takeFirst();
    if (mode == QLatin1String("render"))
        return render(args);
    if (mode == QLatin1String("indexed"))
        return indexed(args);
    return fail(QStringLiteral("unknown mode %1").arg(mode));
}

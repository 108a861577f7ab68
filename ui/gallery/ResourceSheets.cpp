// Contact sheets of the library's resource tree, so that a person can look
// at every picture at once.

#include "ResourceSheets.h"
#include "GalleryFiles.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The picture folders of the tree.
const char* const kFolders[] = {"about", "about/about", "cursors", "flags", "images", "png", "png/gallery"};

namespace Sheet {
constexpr int Width = 1100;         // the sheet's width; cells wrap to fit
constexpr int Margin = 12;          // around the sheet and between the halves
constexpr int CellPadding = 8;      // around each picture and its caption
// Compared against the larger side: a 48x20 picture is enlarged, a 49x10 picture is not.
constexpr int EnlargeBelow = 48;    // pictures this small are also shown twice as large
constexpr int TitleHeight = 24;
// Also the fill of the whole sheet, so the title strip and the light half share it.
const QColor Light(244, 244, 244);  // the About dialog's window
const QColor Dark(43, 48, 50);
const QColor LightText(5, 64, 69);
const QColor DarkText(225, 232, 232);
} // namespace Sheet

// `natural` is kept beside the image so captions and layout use the picture's own size. For an SVG
// the image is rendered at exactly that size.
struct Picture {
    QString name;
    QImage image;    // as the tree holds it, transparent where it is
    QSize natural;   // the picture's own size
};

// Chooses by the ".svg" suffix, case-sensitively. An invalid SVG returns a null image and leaves
// *natural untouched. A raster file that fails to read yields a null image with a null size.
// Callers test isNull on the result.
QImage loadPicture(const QString& path, QSize* natural)
{
    if (path.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return QImage();
        *natural = renderer.defaultSize();
        // The premultiplied ARGB image is cleared to transparent first, so the SVG's empty parts
        // stay transparent on either background.
        QImage image(*natural, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        return image;
    }
    QImageReader reader(path);
    const QImage image = reader.read();
    *natural = image.size();
    return image;
}

// Draws the cells onto one background; returns the height used.
int drawCells(QPainter* painter, const std::vector<Picture>& pictures, int top, const QColor& background,
              const QColor& text, bool paint)
{
    const QFontMetrics metrics(QApplication::font());
    int x = Sheet::Margin;
    int y = top;
    int rowHeight = 0;
    for (const Picture& picture : pictures) {
        // Each picture is laid out left to right, wrapping to a new row when the next cell would
        // pass the sheet's right margin.
        const bool enlarge = std::max(picture.natural.width(), picture.natural.height()) <= Sheet::EnlargeBelow;
        const QSize shown = enlarge ? picture.natural * 2 : picture.natural;
        // Width of the one or two copies side by side. A 16x16 icon is enlarged to 32x32, giving
        // 16 + 8 + 32 = 56.
        const int picturesWidth = picture.natural.width() + (enlarge ? Sheet::CellPadding + shown.width() : 0);
        const QString caption = QStringLiteral("%1  %2x%3")
                                    .arg(picture.name)
                                    .arg(picture.natural.width())
                                    .arg(picture.natural.height());
        // The cell is as wide as its pictures or its caption, whichever is wider, plus padding on
        // both sides. For the 16x16 icon with a 90-pixel caption this is 90 + 16 = 106.
        const int cellWidth = std::max(picturesWidth, metrics.horizontalAdvance(caption)) + 2 * Sheet::CellPadding;
        // Padding above the pictures, between pictures and caption, and below the caption: 32 +
        // text height + 24 for the icon above.
        const int cellHeight = shown.height() + metrics.height() + 3 * Sheet::CellPadding;
        // A row wraps only when it already holds a cell (x past the margin). A single cell wider
        // than the sheet is placed alone and runs past the edge instead of leaving an empty row.
        if (x + cellWidth > Sheet::Width - Sheet::Margin && x > Sheet::Margin) {
            x = Sheet::Margin;
            y += rowHeight;
            rowHeight = 0;
        }
        // With paint false the same layout is walked without touching the painter, which may then
        // be null. This is how the height of a half is measured.
        if (paint) {
            const QRect cell(x, y, cellWidth, cellHeight);
            // Inset by 2 on each side, so neighbouring cells show a 4-pixel gap. Light backgrounds
            // are lightened by 3 %, dark ones by 30 %, so the cell stands out on both.
            painter->fillRect(cell.adjusted(2, 2, -2, -2), background.lighter(background.lightness() > 128 ? 103 : 130));
            const int left = x + (cellWidth - picturesWidth) / 2;
            const int pictureTop = y + Sheet::CellPadding;
            // The natural-size copy is bottom-aligned with the enlarged one. For a 16x16 icon
            // shown at 32 it starts 16 pixels lower.
            painter->drawImage(QRect(QPoint(left, pictureTop + shown.height() - picture.natural.height()),
                                     picture.natural),
                               picture.image);
            if (enlarge) {
                // Fast (nearest-neighbour) scaling doubles each pixel, keeping edges sharp for
                // inspection.
                painter->drawImage(QRect(QPoint(left + picture.natural.width() + Sheet::CellPadding, pictureTop),
                                         shown),
                                   picture.image.scaled(shown, Qt::IgnoreAspectRatio, Qt::FastTransformation));
            }
            painter->setPen(text);
            painter->drawText(QRect(x, pictureTop + shown.height() + Sheet::CellPadding, cellWidth, metrics.height()),
                              Qt::AlignCenter, caption);
        }
        x += cellWidth;
        rowHeight = std::max(rowHeight, cellHeight);
    }
    // Height from `top` to the bottom of the last row. The last row is counted by rowHeight
    // because no wrap follows it.
    return y + rowHeight - top;
}

bool writeSheet(const QString& treeFolder, const QString& file)
{
    std::vector<Picture> pictures;
    const QDir dir(QStringLiteral(":/") + treeFolder);
    // Entries come sorted by name. The first file that cannot be loaded fails the whole sheet,
    // with a message on stderr.
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        Picture picture;
        picture.name = name;
        picture.image = loadPicture(dir.filePath(name), &picture.natural);
        if (picture.image.isNull()) {
            std::fprintf(stderr, "cannot load :/%s/%s\n", qPrintable(treeFolder), qPrintable(name));
            return false;
        }
        pictures.push_back(picture);
    }
    if (pictures.empty()) {
        std::fprintf(stderr, "no pictures in :/%s\n", qPrintable(treeFolder));
        return false;
    }
    // Measured once: both halves hold the same pictures in the same font, so the dark half has the
    // same height.
    const int half = drawCells(nullptr, pictures, 0, Sheet::Light, Sheet::LightText, false);
    const int lightTop = Sheet::Margin + Sheet::TitleHeight;
    // Two margins separate the halves. The dark band below starts one margin above darkTop,
    // leaving one margin of light and one of dark.
    const int darkTop = lightTop + half + 2 * Sheet::Margin;
    // Height is the title band, light half, gap, dark half and a bottom margin.
    QImage sheet(Sheet::Width, darkTop + half + Sheet::Margin, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Sheet::Light);
    QPainter painter(&sheet);
    painter.setFont(QApplication::font());
    // The band runs to the image's bottom, so the bottom margin is dark too.
    painter.fillRect(QRect(0, darkTop - Sheet::Margin, Sheet::Width, sheet.height()), Sheet::Dark);
    painter.setPen(Sheet::LightText);
    painter.drawText(QRect(Sheet::Margin, Sheet::Margin, Sheet::Width, Sheet::TitleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral(":/%1/  (%2 pictures; small ones also at twice their size)")
                         .arg(treeFolder)
                         .arg(pictures.size()));
    drawCells(&painter, pictures, lightTop, Sheet::Light, Sheet::LightText, true);
    drawCells(&painter, pictures, darkTop, Sheet::Dark, Sheet::DarkText, true);
    painter.end();
    // The sheet's result is whether the PNG could be written.
    return writeGalleryPng(sheet, file);
}

} // namespace

int writeResourceSheets(const QString& folder)
{
    int failures = 0;
    for (const char* treeFolder : kFolders) {
        // Slashes become dashes in the file name, so "png/gallery" is written as
        // "resources-png-gallery.png".
        const QString name = QString::fromLatin1(treeFolder).replace(QLatin1Char('/'), QLatin1Char('-'));
        // A failed folder is counted and the loop goes on with the next, so one bad folder does
        // not stop the others.
        if (!writeSheet(QString::fromLatin1(treeFolder), QDir(folder).filePath(QStringLiteral("resources-%1.png").arg(name))))
            ++failures;
    }
    return failures;
}

#pragma once

// State icons and scaled pixmaps from the style resource tree.
//
// An icon name is a resource path without state suffix and extension.
// Relative names ("std/pin") are looked up in the installed style's folder
// and follow later style and scale changes; absolute names (starting with
// '$', '/', ':' or '\', or with a drive letter) give fixed pictures. Three
// families of files make an icon:
//   single raster: name.png, name-hover.png, name-clicked.png, name-disabled.png
//   SVG:           name-normal.svg, name-normal-hovered.svg, -normal-clicked,
//                  -normal-disabled, -checked, -checked-hovered,
//                  -checked-clicked, -checked-disabled (all .svg)
//   state raster:  the same state names as SVG, as .png

#include <QIcon>
#include <QIconEngine>
#include <QPixmap>
#include <QSize>
#include <QString>

class QAbstractButton;
class QSvgRenderer;

namespace Selvo {
namespace Style {

// The icon of that name at the requested size in unscaled pixels (an invalid
// size: the artwork's own size); null when nothing was found.
QIcon iconByPrefix(const QString& name, const QSize& size);

// Tags the button with its shape, icon name and icon size (the properties
// that the styles' polish reads) and gives it the icon.
void setStyleIcon(QAbstractButton* button, const char* iconName, const char* shape, const QSize& size);

// A copy of the pixmap drawn at the given opacity.
QPixmap setAlphaChannel(const QPixmap& pixmap, double opacity);

// Icon engine that reloads its icon whenever the installed style's folder or
// the UI scale has changed since the last load.
class StyleIconEngine : public QIconEngine {
public:
    StyleIconEngine(const QString& name, const QSize& size);
    ~StyleIconEngine() override;

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;

    // The assembled icon as of the last load.
    const QIcon& icon() const { return m_icon; }

private:
    StyleIconEngine(const StyleIconEngine& other);
    void refresh();

    QString m_resourcePath;
    QString m_name;
    QIcon m_icon;
    double m_scale;
    QSize m_size;
};

} // namespace Style
} // namespace Selvo

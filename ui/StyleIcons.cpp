/*
 * Builds QIcons from files in the style resource tree and rasterizes single pictures at the
 * current UI scale. iconByPrefix sends absolute names straight to iconByPrefixAbs, which tries the
 * single raster family, then the SVG family, then the state raster family. Relative names go to a
 * StyleIconEngine while the skinned styles are on, and otherwise to the plain-style prefix. The
 * engine remembers the installed style's resource path and the scale of its last load, and each
 * paint, actualSize and pixmap call first runs refresh, which reloads only when one of them
 * changed. Every picture is scaled by StyleManager::StyleScale when it is loaded, so an assembled
 * QIcon holds already-scaled pixmaps.
 */
#include "StyleIcons.h"

#include "AppVars.h"
#include "BaseStyle.h"
#include "StyleConstants.h"
#include "StyleManager.h"

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QSvgRenderer>

#include <cmath>

namespace Selvo {
namespace Style {

namespace {

// A requested size counts only when both sides are at least one pixel.
bool isRequestedSize(const QSize& size)
{
    return size.width() >= 1 && size.height() >= 1;
}

// x times scale, truncated toward zero and capped at MaxWidgetExtent. Anything below one pixel
// gives 0, and so does NaN, because the negated comparison is true for it; callers treat 0 as an
// empty size. Example: 16 at 1.25 gives 20, while 3 at 0.25 gives 0.75 and returns 0.
int truncScaled(int x, double scale)
{
    const double value = std::trunc(static_cast<double>(x) * scale);
    if (!(value >= 1.0))
        return 0;
    return value > MaxWidgetExtent ? MaxWidgetExtent : static_cast<int>(value);
}

void warnFailed(const QByteArray& base)
{
    qWarning("Selvo::Style::iconByPrefix('%s') is failed\n", base.constData());
}

// Reads the style's resource folder from its dynamic property; no style, or a style without the
// property, gives an empty string.
QString styleResourcePath(const QStyle* style)
{
    return style ? style->property(resourcePathProperty).toString() : QString();
}

// The picture of the SVG document the renderer holds, at size (invalid: the
// document's own size) times scale. An empty result size gives a null
// pixmap.
QPixmap DrawSvg(QSvgRenderer& renderer, const QSize& size, double scale)
{
    // Example: a 24x24 request at scale 1.5 renders into 36x36. Without a request, a document
    // whose default size is 32x16 renders into 48x24.
    const QSize base = isRequestedSize(size) ? size : renderer.defaultSize();
    const int width = truncScaled(base.width(), scale);
    const int height = truncScaled(base.height(), scale);
    if (width < 1 || height < 1)
        return QPixmap();
    // The renderer draws the document over the whole image, so the image size alone decides the
    // output size; the transparent fill keeps unpainted areas see-through.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return QPixmap::fromImage(image);
}

// A raster picture at scale: at 1.0 as the file has it, otherwise scaled to
// the requested size (aspect ratio ignored) or, without one, to the scaled
// height of the picture.
QPixmap LoadScaledPng(const QString& path, const QSize& size, double scale)
{
    QPixmap pixmap(path);
    // At scale 1.0 even a requested size is ignored, and the file's own pixel size comes back.
    if (scale == Scale::Unscaled || pixmap.isNull())
        return pixmap;
    if (isRequestedSize(size)) {
        const int width = truncScaled(size.width(), scale);
        const int height = truncScaled(size.height(), scale);
        if (width < 1 || height < 1)
            return QPixmap();
        return pixmap.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Without a requested size only the height is computed, and scaledToHeight keeps the aspect
    // ratio: a 40x20 picture at 1.5 becomes 60x30.
    const int height = truncScaled(pixmap.height(), scale);
    if (height < 1)
        return QPixmap();
    return pixmap.scaledToHeight(height, Qt::SmoothTransformation);
}

// Loads file into the renderer when it exists; false otherwise.
bool loadSvg(QSvgRenderer& renderer, const QString& file)
{
    // The existence test comes first, so an absent state file is simply a fallback case and is
    // never handed to the renderer.
    return QFile::exists(file) && renderer.load(file);
}

QIcon iconByPrefixAbs(const QString& base, const QSize& size, bool warn)
{
    if (base.isEmpty())
        return QIcon();
    const double scale = StyleManager::StyleScale();
    QIcon icon;

    // Single raster family.
    const QPixmap single = LoadScaledPng(base + QLatin1String(".png"), size, scale);
    // Missing states fall back along normal, then hover, then clicked, and the clicked picture
    // becomes Active/On. A missing disabled picture leaves that mode unset.
    if (!single.isNull()) {
        QPixmap hover = LoadScaledPng(base + QLatin1String("-hover.png"), size, scale);
        QPixmap clicked = LoadScaledPng(base + QLatin1String("-clicked.png"), size, scale);
        const QPixmap disabled = LoadScaledPng(base + QLatin1String("-disabled.png"), size, scale);
        if (hover.isNull())
            hover = single;
        if (clicked.isNull())
            clicked = hover;
        icon.addPixmap(single, QIcon::Normal, QIcon::Off);
        icon.addPixmap(hover, QIcon::Active, QIcon::Off);
        icon.addPixmap(clicked, QIcon::Active, QIcon::On);
        if (!disabled.isNull())
            icon.addPixmap(disabled, QIcon::Disabled, QIcon::Off);
        return icon;
    }

    // SVG family.
    if (QFile::exists(base + QLatin1String("-normal.svg"))) {
        QSvgRenderer renderer;
        if (!renderer.load(base + QLatin1String("-normal.svg"))) {
            if (warn)
                warnFailed(base.toLocal8Bit());
            return QIcon();
        }
        const QPixmap normal = DrawSvg(renderer, size, scale);
        // Reloads the single shared renderer with another state file and draws it at once, or
        // returns fallback when the file is absent.
        auto drawOr = [&](const char* suffix, const QPixmap& fallback) {
            return loadSvg(renderer, base + QLatin1String(suffix)) ? DrawSvg(renderer, size, scale) : fallback;
        };
        const QPixmap hovered = drawOr("-normal-hovered.svg", normal);
        const QPixmap clicked = drawOr("-normal-clicked.svg", hovered);
        // Without a disabled file, the normal picture at DisabledOpacity stands in.
        const QPixmap disabled =
            drawOr("-normal-disabled.svg", setAlphaChannel(normal, Icon::DisabledOpacity));
        icon.addPixmap(normal, QIcon::Normal, QIcon::Off);
        icon.addPixmap(hovered, QIcon::Active, QIcon::Off);
        // Here clicked goes to the Selected mode, whereas the single raster family puts it on
        // Active/On.
        icon.addPixmap(clicked, QIcon::Selected, QIcon::Off);
        icon.addPixmap(disabled, QIcon::Disabled, QIcon::Off);
        // -checked.svg adds a full On set with the same fallbacks. Without it, the clicked picture
        // alone stands in for Active/On.
        if (loadSvg(renderer, base + QLatin1String("-checked.svg"))) {
            const QPixmap checked = DrawSvg(renderer, size, scale);
            const QPixmap checkedHovered = drawOr("-checked-hovered.svg", checked);
            const QPixmap checkedClicked = drawOr("-checked-clicked.svg", checkedHovered);
            const QPixmap checkedDisabled =
                drawOr("-checked-disabled.svg", setAlphaChannel(checked, Icon::DisabledOpacity));
            icon.addPixmap(checked, QIcon::Normal, QIcon::On);
            icon.addPixmap(checkedHovered, QIcon::Active, QIcon::On);
            icon.addPixmap(checkedClicked, QIcon::Selected, QIcon::On);
            icon.addPixmap(checkedDisabled, QIcon::Disabled, QIcon::On);
        } else {
            icon.addPixmap(clicked, QIcon::Active, QIcon::On);
        }
        return icon;
    }

    // State raster family.
    const QPixmap normal = LoadScaledPng(base + QLatin1String("-normal.png"), size, scale);
    // Reaching here without -normal.png means the base matched no family at all.
    if (normal.isNull()) {
        if (warn)
            warnFailed(base.toLocal8Bit());
        return QIcon();
    }
    auto loadOr = [&](const char* suffix, const QPixmap& fallback) {
        const QPixmap pixmap = LoadScaledPng(base + QLatin1String(suffix), size, scale);
        return pixmap.isNull() ? fallback : pixmap;
    };
    const QPixmap hovered = loadOr("-normal-hovered.png", normal);
    const QPixmap clicked = loadOr("-normal-clicked.png", hovered);
    // Unlike the SVG family, this family gives no faded fallback: without the file, the Disabled
    // mode stays unset.
    const QPixmap disabled = LoadScaledPng(base + QLatin1String("-normal-disabled.png"), size, scale);
    icon.addPixmap(normal, QIcon::Normal, QIcon::Off);
    icon.addPixmap(hovered, QIcon::Active, QIcon::Off);
    icon.addPixmap(clicked, QIcon::Selected, QIcon::Off);
    if (!disabled.isNull())
        icon.addPixmap(disabled, QIcon::Disabled, QIcon::Off);
    const QPixmap checked = LoadScaledPng(base + QLatin1String("-checked.png"), size, scale);
    if (checked.isNull()) {
        icon.addPixmap(clicked, QIcon::Active, QIcon::On);
        return icon;
    }
    const QPixmap checkedHovered = loadOr("-checked-hovered.png", checked);
    const QPixmap checkedClicked = loadOr("-checked-clicked.png", checkedHovered);
    const QPixmap checkedDisabled =
        LoadScaledPng(base + QLatin1String("-checked-disabled.png"), size, scale);
    icon.addPixmap(checked, QIcon::Normal, QIcon::On);
    icon.addPixmap(checkedHovered, QIcon::Active, QIcon::On);
    icon.addPixmap(checkedClicked, QIcon::Selected, QIcon::On);
    if (!checkedDisabled.isNull())
        icon.addPixmap(checkedDisabled, QIcon::Disabled, QIcon::On);
    return icon;
}

// The icon of a relative name in the installed style's folder, then in the
// folders that style borrows from.
QIcon loadIconForEngine(const QString& name, const QSize& size)
{
    // Lookup order: the installed style's folder first, then DarkStyle's folder for DaraviZizo and
    // MidStyle or SelvoStyle's folder for ModernStyle, and finally SelvoStyle's folder for every
    // style but SelvoStyle itself. Each step runs only while the icon is still null, and the
    // single warning at the end names the SelvoStyle path.
    const QStyle* style = StyleManager::applicationStyle();
    const QString folder = styleResourcePath(style);
    // Without a style folder the name would resolve against the working
    // directory; there is nothing of the style's to find then.
    QIcon icon = folder.isEmpty() ? QIcon() : iconByPrefixAbs(folder + name, size, false);
    const QString styleName = style ? style->objectName() : QString();
    const QString dark = QLatin1String(Folders::DarkStyle);
    const QString selvo = QLatin1String(Folders::SelvoStyle);
    if (icon.isNull() && styleName == QLatin1String(Names::DaraviZizo))
        icon = iconByPrefixAbs(dark + name, size, false);
    if (icon.isNull() && styleName == QLatin1String(Names::ModernStyle))
        icon = iconByPrefixAbs(selvo + name, size, false);
    if (icon.isNull() && styleName == QLatin1String(Names::MidStyle))
        icon = iconByPrefixAbs(dark + name, size, false);
    if (icon.isNull() && styleName != QLatin1String(Names::SelvoStyle))
        icon = iconByPrefixAbs(selvo + name, size, false);
    if (icon.isNull())
        warnFailed((selvo + name).toUtf8());
    return icon;
}

} // namespace

// Paints the pixmap once at opacity onto a transparent premultiplied image of the same size, which
// scales each pixel's alpha. For example, an opaque pixel at 0.25 ends with an alpha of about 64.
QPixmap setAlphaChannel(const QPixmap& pixmap, double opacity)
{
    if (pixmap.isNull())
        return QPixmap();
    QImage image(pixmap.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setOpacity(opacity);
    painter.drawPixmap(0, 0, pixmap);
    painter.end();
    return QPixmap::fromImage(image);
}

// Absolute names are loaded once and warn when nothing is found. While the skinned styles are on,
// relative names become engine-backed icons that follow later style and scale changes. An engine
// whose first load finds nothing is deleted, so the caller gets a null QIcon instead of an icon
// that draws nothing.
QIcon iconByPrefix(const QString& name, const QSize& size)
{
    if (!isRelativeResourceName(name))
        return iconByPrefixAbs(name, size, true);
    if (AppVars::usingSelvoStyle) {
        auto* engine = new StyleIconEngine(name, size);
        if (engine->icon().isNull()) {
            delete engine;
            return QIcon();
        }
        return QIcon(engine);
    }
    return iconByPrefixAbs(QLatin1String(Folders::PlainStyle) + name, size, true);
}

// A null iconName gives an empty name, which isRelativeResourceName rejects, so iconByPrefixAbs
// receives it and returns a null icon straight away.
void setStyleIcon(QAbstractButton* button, const char* iconName, const char* shape, const QSize& size)
{
    if (!button)
        return;
    const QString name = iconName ? QString::fromUtf8(iconName) : QString();
    button->setProperty(selvoShapeProperty, shape ? QString::fromUtf8(shape) : QString());
    button->setProperty(selvoIconProperty, name);
    button->setProperty(selvoIconSizeProperty, size);
    button->setIcon(iconByPrefix(name, size));
}

// Rasterizes path at the current style scale into out. When the first "svg" in path is its last
// three characters, the file is drawn at the document's default size times the scale; anything
// else is loaded as a raster scaled by height. The SVG failure paths leave out untouched, but the
// raster path always overwrites it, possibly with a null pixmap.
bool StyleManager::LoadPixmap(QPixmap& out, const QString& path, eRasterizerFilter filter)
{
    (void)filter;
    const double scale = StyleScale();
    const int svgAt = path.indexOf(QLatin1String("svg"));
    if (svgAt >= 0 && svgAt == path.size() - 3) {
        QSvgRenderer renderer;
        if (!loadSvg(renderer, path))
            return false;
        const QPixmap picture = DrawSvg(renderer, QSize(), scale);
        if (picture.isNull())
            return false;
        out = picture;
        return true;
    }
    out = LoadScaledPng(path, QSize(), scale);
    return !out.isNull();
}

// Records the resource path and scale current at construction along with the first load, so
// refresh reloads only after one of them changes.
StyleIconEngine::StyleIconEngine(const QString& name, const QSize& size)
    : m_resourcePath(styleResourcePath(StyleManager::applicationStyle())),
      m_name(name),
      m_icon(loadIconForEngine(name, size)),
      m_scale(StyleManager::StyleScale()),
      m_size(size)
{
}

// A clone shares the loaded icon and the remembered path and scale, so it does not reload until
// the style or scale changes.
StyleIconEngine::StyleIconEngine(const StyleIconEngine& other)
    : QIconEngine(other),
      m_resourcePath(other.m_resourcePath),
      m_name(other.m_name),
      m_icon(other.m_icon),
      m_scale(other.m_scale),
      m_size(other.m_size)
{
}

StyleIconEngine::~StyleIconEngine() = default;

// An unchanged pair keeps the cached icon. A reload always uses the size given at construction,
// never a size asked of the engine later.
void StyleIconEngine::refresh()
{
    const QString path = styleResourcePath(StyleManager::applicationStyle());
    const double scale = StyleManager::StyleScale();
    if (path == m_resourcePath && scale == m_scale)
        return;
    m_resourcePath = path;
    m_scale = scale;
    m_icon = loadIconForEngine(m_name, m_size);
}

// refresh runs first, so a style or scale switch since the last call shows up in this paint; the
// picture is centred in rect.
void StyleIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    refresh();
    m_icon.paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize StyleIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    refresh();
    return m_icon.actualSize(size, mode, state);
}

QPixmap StyleIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    refresh();
    return m_icon.pixmap(size, mode, state);
}

QIconEngine* StyleIconEngine::clone() const
{
    return new StyleIconEngine(*this);
}

} // namespace Style
} // namespace Selvo

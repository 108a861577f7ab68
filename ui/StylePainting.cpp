/*
 * Shared painting helpers for the skinned and flat styles. Skin pictures are loaded through
 * skinIndexedImage into a process-wide table that clearSkinImages empties. DrawingOption copies an
 * option so that a fake-disabled widget is drawn as enabled. The colour helpers build on
 * mergedColors and the WCAG contrastRatio: clearerOn and dimmedOn choose text colours, and
 * drawViewItemUntinted uses both. PainterIsolation puts a painter back after a drawing routine,
 * and drawTabHalves relies on it when it switches fonts.
 */
#include "StylePainting.h"

#include "ExtendedElements.h"
#include "ExtendedOptions.h"
#include "StyleConstants.h"
#include "StyleManager.h"

#include <QCommonStyle>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace Selvo {
namespace Style {

namespace {

// Indexed skin pictures by resolved path. They never change while a style
// is installed; installing a style drops them with the pixmap cache.
QHash<QString, QImage>& skinImages()
{
    // One table for the whole process, built on the first call; cachedImage fills it and
    // clearSkinImages empties it.
    static QHash<QString, QImage> images;
    return images;
}

// Returns the table's copy when the path is known; otherwise it reads the file now. QImage is
// implicitly shared, so returning the stored picture does not duplicate its pixels.
QImage cachedImage(const QString& path)
{
    QHash<QString, QImage>& images = skinImages();
    const auto found = images.constFind(path);
    if (found != images.constEnd())
        return *found;
    // A file or resource that cannot be read gives a null image.
    const QImage image(path);
    // A missing picture is not remembered: it may be registered later.
    if (!image.isNull())
        images.insert(path, image);
    return image;
}

// The precondition is that the option's real class is T, which copyOption checks through
// option->type; the static_cast depends on this.
template <class T>
std::shared_ptr<QStyleOption> copyAs(const QStyleOption* option)
{
    auto copy = std::make_shared<T>(*static_cast<const T*>(option));
    // Qt's copy constructors give a copy the type and version of the class
    // they belong to: a copy of one of our classes built on Qt's would pass
    // for Qt's. A later version marks a class of ours that is copied as
    // Qt's: the copy holds only Qt's part, so it must not pass for it.
    copy->type = T::Type;
    copy->version = T::Version;
    return copy;
}

// A copy of the option in its own class (Qt's, or one of the library's
// widgets' own option classes); null for any other class.
std::shared_ptr<QStyleOption> copyOption(const QStyleOption* option)
{
    // The switch does not compile with duplicate case labels, so the library's Type values cannot
    // match Qt's SO_ values. Any type not listed here returns null, and DrawingOption then draws
    // the caller's option as it is.
    switch (option->type) {
    case HandlePanelOption::Type: return copyAs<HandlePanelOption>(option);
    case ColorButtonOption::Type: return copyAs<ColorButtonOption>(option);
    case TabButtonOption::Type: return copyAs<TabButtonOption>(option);
    case PaletteCellOption::Type: return copyAs<PaletteCellOption>(option);
    case MarkerFrameOption::Type: return copyAs<MarkerFrameOption>(option);
    case FloatingFrameOption::Type: return copyAs<FloatingFrameOption>(option);
    case IconButtonOption::Type: return copyAs<IconButtonOption>(option);
    case DockSeparatorsOption::Type: return copyAs<DockSeparatorsOption>(option);
    case DockAreaOption::Type: return copyAs<DockAreaOption>(option);
    case DockTitleOption::Type: return copyAs<DockTitleOption>(option);
    case ColorPairOption::Type: return copyAs<ColorPairOption>(option);
    case ChannelSliderOption::Type: return copyAs<ChannelSliderOption>(option);
    case QStyleOption::SO_Default: return copyAs<QStyleOption>(option);
    case QStyleOption::SO_FocusRect: return copyAs<QStyleOptionFocusRect>(option);
    case QStyleOption::SO_Button: return copyAs<QStyleOptionButton>(option);
    case QStyleOption::SO_Tab: return copyAs<QStyleOptionTab>(option);
    case QStyleOption::SO_MenuItem: return copyAs<QStyleOptionMenuItem>(option);
    case QStyleOption::SO_Frame: return copyAs<QStyleOptionFrame>(option);
    case QStyleOption::SO_ProgressBar: return copyAs<QStyleOptionProgressBar>(option);
    case QStyleOption::SO_ToolBox: return copyAs<QStyleOptionToolBox>(option);
    case QStyleOption::SO_Header: return copyAs<QStyleOptionHeader>(option);
    case QStyleOption::SO_DockWidget: return copyAs<QStyleOptionDockWidget>(option);
    case QStyleOption::SO_ViewItem: return copyAs<QStyleOptionViewItem>(option);
    case QStyleOption::SO_TabWidgetFrame: return copyAs<QStyleOptionTabWidgetFrame>(option);
    case QStyleOption::SO_TabBarBase: return copyAs<QStyleOptionTabBarBase>(option);
    case QStyleOption::SO_RubberBand: return copyAs<QStyleOptionRubberBand>(option);
    case QStyleOption::SO_ToolBar: return copyAs<QStyleOptionToolBar>(option);
    case QStyleOption::SO_Complex: return copyAs<QStyleOptionComplex>(option);
    case QStyleOption::SO_Slider: return copyAs<QStyleOptionSlider>(option);
    case QStyleOption::SO_SpinBox: return copyAs<QStyleOptionSpinBox>(option);
    case QStyleOption::SO_ToolButton: return copyAs<QStyleOptionToolButton>(option);
    case QStyleOption::SO_ComboBox: return copyAs<QStyleOptionComboBox>(option);
    case QStyleOption::SO_TitleBar: return copyAs<QStyleOptionTitleBar>(option);
    case QStyleOption::SO_GroupBox: return copyAs<QStyleOptionGroupBox>(option);
    case QStyleOption::SO_SizeGrip: return copyAs<QStyleOptionSizeGrip>(option);
    default: return nullptr;
    }
}

} // namespace

// m_option starts as the caller's option. Four things return early and keep it: a null option, a
// null widget, an option that is already enabled, or a widget that is not fake-disabled.
DrawingOption::DrawingOption(const QStyleOption* option, const QWidget* widget) : m_option(option)
{
    if (!option || !widget || (option->state & QStyle::State_Enabled) ||
        !StyleManager::GetFakeDisabledState(widget, false))
        return;
    m_copy = copyOption(option);
    if (!m_copy)
        return;
    m_copy->state |= QStyle::State_Enabled;
    // Only a Disabled current group is swapped. An Inactive group stays, so a fake-disabled widget
    // in an inactive window still draws inactive.
    if (m_copy->palette.currentColorGroup() == QPalette::Disabled)
        m_copy->palette.setCurrentColorGroup(QPalette::Active);
    // m_option now points into m_copy, which this object owns, so get() stays valid only while the
    // DrawingOption lives.
    m_option = m_copy.get();
}

// The installed style's folder is tried first and the SelvoStyle folder second. A found picture is
// cached, but a miss is read again on every call.
QImage skinIndexedImage(const char* name)
{
    const QString relative = QLatin1String(name);
    const QImage image = cachedImage(StyleManager::realName(relative));
    if (!image.isNull())
        return image;
    // The fallback path is the SelvoStyle folder prefix followed by the same relative name.
    return cachedImage(QLatin1String(Folders::SelvoStyle) + relative);
}

void clearSkinImages()
{
    skinImages().clear();
}

// window() gives the top-level widget. Its windowHandle() stays null until a native window exists,
// so the result can be null even for a valid widget.
QWindow* qt_getWindow(const QWidget* widget)
{
    return widget ? widget->window()->windowHandle() : nullptr;
}

// A null painter makes both the constructor and the destructor do nothing.
PainterIsolation::PainterIsolation(QPainter* painter, bool saveRestore)
    : m_painter(painter), m_hadClipping(false), m_saveRestore(saveRestore)
{
    if (!m_painter)
        return;
    if (m_saveRestore) {
        m_painter->save();
        return;
    }
    // In the cheap mode only the pen, the brush and the clip are recorded. The font, transform,
    // render hints and composition mode are not, so the guarded code must leave those alone.
    m_pen = m_painter->pen();
    m_brush = m_painter->brush();
    m_hadClipping = m_painter->hasClipping();
    // The region is read only when clipping is on; otherwise the destructor only switches clipping
    // off.
    if (m_hadClipping)
        m_clipRegion = m_painter->clipRegion();
}

PainterIsolation::~PainterIsolation()
{
    if (!m_painter)
        return;
    if (m_saveRestore) {
        m_painter->restore();
        return;
    }
    // Turning clipping off in the else branch removes any clip the guarded code set when the
    // painter had none before.
    m_painter->setPen(m_pen);
    m_painter->setBrush(m_brush);
    if (m_hadClipping)
        m_painter->setClipRegion(m_clipRegion, Qt::ReplaceClip);
    else
        m_painter->setClipping(false);
}

QColor mergedColors(const QColor& a, const QColor& b, int factor)
{
    // Each channel gets factor percent of a and the rest of b, truncated by integer division. For
    // example, factor 30 with reds 200 and 100 gives (30*200 + 70*100)/100 = 130.
    const int rest = 100 - factor;
    const int red = (factor * a.red() + rest * b.red()) / 100;
    const int green = (factor * a.green() + rest * b.green()) / 100;
    const int blue = (factor * a.blue() + rest * b.blue()) / 100;
    QColor merged = QColor::fromRgb(red, green, blue, a.alpha());
    // The mix is computed in RGB and then converted back, so an HSV a gives an HSV result.
    if (a.spec() != QColor::Rgb && a.spec() != QColor::Invalid)
        merged = merged.convertTo(a.spec());
    return merged;
}

namespace {

double relativeLuminance(const QColor& colour)
{
    // sRGB linearisation as WCAG defines it: channel 0 maps to 0 and channel 255 to 1, so white
    // has luminance 1 and black 0.
    const auto linear = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.red()) + 0.7152 * linear(rgb.green()) + 0.0722 * linear(rgb.blue());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The 0.05 terms keep the ratio finite. Black on white gives 1.05/0.05 = 21, and equal
    // luminance gives 1. The order of the arguments does not matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor clearerOn(const QColor& fill, const QColor& preferred, const QColor& other)
{
    const double kept = contrastRatio(preferred, fill);
    // If preferred already reaches Readable, other is not looked at. Otherwise the strict > below
    // keeps preferred on a tie.
    if (kept >= Contrast::Readable)
        return preferred;
    return contrastRatio(other, fill) > kept ? other : preferred;
}

QColor dimmedOn(const QColor& fill, const QColor& enabled, const QColor& disabled)
{
    if (contrastRatio(disabled, fill) >= Contrast::Dimmed)
        return disabled;
    // The enabled colour's share grows until the mix shows; at 100 % it is
    // the enabled colour, the clearest the element has.
    for (int share = Contrast::FadeStep; share < 100; share += Contrast::FadeStep) {
        // share percent of the enabled colour is mixed with the rest of the fill. The first share
        // that reaches Dimmed wins, which is the faintest mix that still shows. The mix takes the
        // enabled colour's alpha.
        const QColor faded = mergedColors(enabled, fill, share);
        if (contrastRatio(faded, fill) >= Contrast::Dimmed)
            return faded;
    }
    return enabled;
}

QPalette dimmedOnPalette(const QPalette& palette, const QColor& fill, QPalette::ColorRole role)
{
    QPalette dimmed = palette;
    // Only the Disabled entry of that role changes; the Active and Inactive colours stay as they
    // were.
    dimmed.setColor(QPalette::Disabled, role,
                    dimmedOn(fill, palette.color(QPalette::Active, role), palette.color(QPalette::Disabled, role)));
    return dimmed;
}

QColor windowTextOn(const QStyleOption& option, const QColor& fill)
{
    // color(role) reads the palette's current group, so a disabled option usually yields its
    // disabled text here. An enabled option returns this colour whatever the fill.
    const QColor text = option.palette.color(QPalette::WindowText);
    if (option.state & QStyle::State_Enabled)
        return text;
    // The Active WindowText is the enabled colour that is faded towards the fill, and the
    // current-group text is the disabled colour that is tried first.
    return dimmedOn(fill, option.palette.color(QPalette::Active, QPalette::WindowText), text);
}

QString uniqueName(const QString& key, const QStyleOption* option, const QSize& size)
{
    int complexControls = 0;
    // Qt numbers every complex option type from SO_Complex upward, so those options carry
    // activeSubControls. The version check leaves out a bare version-0 option.
    if (option->type >= QStyleOption::SO_Complex && option->version > 0) {
        const auto* complex = static_cast<const QStyleOptionComplex*>(option);
        complexControls = static_cast<int>(complex->activeSubControls);
    }
    // The key has the form key-state-direction-subcontrols-palettekey-WxH. The rectangle's
    // position is left out, so the same picture is shared wherever it is drawn.
    return QString::asprintf("%s-%d-%d-%d-%lld-%dx%d", key.toLatin1().constData(),
                             static_cast<int>(option->state), static_cast<int>(option->direction),
                             complexControls, static_cast<long long>(option->palette.cacheKey()),
                             size.width(), size.height());
}

void qt_plastique_draw_handle(QPainter* painter, const QStyleOption* option, const QRect& rect,
                              Qt::Orientation orientation, const QWidget* widget)
{
    if (!painter || !option)
        return;
    QImage handle = skinIndexedImage(Files::ToolBarHandleSimple);
    // A missing picture leaves the handle undrawn.
    if (handle.isNull())
        return;

    // Both colours come from the option's palette (its current colour group);
    // the widget only says which role its background is drawn in.
    const QColor window = option->palette.color(QPalette::Window);
    // Without a widget, the background falls back to the Window colour.
    const QColor background = widget ? option->palette.color(widget->backgroundRole()) : window;
    QColor border = mergedColors(window.darker(Handle::BorderDarkFactor), background,
                                 Handle::BorderMergePercent);
    border.setAlpha(Handle::BorderAlpha);
    const QColor light = option->palette.color(QPalette::Light);
    // Only an indexed picture with its three colour entries can be recoloured;
    // any other picture is drawn as it is.
    if (handle.colorCount() > Handle::LightIndex) {
        // setColor detaches this QImage from the shared table copy, so the cached picture keeps
        // its original colour table.
        handle.setColor(Handle::BorderIndex, border.rgba());
        handle.setColor(Handle::HighlightIndex,
                        mergedColors(border, light, Handle::HighlightMergePercent).rgba());
        handle.setColor(Handle::LightIndex, light.rgba());
    }

    // Only whole tiles are drawn. If the handle width plus Gap is 5, a rect 23 pixels wide gets 4
    // tiles and the last 3 pixels stay empty.
    if (orientation == Qt::Vertical) {
        const int step = handle.width() + Handle::Gap;
        const int count = rect.width() / step;
        for (int i = 0; i < count; ++i)
            painter->drawImage(rect.left() + i * step, rect.top(), handle);
    } else {
        const int step = handle.height() + Handle::Gap;
        const int count = rect.height() / step;
        for (int i = 0; i < count; ++i)
            painter->drawImage(rect.left(), rect.top() + i * step, handle);
    }
}

void DrawArrow(QPainter* painter, QPoint point, int rows, int offset, eArrowDirection direction)
{
    if (!painter || rows <= 0)
        return;
    int dx = 0;
    int dy = 0;
    switch (direction) {
    case ArrowLeft: dx = -1; break;
    case ArrowUp: dy = -1; break;
    case ArrowRight: dx = 1; break;
    case ArrowDown: dy = 1; break;
    }
    // dx and dy form a unit step in the arrow's direction, and the apex moves offset pixels along
    // it. Row k lies k pixels back from the apex and spans 2k+1 pixels.
    const QPoint apex = point + offset * QPoint(dx, dy);
    // Example: ArrowDown, point (10,10), offset 2, rows 3 gives an apex of (10,12). The rows are x
    // 10 at y 12, x 9..11 at y 11 and x 8..12 at y 10. A direction outside the enum matches no
    // case and draws nothing.
    for (int k = 0; k < rows; ++k) {
        switch (direction) {
        case ArrowDown: {
            const int y = apex.y() - k * dy;
            painter->drawLine(apex.x() + k, y, apex.x() - k, y);
            break;
        }
        case ArrowUp: {
            const int y = apex.y() - k * dy;
            painter->drawLine(apex.x() - k, y, apex.x() + k, y);
            break;
        }
        case ArrowLeft: {
            const int x = apex.x() - k * dx;
            painter->drawLine(x, apex.y() - k, x, apex.y() + k);
            break;
        }
        case ArrowRight: {
            const int x = apex.x() - k * dx;
            painter->drawLine(x, apex.y() + k, x, apex.y() - k);
            break;
        }
        }
    }
}

void drawViewItemUntinted(const QCommonStyle& style, const QStyleOption* option, QPainter* painter,
                          const QWidget* widget)
{
    const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
    if (!item) {
        // The qualified call goes to QCommonStyle's drawControl directly, not to the virtual one.
        // This keeps a style that calls this helper from its own drawControl from calling itself
        // again.
        style.QCommonStyle::drawControl(QStyle::CE_ItemViewItem, option, painter, widget);
        return;
    }
    QStyleOptionViewItem copy = *item;
    // Each Normal/Off pixmap is registered as the Selected one, so the icon is not given a
    // selection tint for Selected mode. Icons in the On state are not copied.
    for (const QSize& size : item->icon.availableSizes(QIcon::Normal, QIcon::Off))
        copy.icon.addPixmap(item->icon.pixmap(size, QIcon::Normal, QIcon::Off), QIcon::Selected, QIcon::Off);
    // The common style writes selected rows in HighlightedText on Highlight
    // and disabled rows in the disabled Text on the view's Base, whatever
    // the palette makes of them: a light highlight takes the normal text
    // where that shows better, and disabled text is dimmed, not lost.
    QPalette& palette = copy.palette;
    // Every colour group gets its own choice, because each group's highlight may differ.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::HighlightedText,
                         clearerOn(palette.color(group, QPalette::Highlight),
                                   palette.color(group, QPalette::HighlightedText), palette.color(group, QPalette::Text)));
    palette.setColor(QPalette::Disabled, QPalette::Text,
                     dimmedOn(palette.color(QPalette::Disabled, QPalette::Base),
                              palette.color(QPalette::Active, QPalette::Text),
                              palette.color(QPalette::Disabled, QPalette::Text)));
    style.QCommonStyle::drawControl(QStyle::CE_ItemViewItem, &copy, painter, widget);
}

void drawTabHalves(const QStyle& style, const QStyleOptionTab& tab, QPainter* painter, const QWidget* widget,
                   bool bold)
{
    if (!bold) {
        style.drawControl(QStyle::CE_TabBarTabShape, &tab, painter, widget);
        style.drawControl(QStyle::CE_TabBarTabLabel, &tab, painter, widget);
        return;
    }
    // This uses the full save/restore because the font changes, and the pen-and-brush mode would
    // not put the font back.
    PainterIsolation isolation(painter, true);
    QFont boldFont = painter->font();
    boldFont.setWeight(QFont::Bold);
    painter->setFont(boldFont);
    QStyleOptionTab copy = tab;
    if (const auto* bar = qobject_cast<const QTabBar*>(widget)) {
        // The width is measured with the tab's own option, before the font turns bold.
        const int width = style.subElementRect(QStyle::SE_TabBarTabText, &tab, widget).width();
        // The text re-elided here is the text of the bar's current tab, whichever tab the option
        // describes. Widgets that are not a QTabBar keep the option's text.
        copy.text = QFontMetrics(boldFont).elidedText(bar->tabText(bar->currentIndex()), bar->elideMode(), width,
                                                      Qt::TextShowMnemonic);
    }
    style.drawControl(QStyle::CE_TabBarTabShape, &copy, painter, widget);
    style.drawControl(QStyle::CE_TabBarTabLabel, &copy, painter, widget);
}

} // namespace Style
} // namespace Selvo

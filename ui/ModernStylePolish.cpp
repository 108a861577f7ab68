// The flat style's class, its widget polish and three drawing aids of its
// drawing code: a cached picture centred on a point, the tab layout and the
// rounded panel.

#include "ModernStyle.h"

#include "FlatMetrics.h"
#include "GuiKit.h"
#include "Palette.h"
#include "PolishSteps.h"
#include "SkinMetrics.h"
#include "StyleConstants.h"
#include "StyleManager.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <qdrawutil.h>
#include <QPixmapCache>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOption>
#include <QTabBar>
#include <QTreeView>
#include <QtMath>

#include <algorithm>

namespace Selvo {
namespace Style {

using namespace PolishSteps;

namespace {

// Widgets that the flat look sets in bold: text fields and buttons at
// polish and unpolish, item views at polish only.
bool getsBoldFont(const QWidget* widget, bool withItemViews)
{
    // These four kinds are bold whatever withItemViews says; a tree view is bold only when
    // withItemViews is true, so unpolish leaves an item view's weight as it is.
    if (qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
        qobject_cast<const QPushButton*>(widget) || qobject_cast<const QTabBar*>(widget))
        return true;
    return withItemViews && (qobject_cast<const QTreeView*>(widget) || qobject_cast<const QListView*>(widget));
}

// Only polish uses this, to turn hover on for item views even when showsHover says no.
bool isItemView(const QWidget* widget)
{
    return qobject_cast<const QTreeView*>(widget) || qobject_cast<const QListView*>(widget);
}

// The weight is set on a copy of the current font, so family and size stay as they were.
void setFontWeight(QWidget* widget, int weight)
{
    QFont font = widget->font();
    font.setWeight(weight);
    widget->setFont(font);
}

// Loads the picture at path into the pixmap cache unless it is there.
// False when it can be neither found nor loaded.
bool cachedPicture(const QString& path, QPixmap& pixmap)
{
    // The path is also the cache key, so a hit skips loading; QPixmapCache may evict entries, and
    // a later call then loads the picture again.
    if (QPixmapCache::find(path, &pixmap))
        return true;
    QPixmap loaded;
    // A load that reports success but gives a null pixmap also counts as failure, and nothing is
    // cached.
    if (!StyleManager::LoadPixmap(loaded, path, RasterizerDefault) || loaded.isNull())
        return false;
    // Once inserted, the next call for the same path returns at the find above.
    QPixmapCache::insert(path, loaded);
    pixmap = loaded;
    return true;
}

// The rounded panel in the painter's current coordinates.
void drawRoundedPanel(QPainter* painter, const QRectF& area, const QPalette& palette, QFrame::Shadow shadow,
                      double lineWidth, double radius, const QBrush* fill)
{
    const QPen pen = painter->pen();
    const QBrush brush = painter->brush();
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::Antialiasing, true);

    // Inset by half the line width so the stroke stays inside area: an area at 0,0 sized 100x40
    // with a width of 2 gives r at 1,1 sized 98x38, and the stroke still spans 0 to 100.
    const double d = lineWidth;
    const QRectF r(area.left() + d / 2, area.top() + d / 2, area.width() - d, area.height() - d);
    const double right = r.left() + r.width();
    const double bottom = r.top() + r.height();
    // The straight edges stop at the truncated radius while the arcs use the full radius: a radius
    // of 4.5 gives ri 4 and side 9.
    const double ri = static_cast<int>(radius);
    const double side = 2 * radius;
    const QBrush fillBrush = fill ? *fill : QBrush(Qt::NoBrush);

    // A plain panel is one Midlight outline, and the same call paints the fill.
    if (shadow == QFrame::Plain) {
        painter->setPen(QPen(QBrush(palette.color(QPalette::Midlight)), d));
        painter->setBrush(fillBrush);
        painter->drawRoundedRect(r, radius, radius);
    } else {
        const QColor dark = palette.color(QPalette::Dark);
        const QColor light = palette.color(QPalette::Light);
        // Sunken puts the dark colour on the top and left and the light colour on the bottom and
        // right; raised swaps them.
        const QColor c1 = shadow == QFrame::Sunken ? dark : light;
        const QColor c2 = shadow == QFrame::Sunken ? light : dark;
        if (fill) {
            // The edges drawn next cover the outline: the fill alone.
            painter->setPen(Qt::NoPen);
            painter->setBrush(fillBrush);
            painter->drawRoundedRect(r, radius, radius);
        }
        painter->setBrush(Qt::NoBrush);
        // QPainter arc angles count sixteenths of a degree, so this is 90 degrees; 0 is three
        // o'clock and positive angles run counter-clockwise.
        constexpr int quarter = 90 * 16;
        // c1 draws the top edge, the left edge and the top-left corner, whose arc runs from 90 to
        // 180 degrees.
        painter->setPen(QPen(QBrush(c1), d));
        painter->drawLine(QPointF(r.left() + ri, r.top()), QPointF(right - ri, r.top()));
        painter->drawLine(QPointF(r.left(), r.top() + ri), QPointF(r.left(), bottom - ri));
        painter->drawArc(QRectF(r.left(), r.top(), side, side), quarter, quarter);
        // c2 draws the bottom edge, the right edge and the bottom-right corner, whose arc runs
        // from -90 to 0 degrees.
        painter->setPen(QPen(QBrush(c2), d));
        painter->drawLine(QPointF(r.left() + ri, bottom), QPointF(right - ri, bottom));
        painter->drawLine(QPointF(right, r.top() + ri), QPointF(right, bottom - ri));
        painter->drawArc(QRectF(right - side, bottom - side, side, side), -quarter, quarter);
        // The top-right and bottom-left corners join a c1 edge to a c2 edge, so a gradient across
        // each corner blends one colour into the other.
        QLinearGradient topRight(QPointF(right - ri, r.top()), QPointF(right, r.top() + ri));
        topRight.setColorAt(0, c1);
        topRight.setColorAt(1, c2);
        painter->setPen(QPen(QBrush(topRight), d));
        painter->drawArc(QRectF(right - side, r.top(), side, side), 0, quarter);
        QLinearGradient bottomLeft(QPointF(r.left(), bottom - ri), QPointF(r.left() + ri, bottom));
        bottomLeft.setColorAt(0, c1);
        bottomLeft.setColorAt(1, c2);
        painter->setPen(QPen(QBrush(bottomLeft), d));
        painter->drawArc(QRectF(r.left(), bottom - side, side, side), 2 * quarter, quarter);
    }

    // Only the hint, pen and brush changed above, so restoring these three returns the painter to
    // the caller's state.
    painter->setRenderHint(QPainter::Antialiasing, antialiased);
    painter->setPen(pen);
    painter->setBrush(brush);
}

} // namespace

ModernStyle::ModernStyle()
{
    // setResourceFolder takes the style's name and its folder; prefix() in ownPicture builds on
    // them.
    setResourceFolder(Names::ModernStyle, Folders::ModernStyle);
}

ModernStyle::~ModernStyle() = default;

int ModernStyle::GetStyleFamily() const
{
    return Family::Flat;
}

QString ModernStyle::ownPicture(const char* name) const
{
    // The result is a path, and it doubles as the pixmap cache key in cachedPicture.
    return prefix() + QLatin1String(name);
}

void ModernStyle::polish(QWidget* widget)
{
    // The skinned style's polish is not run: the flat one replaces it.
    BaseStyle::polish(widget);
    // The base polish runs even for a null widget; only the flat steps need a widget.
    if (!widget)
        return;
    // The shape is read once and used by both the top-bar step and the button-icon step.
    const QString shape = widgetShape(widget);
    if (shape == QLatin1String(selvoShapeTopBar))
        polishTopBar(widget, *extendedPalette());
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        polishButtonIcon(button, shape);
    if (showsHover(widget, true) || isItemView(widget))
        widget->setAttribute(Qt::WA_Hover, true);
    // This comes before the UnBoldFont check on purpose: a push button with that property is first
    // made bold and then set back to Normal, so the property wins.
    if (getsBoldFont(widget, true))
        setFontWeight(widget, FlatFont::Bold);
    if (widget->property(FlatProperties::UnBoldFont).toBool())
        setFontWeight(widget, FlatFont::Normal);
    // The GUI kit's spin boxes derive from these two.
    if (auto* spin = qobject_cast<QSpinBox*>(widget))
        spin->setAlignment(Qt::AlignCenter);
    else if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget))
        spin->setAlignment(Qt::AlignCenter);
    // The group box becomes flat here; unpolish makes it framed again but keeps the same
    // alignment.
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setFlat(true);
        group->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    // The combo-box arrows, from this style's own folder (a flat style set
    // on one widget draws its own arrows, whatever the application's style).
    QPixmap arrow;
    // The results are ignored. These calls only fill the pixmap cache so that drawing finds both
    // arrows; a picture that fails to load is skipped.
    cachedPicture(ownPicture(FlatPictures::ArrowDownChecked), arrow);
    cachedPicture(ownPicture(FlatPictures::ArrowDownNormal), arrow);
    // The bar polish runs last, after the font and alignment changes.
    polishBars(widget);
}

// The steps run in reverse order from polish: the flat changes are undone first and the base
// unpolish runs last, even for a null widget.
void ModernStyle::unpolish(QWidget* widget)
{
    if (widget) {
        // showsHover is asked with false here, so the set of widgets that lose hover can differ
        // from the set that gained it.
        if (showsHover(widget, false))
            widget->setAttribute(Qt::WA_Hover, false);
        if (getsBoldFont(widget, false))
            setFontWeight(widget, FlatFont::Normal);
        // The kit's spin boxes go back to the left; then every double spin
        // box (the kit's among them) is left and vertically centred, while
        // a plain QSpinBox keeps its alignment.
        if (auto* kit = qobject_cast<GUI::TrueSpinBox*>(widget))
            kit->setAlignment(Qt::AlignLeft);
        if (auto* kit = qobject_cast<GUI::TrueSpinBoxDbl*>(widget))
            kit->setAlignment(Qt::AlignLeft);
        if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget))
            spin->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            group->setFlat(false);
            group->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
        // This undoes polishBars from polish.
        unpolishBars(widget);
    }
    BaseStyle::unpolish(widget);
}

// The top-left corner is placed half the pixmap's size before the centre and rounded: a 17x11
// picture centred at (50,20) goes to qRound(41.5)=42 and qRound(14.5)=15. A picture that cannot be
// loaded draws nothing.
void ModernStyle::PrintPixmapFromCache(QPainter* painter, const QString& key, const QPointF& centre) const
{
    if (!painter)
        return;
    QPixmap pixmap;
    if (!cachedPicture(key, pixmap))
        return;
    painter->drawPixmap(QPoint(qRound(centre.x() - pixmap.width() / 2.0), qRound(centre.y() - pixmap.height() / 2.0)),
                        pixmap);
}

void ModernStyle::tabLayout(const QStyleOptionTab* tab, const QWidget* widget, QRect* textRect,
                            QRect* iconRect) const
{
    using namespace FlatMetrics;
    // If any pointer is null, no rectangle is written.
    if (!tab || !textRect || !iconRect)
        return;
    const bool vertical = TabShape::vertical(tab->shape);
    QRect r = tab->rect;
    // Vertical tabs are laid out as if they were horizontal, by swapping width and height at the
    // origin; their results stay in that rotated frame and are not mirrored.
    if (vertical)
        r = QRect(0, 0, r.height(), r.width());

    // South tabs move the other way. With a shift of 2 and a VSpace of 4 (vpad 2), the top moves
    // by 0 and the bottom by +2.
    int shift = pixelMetric(PM_TabBarTabShiftVertical, tab, widget);
    if (TabShape::south(tab->shape))
        shift = -shift;
    const int vpad = pixelMetric(PM_TabBarTabVSpace, tab, widget) / 2;
    r.setTop(r.top() + shift - vpad);
    r.setBottom(r.bottom() + vpad);

    const int m = scaled(TabBar_LayoutMargin);
    // With no button, the margin is m. Otherwise it is the button's extent along the tab plus m on
    // each side: with m=4 and a 16x16 button, it is 24.
    const auto margin = [&](const QSize& button) {
        if (button.width() < 1 || button.height() < 1)
            return m;
        return (vertical ? button.height() : button.width()) + 2 * m;
    };
    int left = margin(tab->leftButtonSize);
    const int right = margin(tab->rightButtonSize);

    if (!tab->icon.isNull()) {
        QSize iconSize = tab->iconSize;
        // A tab with no valid icon size falls back to PM_SmallIconSize. The actual size then
        // depends on the enabled and selected states.
        if (!iconSize.isValid()) {
            const int side = pixelMetric(PM_SmallIconSize, tab, widget);
            iconSize = QSize(side, side);
        }
        const QSize actual =
            tab->icon.actualSize(iconSize, (tab->state & State_Enabled) ? QIcon::Normal : QIcon::Disabled,
                                 (tab->state & State_Selected) ? QIcon::On : QIcon::Off);
        const QWidget* parent = widget ? widget->parentWidget() : nullptr;
        // With LeftTabHeaderIcon set on the tab bar's parent, the icon starts just after the left
        // margin; otherwise it is centred along the tab. It is raised or lowered by
        // TabBar_IconRaise.
        const bool leftAligned = parent && parent->property(FlatProperties::LeftTabHeaderIcon).toBool();
        const int x = leftAligned ? r.left() + left : (r.left() + r.right()) / 2 - actual.width() / 2;
        const int y = (r.top() + r.bottom()) / 2 - actual.height() / 2 + TabBar_IconRaise;
        QRect icon(QPoint(x, y), actual);
        if (!vertical)
            icon = visualRect(tab->direction, tab->rect, icon);
        *iconRect = icon;
        // The text leaves room for the icon even when the icon is centred: a left margin of 4, m=4
        // and an icon 16 wide give 24.
        left += m + actual.width();
    }

    QRect text = r;
    // Each side keeps at least TabBar_TextMinMargin, even when there are no buttons.
    text.setLeft(text.left() + std::max(left, TabBar_TextMinMargin));
    text.setRight(text.right() - std::max(right, TabBar_TextMinMargin));
    if (!vertical)
        text = visualRect(tab->direction, tab->rect, text);
    *textRect = text;
}

void qDrawStylePanel(QPainter* painter, const QRect& rect, const QPalette& palette, QFrame::Shadow shadow,
                     int lineWidth, double radius, const QBrush* fill)
{
    // Only a zero width or height draws nothing; negative sizes go on.
    if (!painter || rect.width() == 0 || rect.height() == 0)
        return;
    // A radius of zero uses Qt's square panels: a Midlight rectangle when plain, otherwise a shade
    // panel sunken or raised.
    if (radius == 0) {
        if (shadow == QFrame::Plain)
            qDrawPlainRect(painter, rect, palette.color(QPalette::Midlight), lineWidth, fill);
        else
            qDrawShadePanel(painter, rect, palette, shadow == QFrame::Sunken, lineWidth, fill);
        return;
    }
    // The warning does not stop drawing.
    if (rect.width() < 0 || rect.height() < 0 || lineWidth < 0)
        qWarning("qDrawStylePanel: Invalid parameters");

    const QPaintDevice* device = painter->device();
    const double ratio = device ? device->devicePixelRatioF() : 1.0;
    // At ratio 1, the panel is drawn directly in logical coordinates.
    if (qFuzzyCompare(ratio, 1.0)) {
        drawRoundedPanel(painter, QRectF(rect), palette, shadow, lineWidth, radius, fill);
        return;
    }
    // On a high-density device the lines are drawn in device pixels, so
    // that a line width stays whole there; the panel still covers rect.
    painter->save();
    // Scaling by 1/ratio and multiplying the rectangle by ratio cover the same area. At ratio 2, a
    // 10,10 50x20 rectangle with width 1 becomes 20,20 100x40 with width 2 and a doubled radius;
    // at ratio 1.5, width 1 rounds to 2. restore removes the scale.
    painter->scale(1.0 / ratio, 1.0 / ratio);
    const QRectF deviceArea(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio);
    drawRoundedPanel(painter, deviceArea, palette, shadow, qRound(ratio * lineWidth), radius * ratio, fill);
    painter->restore();
}

DaraviZizo::DaraviZizo()
{
    // This is a second style with its own name and folder; it shares everything else shown with
    // ModernStyle.
    setResourceFolder(Names::DaraviZizo, Folders::DaraviZizo);
}

DaraviZizo::~DaraviZizo() = default;

} // namespace Style
} // namespace Selvo

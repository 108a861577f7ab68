// Control elements of the skinned style: the dispatch with its
// fake-disabled substitution and working colours, push buttons, tabs,
// menus, the combo-box label and item-view items. Progress bars, scroll-bar
// parts, headers, tool bars and frames are in SelvoStyleBars.cpp. Nothing
// here keeps state between calls, and every element leaves the painter as
// it found it.

#include "BaseStyle.h"
#include "Palette.h"
#include "SelvoDrawingConstants.h"
#include "SelvoStyleComplex.h"
#include "SelvoStyleDrawing.h"
#include "StyleConstants.h"
#include "StylePainting.h"

#include <QMainWindow>
#include <QPainter>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace Selvo {
namespace Style {

// Derives the colours that several elements share from the option's palette: a border darker than
// the window, a corner colour mixed from that border and the widget's background role (the window
// colour when there is no widget), and light and dark gradient ends from the button colour. The
// dispatch builds one for every call and passes it to the menu bar item, header section, tool bar
// and tool box tab.
WorkingColours::WorkingColours(const QStyleOption& option, const QWidget* widget)
{
    const QPalette& palette = option.palette;
    border = palette.color(QPalette::Window).darker(Draw::Border_DarkFactor);
    const QColor background = widget ? palette.color(widget->backgroundRole()) : palette.color(QPalette::Window);
    alphaCorner = mergedColors(background, border, Draw::Corner_MergePercent);
    gradientStart = palette.color(QPalette::Button).lighter(Draw::GradientStart_LightFactor);
    gradientStop = palette.color(QPalette::Button).darker(Draw::GradientStop_DarkFactor);
}

// Reads the shape name the widget carries in its selvoShapeProperty. A null widget gives an empty
// string, and so does a widget without the property, because an invalid QVariant converts to an
// empty string.
QString widgetShape(const QWidget* widget)
{
    return widget ? widget->property(selvoShapeProperty).toString() : QString();
}

// Compares the widget's shape name with one of the shape constants; an empty shape matches only an
// empty constant.
bool isShape(const QString& shape, const char* value)
{
    return shape == QLatin1String(value);
}

namespace {

// The result is ORed into text flags: 0 when the style hint says shortcuts are underlined,
// otherwise Qt::TextHideMnemonic. Callers pass either the proxy or the style itself, so the hint
// may come from a different object depending on the caller.
int underlineFlags(const QStyle* proxy, const QStyleOption* option, const QWidget* widget)
{
    return proxy->styleHint(QStyle::SH_UnderlineShortcut, option, widget) ? 0 : int(Qt::TextHideMnemonic);
}

// The four triangular tab shapes, whatever their direction. Only these get a drawn shape and a
// bold selected label in this style.
bool isTriangular(QTabBar::Shape shape)
{
    return shape == QTabBar::TriangularNorth || shape == QTabBar::TriangularSouth ||
           shape == QTabBar::TriangularWest || shape == QTabBar::TriangularEast;
}

// West and East tabs of both kinds run along a side, so their labels are drawn in a rotated
// painter.
bool isVertical(QTabBar::Shape shape)
{
    return shape == QTabBar::RoundedWest || shape == QTabBar::RoundedEast || shape == QTabBar::TriangularWest ||
           shape == QTabBar::TriangularEast;
}

// A flat button gets a translucent button-coloured fill only when, of enabled, hover, sunken and
// on, exactly the first two are set. A pressed or checked flat button therefore gets no hover
// fill. The common style's bevel is then drawn over it.
void drawPushButtonBevel(const SelvoStyle& style, const QStyleOptionButton& button, QPainter* painter, const QWidget* widget)
{
    const QStyle::State relevant = button.state & (QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On);
    if ((button.features & QStyleOptionButton::Flat) && relevant == (QStyle::State_Enabled | QStyle::State_MouseOver)) {
        QColor hover = button.palette.color(QPalette::Button);
        hover.setAlphaF(Draw::FlatButton_HoverAlpha);
        // The fill stops one pixel short on the right and bottom, matching the pixel rectangle a
        // one-pixel outline of the same rect covers.
        painter->fillRect(button.rect.adjusted(0, 0, -1, -1), hover);
    }
    style.QCommonStyle::drawControl(QStyle::CE_PushButtonBevel, &button, painter, widget);
}

void drawPushButtonLabel(const SelvoStyle& style, const QStyleOptionButton& button, QPainter* painter, const QWidget* widget)
{
    // Only buttons with the wrap-text shape get this layout; every other button keeps the common
    // style's label.
    if (!isShape(widgetShape(widget), selvoWrapText)) {
        style.QCommonStyle::drawControl(QStyle::CE_PushButtonLabel, &button, painter, widget);
        return;
    }
    QRect textRect = button.rect;
    // Word wrap lets long text take several lines inside the button rect.
    int flags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextWordWrap |
                underlineFlags(style.proxy(), &button, widget);
    // Icon and text move together by the button-shift metrics when the button is down or checked.
    const bool pushed = button.state & (QStyle::State_On | QStyle::State_Sunken);
    const QPoint shift(style.proxy()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &button, widget),
                       style.proxy()->pixelMetric(QStyle::PM_ButtonShiftVertical, &button, widget));
    // The icon and the text's width are centred as one group. For example, with a 16-pixel icon,
    // 60 pixels of text and a gap G in a 200-pixel button, labelWidth is 76 + G and the icon
    // starts at (200 - 76 - G) / 2 from the left.
    if (!button.icon.isNull()) {
        QIcon::Mode mode = QIcon::Normal;
        if (!(button.state & QStyle::State_Enabled))
            mode = QIcon::Disabled;
        else if (button.state & QStyle::State_HasFocus)
            mode = QIcon::Active;
        const QIcon::State state = (button.state & QStyle::State_On) ? QIcon::On : QIcon::Off;
        const QPixmap pixmap = button.icon.pixmap(qt_getWindow(widget), button.iconSize, mode, state);
        // Pixmap sizes are divided by the device pixel ratio to get logical pixels. A 32-pixel
        // pixmap at ratio 2 takes 16 logical pixels.
        const int pw = static_cast<int>(pixmap.width() / pixmap.devicePixelRatio());
        const int ph = static_cast<int>(pixmap.height() / pixmap.devicePixelRatio());
        // The text is measured with the button rect as the wrap width, and without horizontal
        // centring so that only its width counts.
        const int textWidth =
            button.fontMetrics.boundingRect(button.rect, flags & ~Qt::AlignHCenter, button.text).width();
        const int labelWidth = pw + (button.text.isEmpty() ? 0 : textWidth + Draw::PushLabel_IconGap);
        QRect iconRect(textRect.x() + (textRect.width() - labelWidth) / 2,
                       textRect.y() + (textRect.height() - ph) / 2, pw, ph);
        // Mirrors the icon position for right-to-left buttons.
        iconRect = QStyle::visualRect(button.direction, textRect, iconRect);
        // The text rect starts one gap beyond the icon on its far side: to the right of it
        // normally, to the left of it in right-to-left.
        if (button.direction == Qt::RightToLeft)
            textRect.setRight(iconRect.left() - Draw::PushLabel_IconGap);
        else
            textRect.setLeft(iconRect.right() + Draw::PushLabel_IconGap + 1);
        if (pushed)
            iconRect.translate(shift);
        painter->drawPixmap(QRectF(iconRect), pixmap, QRectF(pixmap.rect()));
        // The group is already centred, so from here the text is left-aligned against the icon.
        flags = (flags & ~Qt::AlignHCenter) | Qt::AlignLeft;
    }
    if (pushed)
        textRect.translate(shift);
    // A button with a menu gives up the indicator's width at its trailing edge so that the text
    // does not run under the arrow.
    if (button.features & QStyleOptionButton::HasMenu) {
        const int indicator = style.proxy()->pixelMetric(QStyle::PM_MenuButtonIndicator, &button, widget);
        if (button.direction == Qt::RightToLeft)
            textRect.setLeft(textRect.left() + indicator);
        else
            textRect.setRight(textRect.right() - indicator);
    }
    // The enabled flag lets drawItemText pick the disabled colour group for the ButtonText role.
    style.proxy()->drawItemText(painter, textRect, flags, button.palette, button.state & QStyle::State_Enabled, button.text,
                          QPalette::ButtonText);
}

// The halves helper does the drawing; the flag chooses bold, elided text.
void drawTab(const SelvoStyle& style, const QStyleOptionTab& tab, QPainter* painter, const QWidget* widget)
{
    // The selected triangular tab shows its text bold, elided to its text
    // rectangle.
    drawTabHalves(style, tab, painter, widget, isTriangular(tab.shape) && (tab.state & QStyle::State_Selected));
}

// A tab's fill: the selected tab's own colour (the widget's "ActiveTabColor",
// else the window), the others the skin's tab colour.
QColor tabFill(const SelvoStyle& style, const QStyleOptionTab& tab, const QWidget* widget)
{
    // Unselected tabs take the skin's tab colour, falling back to the palette's Mid colour.
    const QPalette& palette = tab.palette;
    if (!(tab.state & QStyle::State_Selected))
        return style.extendedPalette()->getColor(Skin::TabShadow, palette.color(QPalette::Mid));
    // A selected tab uses the window colour unless the widget carries the active-colour property.
    // A property that is present but cannot convert to a colour gives an invalid QColor.
    QColor active = palette.color(QPalette::Window);
    if (widget) {
        const QVariant property = widget->property(Draw::Tab_ActiveColorProperty);
        if (property.isValid())
            active = property.canConvert<QColor>() ? property.value<QColor>() : QColor();
    }
    return active;
}

// Draws a triangular tab as an outlined rectangle in the tab's fill. An unselected tab also gets a
// light line on the side toward the pane, and the selected tab has none.
void drawTabShape(const SelvoStyle& style, const QStyleOptionTab& tab, QPainter* painter, const QWidget* widget)
{
    // Rounded tabs have no shape in this style.
    if (!isTriangular(tab.shape))
        return;
    const bool first = tab.position == QStyleOptionTab::Beginning;
    const bool only = tab.position == QStyleOptionTab::OnlyOneTab;
    const bool selected = tab.state & QStyle::State_Selected;
    const QString shape = widgetShape(widget);
    const bool noBorder = isShape(shape, selvoShapeBorderOver) || isShape(shape, selvoShapeBorderNone);
    const QPalette& palette = tab.palette;
    const ExtendedPalette* extended = style.extendedPalette();
    const QColor lineLight = extended->getColor(Skin::TabLineHighlight, palette.color(QPalette::Dark));
    const QColor lineShadow = extended->getColor(Skin::TabLineShadow, palette.color(QPalette::Light));

    QRect rect = tab.rect;
    // The margins come from a QTabWidget, whether the widget is one or the tab bar's parent is
    // one.
    const QTabWidget* tabWidget = qobject_cast<const QTabWidget*>(widget);
    if (!tabWidget && widget)
        tabWidget = qobject_cast<const QTabWidget*>(widget->parentWidget());
    if (tabWidget) {
        const QMargins margins = tabWidget->contentsMargins();
        // Only the first tab, or a lone tab, is pushed right by the left margin. Every tab is
        // pushed down by the top margin.
        if (first || only)
            rect.setLeft(rect.left() + margins.left());
        rect.setTop(rect.top() + margins.top());
    }

    // The isolation scope puts the painter's clip, pen and brush back when the function returns.
    PainterIsolation isolation(painter, false);
    // A north tab loses its bottom row before clipping, so nothing is drawn in that row.
    if (tab.shape == QTabBar::TriangularNorth)
        rect.setBottom(rect.bottom() - 1);
    // The clip replaces any clip the caller had. The later one-pixel widening to the left on
    // borderless shapes falls outside this clip.
    painter->setClipRect(rect, Qt::ReplaceClip);
    QRect r;
    // The first north tab of a borderless tab widget starts its outline one pixel further left.
    if ((first || only) && noBorder && tab.shape == QTabBar::TriangularNorth) {
        rect.setLeft(rect.left() - 1);
        r = rect.adjusted(0, 0, -1, 0);
    } else {
        // A one-pixel pen's drawRect covers width + 1 by height + 1 pixels. Each shape takes one
        // pixel off different edges so that the outline lands on the edges it keeps.
        switch (tab.shape) {
        case QTabBar::TriangularSouth: r = rect.adjusted(0, -1, -1, -1); break;
        case QTabBar::TriangularWest: r = rect.adjusted(0, 0, 0, -1); break;
        case QTabBar::TriangularEast: r = rect.adjusted(-1, 0, -1, -1); break;
        default: r = rect.adjusted(0, 0, -1, 0); break;
        }
    }
    // A selected tab is outlined in the highlight line colour, all others in the shadow line
    // colour.
    painter->setPen(selected ? lineLight : lineShadow);
    painter->setBrush(QBrush(tabFill(style, tab, widget)));
    painter->drawRect(r);
    if (selected)
        return;
    // The side that faces the pane.
    painter->setPen(lineLight);
    // North tabs face the pane at their bottom, south at their top, west at their right and east
    // at their left.
    switch (tab.shape) {
    case QTabBar::TriangularSouth: painter->drawLine(rect.left(), rect.top(), rect.right(), rect.top()); break;
    case QTabBar::TriangularWest: painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom()); break;
    case QTabBar::TriangularEast: painter->drawLine(rect.left(), rect.top(), rect.left(), rect.bottom()); break;
    default: painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom()); break;
    }
}

void drawTabLabel(const SelvoStyle& style, const QStyleOptionTab& tab, QPainter* painter, const QWidget* widget)
{
    // The label works on a copy, because tabLayout may rewrite the option and the disabled text
    // colour is changed in the copy's palette.
    QStyleOptionTab copy = tab;
    const QRect tr = copy.rect;
    const int alignment = Qt::AlignCenter | Qt::TextShowMnemonic | underlineFlags(style.proxy(), &tab, widget);
    const bool vertical = isVertical(tab.shape);
    PainterIsolation isolation(painter, true);
    // Vertical tabs draw in a rotated system. East moves the origin to the tab's top-right corner
    // and turns 90 degrees; west moves it to the bottom-left corner and turns -90. The text then
    // reads along the tab.
    if (vertical) {
        if (tab.shape == QTabBar::RoundedEast || tab.shape == QTabBar::TriangularEast) {
            painter->translate(tr.x() + tr.width(), tr.y());
            painter->rotate(90);
        } else {
            painter->translate(tr.x(), tr.y() + tr.height());
            painter->rotate(-90);
        }
    }
    QRect textRect;
    QRect iconRect;
    // tabLayout fills in the text and icon rectangles, which are used in the painter's transformed
    // system.
    style.tabLayout(&copy, widget, &textRect, &iconRect);
    const bool isEnabled = tab.state & QStyle::State_Enabled;
    if (!copy.icon.isNull()) {
        // The icon's On state stands for the selected tab, and a disabled tab uses the disabled
        // mode.
        const QPixmap pixmap = copy.icon.pixmap(copy.iconSize, isEnabled ? QIcon::Normal : QIcon::Disabled,
                                                (tab.state & QStyle::State_Selected) ? QIcon::On : QIcon::Off);
        painter->drawPixmap(iconRect.topLeft(), pixmap);
    }
    // Disabled text is dimmed on the tab's fill, not lost in it.
    if (!isEnabled)
        copy.palette.setColor(copy.palette.currentColorGroup(), QPalette::WindowText,
                              windowTextOn(tab, tabFill(style, tab, widget)));
    // The WindowText role is read from the copy's palette, so a disabled tab gets the colour
    // chosen for its fill.
    style.proxy()->drawItemText(painter, textRect, alignment, copy.palette, isEnabled, copy.text, QPalette::WindowText);
}

// Draws one menu item over its fill: a separator, optionally titled, or an item with a check mark
// or checked panel, icon, text, shortcut and submenu arrow. Lengths are scaled by the style's
// scale and truncated to whole pixels.
void drawMenuItem(const SelvoStyle& style, const QStyleOptionMenuItem& item, QPainter* painter, const QWidget* widget)
{
    PainterIsolation isolation(painter, false);
    const QPalette& palette = item.palette;
    const QRect& rect = item.rect;
    const double s = style.styleScale();
    const bool isEnabled = item.state & QStyle::State_Enabled;
    const QColor plainBackground = menuItemFill(style, palette, false);

    // A separator with text is a titled separator: the title sits at the leading margin and the
    // line runs on from its end.
    if (item.menuItemType == QStyleOptionMenuItem::Separator) {
        painter->fillRect(rect, plainBackground);
        const int m = static_cast<int>(Draw::Menu_SeparatorMargin * s);
        int o = 0;
        if (!item.text.isEmpty()) {
            // The item's font is the painter's only while the text is drawn.
            PainterIsolation fontScope(painter, true);
            painter->setFont(item.font);
            // A disabled title is dimmed on the menu, not lost in it.
            style.drawItemText(painter, QRect(QPoint(rect.left() + m, rect.top()), QPoint(rect.right() - m, rect.bottom())),
                               Qt::AlignLeft | Qt::AlignVCenter,
                               dimmedOnPalette(palette, plainBackground, QPalette::Text), isEnabled, item.text,
                               QPalette::Text);
            // o is the title's reach from the left edge. For example, with m = 4 and a 40-pixel
            // title, a left-to-right line starts at rect.left() + 48.
            o = m + item.fontMetrics.horizontalAdvance(item.text);
        }
        // The separator line is a mix of the disabled window and window-text colours, so it stays
        // faint in either theme.
        painter->setPen(mergedColors(palette.color(QPalette::Disabled, QPalette::Window),
                                     palette.color(QPalette::Disabled, QPalette::WindowText),
                                     Draw::Menu_SeparatorLinePercent));
        const bool rtl = item.direction == Qt::RightToLeft;
        const int y = (rect.top() + rect.bottom()) / 2;
        // In right-to-left the title's reach is taken off the right end of the line instead of the
        // left.
        painter->drawLine(rect.left() + m + (rtl ? 0 : o), y, rect.right() - m - (rtl ? o : 0), y);
        return;
    }

    const QString shape = widgetShape(widget);
    // Tool-like menus use a check column as wide as their widest icon less a scaled amount, but
    // never narrower than the small icon size.
    const bool isTool = widget && (isShape(shape, selvoShapeTool) || isShape(shape, selvoShapeToolBtn) ||
                                   isShape(shape, selvoIconMenu));
    // A disabled item is never drawn as selected, even when its state says so.
    const bool selected = (item.state & QStyle::State_Selected) && isEnabled;
    const ExtendedPalette* extended = style.extendedPalette();
    painter->fillRect(rect, menuItemFill(style, palette, selected));

    const bool checkable = item.checkType != QStyleOptionMenuItem::NotCheckable;
    const int smallIcon = style.pixelMetric(QStyle::PM_SmallIconSize, &item, widget);
    const int toolColumn = std::max(item.maxIconWidth - static_cast<int>(Draw::Menu_ToolIconLess * s), smallIcon);
    // A checkable item without an icon gets a check mark in a small square, vertically centred
    // near the leading edge. A selected item passes MouseOver so that the mark is drawn hovered.
    if (checkable && item.icon.isNull()) {
        QStyleOptionMenuItem mark = item;
        const int side = static_cast<int>(Draw::Menu_CheckSide * s + 1);
        mark.rect = QStyle::visualRect(item.direction, rect,
                               QRect(static_cast<int>(rect.left() + Draw::Menu_CheckLeft * s),
                                     static_cast<int>((rect.top() + rect.bottom()) / 2 - Draw::Menu_CheckHalf * s),
                                     side, side));
        if (selected)
            mark.state |= QStyle::State_MouseOver;
        style.drawPrimitive(QStyle::PE_IndicatorMenuCheckMark, &mark, painter, widget);
    } else if (checkable && item.checked) {
        PainterIsolation checkedScope(painter, false);
        const int side = isTool ? toolColumn : item.maxIconWidth;
        const QRect r = QStyle::visualRect(item.direction, rect,
                                   QRect(rect.left(), rect.top() + (rect.height() - side) / 2, side, side))
                            .intersected(rect);
        const QColor window = palette.color(QPalette::Window);
        const QColor highlight = extended->getColor(Skin::ToolButtonHighlight, palette.color(QPalette::Dark));
        QColor fill = mergedColors(window, highlight, Draw::ToolPanel_OnFillPercent);
        fill.setAlphaF(selected ? Draw::ToolPanel_OnFillAlpha : 1.0);
        painter->setBrush(fill);
        painter->setPen(mergedColors(window, highlight, Draw::ToolPanel_OnOutlinePercent));
        const int inset = static_cast<int>(s);
        painter->drawRect(r.adjusted(inset, inset, -inset, -inset));
    }

    // Everything after this, the icon and the text, is laid out against this leading column.
    const int checkWidth =
        isTool ? toolColumn : std::max(item.maxIconWidth, static_cast<int>(Draw::Menu_CheckColumn * s));
    const QRect checkRect = QStyle::visualRect(item.direction, rect, QRect(rect.left(), rect.top(), checkWidth, rect.height()));
    if (!item.icon.isNull()) {
        QIcon::Mode mode = QIcon::Normal;
        if (!isEnabled)
            mode = QIcon::Disabled;
        else if (selected)
            mode = QIcon::Active;
        const QIcon::State state = (checkable && item.checked) ? QIcon::On : QIcon::Off;
        // The icon is requested at the small icon size and centred in the check column by its
        // logical size.
        const QPixmap pixmap = item.icon.pixmap(QSize(smallIcon, smallIcon), mode, state);
        QRect pixmapRect(QPoint(0, 0), pixmap.size() / pixmap.devicePixelRatio());
        pixmapRect.moveCenter(checkRect.center());
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPixmap(pixmapRect.topLeft(), pixmap);
    }

    // The pen chosen here colours the shortcut text and the label.
    painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::ButtonText));
    if (!item.text.isEmpty()) {
        PainterIsolation textScope(painter, true);
        // Each edge moves by a whole scaled length: truncating the edge's
        // sum instead would round the far edges away from the text.
        const int vertical = static_cast<int>(Draw::Menu_TextVertical * s);
        // The text rect starts past the check column and a scaled left gap. It ends before the
        // reserved tab width and a scaled right gap.
        QRect textRect(QPoint(rect.left() + static_cast<int>(Draw::Menu_TextLeft * s + checkWidth), rect.top() + vertical),
                       QPoint(rect.left() + rect.width() - item.tabWidth - static_cast<int>(Draw::Menu_TextRight * s),
                              rect.bottom() - vertical));
        const QRect visualText = QStyle::visualRect(item.direction, rect, textRect);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip |
                          Qt::TextSingleLine | underlineFlags(&style, &item, widget);
        QString text = item.text;
        // Text after a tab character is the shortcut. It is drawn from the text rect's right edge
        // to the item's right edge, the area kept free by tabWidth, and only the part before the
        // tab remains as the label.
        const int tab = text.indexOf(QLatin1Char('\t'));
        if (tab >= 0) {
            const QRect shortcut(textRect.topRight(), QPoint(rect.right(), textRect.bottom()));
            painter->drawText(QStyle::visualRect(item.direction, rect, shortcut), flags, text.mid(tab + 1));
            text = text.left(tab);
        }
        QFont font = item.font;
        // The default item's label is bold; the shortcut keeps the plain font.
        if (item.menuItemType == QStyleOptionMenuItem::DefaultItem)
            font.setWeight(QFont::Bold);
        painter->setFont(font);
        painter->drawText(visualText, flags, text);
    }

    if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
        // The submenu arrow is a square half the item's height less two pixels. For a 24-pixel
        // item, dim is 10, and the square sits Menu_ArrowRight + 10 pixels from the right edge
        // with its top at rect.top() + 7.
        const int dim = (rect.height() - 4) / 2;
        QStyleOptionMenuItem arrow = item;
        arrow.rect = QStyle::visualRect(item.direction, rect,
                                QRect(rect.left() + rect.width() - Draw::Menu_ArrowRight - dim,
                                      rect.top() + rect.height() / 2 - dim / 2, dim, dim));
        style.drawPrimitive(item.direction == Qt::RightToLeft ? QStyle::PE_IndicatorArrowLeft : QStyle::PE_IndicatorArrowRight, &arrow,
                      painter, widget);
    }
}

// An item that is not both selected and enabled gets only the window fill. A selected one gets a
// bordered box with a bevel: light (or darker when down) top and left lines, and darker bottom and
// right lines. The common style then draws the label on top.
void drawMenuBarItem(const SelvoStyle& style, const QStyleOption& option, const WorkingColours& colours, QPainter* painter,
                                 const QWidget* widget)
{
    const QRect& r = option.rect;
    const QPalette& palette = option.palette;
    if (!((option.state & QStyle::State_Selected) && (option.state & QStyle::State_Enabled))) {
        painter->fillRect(r, palette.brush(QPalette::Window));
    } else {
        PainterIsolation isolation(painter, false);
        const bool down = option.state & (QStyle::State_Sunken | QStyle::State_On);
        const QColor button = palette.color(QPalette::Button);
        painter->setPen(colours.border);
        painter->setBrush(palette.brush(QPalette::Window));
        painter->drawRect(r.adjusted(0, 0, -1, -1));
        painter->setPen(down ? button.darker(Draw::MenuBar_DownTopDark) : colours.gradientStart);
        painter->drawLine(r.left() + 1, r.top() + 1, r.right() - 1, r.top() + 1);
        painter->drawLine(r.left() + 1, r.top() + 2, r.left() + 1, r.bottom() - 2);
        painter->setPen(down ? button.darker(Draw::MenuBar_DownBottomDark)
                             : colours.gradientStop.darker(Draw::MenuBar_BottomDark));
        painter->drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
        painter->drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 2);
    }
    // The common style is asked for the label only when the option really is a menu item.
    if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(&option))
        style.QCommonStyle::drawControl(QStyle::CE_MenuBarItem, item, painter, widget);
}

void drawComboBoxLabel(const SelvoStyle& style, const QStyleOptionComboBox& combo, QPainter* painter, const QWidget* widget)
{
    // The clip set for the edit field is removed when the scope ends.
    PainterIsolation isolation(painter, false);
    // The edit field's rect comes from the proxy, so a subclass that moves the field moves the
    // label with it.
    QRect editRect = style.proxy()->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxEditField, widget);
    painter->setClipRect(editRect);
    const bool isEnabled = combo.state & QStyle::State_Enabled;
    if (!combo.currentIcon.isNull()) {
        const QPixmap pixmap = combo.currentIcon.pixmap(combo.iconSize, isEnabled ? QIcon::Normal : QIcon::Disabled);
        // The icon takes its width plus a gap at the field's leading edge, and the field is
        // shifted by that much for the text.
        const int iconWidth = combo.iconSize.width() + Draw::Combo_IconGap;
        const QRect iconRect = QStyle::alignedRect(combo.direction, Qt::AlignLeft | Qt::AlignVCenter,
                                           QSize(iconWidth, editRect.height()), editRect);
        // An editable combo gets the base colour behind the icon, matching its line edit.
        if (combo.editable)
            painter->fillRect(iconRect, combo.palette.brush(QPalette::Base));
        style.proxy()->drawItemPixmap(painter, iconRect, Qt::AlignCenter, pixmap);
        if (combo.direction == Qt::RightToLeft)
            editRect.translate(-iconWidth, 0);
        else
            editRect.translate(iconWidth, 0);
    }
    // Only a non-editable combo gets its text drawn here. With NoRole, drawItemText keeps the
    // painter's current pen.
    if (!combo.currentText.isEmpty() && !combo.editable)
        style.proxy()->drawItemText(painter, editRect.adjusted(1, 0, -1, 0),
                              QStyle::visualAlignment(combo.direction, Qt::AlignLeft | Qt::AlignVCenter), combo.palette,
                              isEnabled, combo.currentText, QPalette::NoRole);
}

} // namespace

// Dispatches each control element to its drawing helper. Every helper is given the option that
// DrawingOption returns, which may be a substituted option instead of the caller's.
void SelvoStyle::drawControl(ControlElement element, const QStyleOption* callerOption, QPainter* painter,
                             const QWidget* widget) const
{
    // Nothing to draw from, or on.
    if (!callerOption || !painter)
        return;
    const DrawingOption drawing(callerOption, widget);
    const QStyleOption* option = drawing.get();
    // The shared colours are computed once, from the option actually used, before the element is
    // chosen.
    const WorkingColours colours(*option, widget);

    // Each typed case draws only when the option casts to that element's option class; otherwise
    // it draws nothing, and the common style is not asked either.
    switch (element) {
    case CE_PushButtonBevel:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
            drawPushButtonBevel(*this, *button, painter, widget);
        return;
    case CE_PushButtonLabel:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
            drawPushButtonLabel(*this, *button, painter, widget);
        return;
    case CE_TabBarTab:
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option))
            drawTab(*this, *tab, painter, widget);
        return;
    case CE_TabBarTabShape:
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option))
            drawTabShape(*this, *tab, painter, widget);
        return;
    case CE_TabBarTabLabel:
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option))
            drawTabLabel(*this, *tab, painter, widget);
        return;
    case CE_MenuItem:
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option))
            drawMenuItem(*this, *item, painter, widget);
        return;
    case CE_MenuBarItem:
        drawMenuBarItem(*this, *option, colours, painter, widget);
        return;
    case CE_MenuBarEmptyArea:
        // The empty menu bar area is filled, with a dark bottom line, only when the menu bar's
        // parent is a main window; anywhere else nothing is drawn.
        if (widget && qobject_cast<const QMainWindow*>(widget->parentWidget())) {
            PainterIsolation isolation(painter, false);
            painter->fillRect(option->rect, option->palette.brush(QPalette::Window));
            painter->setPen(option->palette.color(QPalette::Dark));
            painter->drawLine(option->rect.bottomLeft(), option->rect.bottomRight());
        }
        return;
    case CE_ComboBoxLabel:
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option))
            drawComboBoxLabel(*this, *combo, painter, widget);
        return;
    case CE_ItemViewItem:
        // Selected rows show their icons untinted; a substituted option must
        // not be overruled by the widget's own (disabled) state.
        drawViewItemUntinted(*this, option, painter, drawing.substituted() ? nullptr : widget);
        return;
    case CE_ProgressBarGroove:
    case CE_ProgressBarContents:
    case CE_ProgressBarLabel:
        // Progress bars also get the style's scale and its current animation step.
        if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option))
            drawProgressBarPart(element, *bar, painter, styleScale(), animationStep());
        return;
    case CE_ScrollBarAddLine:
    case CE_ScrollBarSubLine:
    case CE_ScrollBarAddPage:
    case CE_ScrollBarSubPage:
    case CE_ScrollBarSlider:
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option))
            drawScrollBarPart(*this, element, *bar, painter, widget);
        return;
    case CE_HeaderSection:
        if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option))
            drawHeaderSection(*header, colours, painter);
        return;
    case CE_ToolBar:
        if (const auto* bar = qstyleoption_cast<const QStyleOptionToolBar*>(option))
            drawToolBar(*bar, colours, painter, widget);
        return;
    case CE_ToolBoxTabShape:
        if (const auto* box = qstyleoption_cast<const QStyleOptionToolBox*>(option))
            drawToolBoxTabShape(*box, colours, painter);
        return;
    case CE_SizeGrip:
        drawSizeGrip(*this, *option, painter);
        return;
    case CE_Splitter:
        drawSplitter(*this, *option, painter, widget);
        return;
    case CE_ShapedFrame:
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option))
            drawShapedFrame(*this, *frame, painter, widget);
        return;
    default: {
        // Elements nobody above handles go first to the library widgets' own elements, and then to
        // the common style.
        if (drawExtendedControl(*this, element, option, painter, widget))
            return;
        // The common style does not always put the painter back (a header
        // leaves its clip region in another form): it draws in a scope.
        PainterIsolation isolation(painter, true);
        QCommonStyle::drawControl(element, option, painter, widget);
        return;
    }
    }
}

// The fill behind a menu item. A lit item takes the skin's menu highlight, falling back to the
// palette's Dark colour; otherwise it is the window colour lightened. Separators always use the
// unlit fill.
QColor menuItemFill(const SelvoStyle& style, const QPalette& palette, bool lit)
{
    if (lit)
        return style.extendedPalette()->getColor(Skin::MenuItemHighlight, palette.color(QPalette::Dark));
    return palette.color(QPalette::Window).lighter(Draw::Menu_BackgroundLightFactor);
}

} // namespace Style
} // namespace Selvo

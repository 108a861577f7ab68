// Control elements of the flat style: the dispatch (the kit's own elements
// are in FlatExtendedElements.cpp), push-button labels,
// tabs, menus and the menu bar; header sections and labels, the scroll-bar
// slider (the flat scroll bar has no arrow buttons), the combo-box label,
// item-view items and shaped frames. Every other element is the skinned
// style's. Nothing here keeps state between calls, and every element leaves
// the painter as it found it (antialiasing, pen, clip and font included).

#include "FlatDrawingConstants.h"
#include "FlatStyleComplex.h"
#include "ModernStyle.h"
#include "Palette.h"
#include "SkinMetrics.h"
#include "StylePainting.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QTabBar>
#include <QTextOption>
#include <QWidget>
#include <qdrawutil.h>

#include <algorithm>
#include <memory>

namespace Selvo {
namespace Style {

namespace {

// Switches antialiasing on (or off) and puts back what the painter had.
class AntialiasScope {
public:
    // The hint in force is recorded before it is changed, so the destructor puts back exactly that
    // setting.
    AntialiasScope(QPainter* painter, bool on = true)
        : m_painter(painter), m_was(painter->testRenderHint(QPainter::Antialiasing))
    {
        painter->setRenderHint(QPainter::Antialiasing, on);
    }
    // Restores the recorded hint even when code inside the scope changed antialiasing itself.
    ~AntialiasScope() { m_painter->setRenderHint(QPainter::Antialiasing, m_was); }
    // Copying is deleted so a scope restores the hint exactly once.
    AntialiasScope(const AntialiasScope&) = delete;
    AntialiasScope& operator=(const AntialiasScope&) = delete;

private:
    // Not owned; the painter must outlive the scope.
    QPainter* m_painter;
    bool m_was;
};

// The default of extended colours that name no other: opaque black.
QColor opaqueBlack()
{
    // The fallback for colours that have no palette role to fall back on.
    return QColor(Qt::black);
}

// False for a null widget and for a property that is missing or converts to false.
bool widgetFlag(const QWidget* widget, const char* name)
{
    return widget && widget->property(name).toBool();
}

// Reads the flag from the parent: false when there is no widget or it has no parent.
bool parentFlag(const QWidget* widget, const char* name)
{
    return widget && widgetFlag(widget->parentWidget(), name);
}

// Adds TextHideMnemonic when the style's underline-shortcut hint is off, so "&File" shows as
// "File" with no underline; otherwise adds nothing to the caller's flags.
int mnemonicFlags(const QStyle* proxy, const QStyleOption* option, const QWidget* widget)
{
    return proxy->styleHint(QStyle::SH_UnderlineShortcut, option, widget) ? 0 : int(Qt::TextHideMnemonic);
}

// True for hovered, checked or pressed, whatever the enabled state.
bool pushedOrHovered(QStyle::State state)
{
    return state & (QStyle::State_MouseOver | QStyle::State_On | QStyle::State_Sunken);
}

// Menus of the two tool shapes and of the icon-menu shape use the narrower tool icon column.
bool isIconMenu(const QWidget* widget)
{
    return widget && (hasShape(widget, selvoShapeTool) || hasShape(widget, selvoShapeToolBtn) ||
                      hasShape(widget, selvoIconMenu));
}

// The corner rect (a, b)-(c, d).
QRect corners(int x1, int y1, int x2, int y2)
{
    // Both corners are inclusive: corners(0, 0, 9, 4) is 10 pixels wide and 5 tall.
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

// ---- push-button labels ---------------------------------------------------

void drawPushButtonLabel(const ModernStyle& style, const QStyleOptionButton& button, QPainter* painter,
                         const QWidget* widget)
{
    // Lays icon and text out as one centred group, shifts both when pressed, keeps room for a menu
    // indicator and picks the text colour.
    const QStyle* proxy = style.proxy();
    // Raising the top grows the rect upwards, so centred text rises by half the raise: rows 0 to
    // 29 raised by 2 become rows -2 to 29, centre 13.5 instead of 14.5.
    QRect textRect = button.rect.adjusted(0, -FlatDraw::PushLabel_TextRaise, 0, 0);
    int flags = Qt::AlignVCenter | Qt::TextShowMnemonic | mnemonicFlags(proxy, &button, widget);
    if (hasShape(widget, selvoWrapText))
        flags |= Qt::TextWordWrap;
    // Pushed means checked or sunken; hovering alone does not count.
    const bool pushed = button.state & (QStyle::State_On | QStyle::State_Sunken);
    // The shift is read now but applied only to a pushed button.
    const QPoint shift(proxy->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &button, widget),
                       proxy->pixelMetric(QStyle::PM_ButtonShiftVertical, &button, widget));
    if (!button.icon.isNull()) {
        // Disabled when disabled, Active when focused, Normal otherwise; a checked button asks for
        // the On state.
        QIcon::Mode mode = QIcon::Normal;
        if (!(button.state & QStyle::State_Enabled))
            mode = QIcon::Disabled;
        else if (button.state & QStyle::State_HasFocus)
            mode = QIcon::Active;
        const QIcon::State state = (button.state & QStyle::State_On) ? QIcon::On : QIcon::Off;
        const QPixmap pixmap = button.icon.pixmap(qt_getWindow(widget), button.iconSize, mode, state);
        // Pixmap sizes are divided by the device pixel ratio to get layout units: a 48-by-48
        // pixmap at ratio 2 takes 24 by 24.
        const int pw = static_cast<int>(pixmap.width() / pixmap.devicePixelRatio());
        const int ph = static_cast<int>(pixmap.height() / pixmap.devicePixelRatio());
        // The group is the icon, the gap and the text's bounding width; without text it is the
        // icon alone.
        int labelWidth = pw;
        if (!button.text.isEmpty())
            labelWidth += button.fontMetrics.boundingRect(button.rect, flags, button.text).width() +
                          FlatDraw::PushLabel_IconGap;
        // Example: a text rect at x 0, width 100, an icon 16 wide, text 40 wide and a gap of 4
        // give a group of 60, so the icon starts at x 20 and the left-aligned text at 40, ending
        // near 80.
        QRect iconRect(textRect.x() + (textRect.width() - labelWidth) / 2,
                       textRect.y() + (textRect.height() - ph) / 2, pw, ph);
        // Right to left, the icon is mirrored within the text rect and the text then ends a gap to
        // the left of it.
        iconRect = QStyle::visualRect(button.direction, textRect, iconRect);
        flags |= Qt::AlignLeft;
        if (button.direction == Qt::RightToLeft)
            textRect.setRight(iconRect.left() - FlatDraw::PushLabel_IconGap);
        else
            textRect.setLeft(iconRect.left() + iconRect.width() + FlatDraw::PushLabel_IconGap);
        // The text rect was cut against the unshifted icon and is shifted once below, so icon and
        // text move by the same amount.
        if (pushed)
            iconRect.translate(shift);
        painter->drawPixmap(iconRect, pixmap);
    } else {
        flags |= Qt::AlignHCenter;
    }
    if (pushed)
        textRect.translate(shift);
    // The indicator's width comes off the trailing side: the right edge left to right, the left
    // edge right to left.
    if (button.features & QStyleOptionButton::HasMenu) {
        const int indicator = proxy->pixelMetric(QStyle::PM_MenuButtonIndicator, &button, widget);
        if (button.direction == Qt::RightToLeft)
            textRect.setLeft(textRect.left() + indicator);
        else
            textRect.setRight(textRect.right() - indicator);
    }
    const bool enabled = button.state & QStyle::State_Enabled;
    // The highlighted text stands on the accent body. A flat button that is
    // only hovered has none (a faint wash of its button colour): its text
    // keeps the button-text colour, or it would vanish on a light palette.
    const bool flatHover = (button.features & QStyleOptionButton::Flat) && !pushed;
    // Example: a flat button that is only hovered keeps ButtonText; a pressed flat button and a
    // hovered ordinary one take HighlightedText; any disabled button keeps ButtonText.
    const QPalette::ColorRole role = enabled && pushedOrHovered(button.state) && !flatHover
                                         ? QPalette::HighlightedText
                                         : QPalette::ButtonText;
    proxy->drawItemText(painter, textRect, flags, button.palette, enabled, button.text, role);
}

// ---- tabs -----------------------------------------------------------------

void drawTab(const ModernStyle& style, const QStyleOptionTab& tab, QPainter* painter, const QWidget* widget)
{
    // The selected tab shows its text bold, elided to its text rectangle.
    drawTabHalves(style, tab, painter, widget, TabShape::known(tab.shape) && (tab.state & QStyle::State_Selected));
}

// The colour of a selected tab: the widget's "ActiveTabColor" when it holds
// a value (converted, or invalid when it does not convert), else fallback.
QColor activeTabColour(const QWidget* widget, const QColor& fallback)
{
    // Without a widget the fallback is used.
    if (!widget)
        return fallback;
    const QVariant value = widget->property(FlatDraw::Tab_ActiveColorProperty);
    if (!value.isValid())
        return fallback;
    return value.canConvert<QColor>() ? value.value<QColor>() : QColor();
}

// The tab's box: a rounded rectangle whose two corners on the pane side are
// square, so that the tab stands on its pane.
QPainterPath tabPath(const QRect& t, QTabBar::Shape shape, double radius)
{
    // Winding fill makes the square patches and the rounded rect one filled area, which
    // simplified() below turns into a single outline.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(QRectF(t), radius, radius);
    if (TabShape::vertical(shape)) {
        // Vertical tabs get two squares half the tab's width on one side, a west tab's on its
        // right and an east tab's on its left: t (0,0)-(39,99) in the west gives half 20 and
        // squares at x 20, y 0 and y 80, covering both right corners.
        const int half = t.width() / 2;
        const int x = TabShape::west(shape) ? int(t.right() + 1 - half) : t.left();
        path.addRect(QRectF(x, t.top(), half, half));
        path.addRect(QRectF(x, int(t.bottom() + 1 - half), half, half));
    } else {
        // Horizontal tabs square their top corners when south and their bottom corners otherwise.
        const int half = t.height() / 2;
        const int y = TabShape::south(shape) ? t.top() : int(t.bottom() + 1 - half);
        path.addRect(QRectF(t.left(), y, half, half));
        path.addRect(QRectF(int(t.right() + 1 - half), y, half, half));
    }
    // simplified() merges the overlapping parts, so the stroke follows only the outer edge and no
    // inner square edges show.
    return path.simplified();
}

// Draws the box with its pane side squared, then a pane-side line: in the tab's own colour when
// selected, so the tab opens into its pane, in the highlight line colour when not.
void drawTabShape(const ModernStyle& style, const QStyleOptionTab& tab, QPainter* painter, const QWidget* widget)
{
    // A tab shape the code does not know draws nothing.
    if (!TabShape::known(tab.shape))
        return;
    const QPalette& palette = tab.palette;
    const ExtendedPalette* extended = style.extendedPalette();
    const QColor hiLine = extended->getColor(Skin::TabLineHighlight, palette.color(QPalette::Dark));
    const QColor shadowLine = extended->getColor(Skin::TabLineShadow, palette.color(QPalette::Light));
    const QColor tabFill = extended->getColor(Skin::TabShadow, palette.color(QPalette::Mid));
    const QColor active = extended->getColor(Skin::ActiveTabHeaderColor, palette.color(QPalette::Dark));
    // Only a selected tab's fill can come from the widget's property; every other colour comes
    // from the extended palette with a palette role as fallback.
    const QColor activeColour = activeTabColour(widget, active);
    const bool selected = tab.state & QStyle::State_Selected;

    const QRect& r = tab.rect;
    PainterIsolation isolation(painter, false);
    // The clip keeps the box, which reaches a row or column past the rect on some shapes, inside
    // the tab's own rect.
    painter->setClipRect(r, Qt::ReplaceClip);

    QRect t;
    // Each shape places the box against its rect; a north tab at (0,0)-(79,29) gets the box
    // (0,0)-(78,27).
    if (TabShape::south(tab.shape))
        t = corners(r.left(), r.top() - 1, r.right() - 1, r.bottom() - 1);
    else if (TabShape::west(tab.shape))
        t = corners(r.left(), r.top(), r.right(), r.bottom() - 1);
    else if (TabShape::east(tab.shape))
        t = corners(r.left() - 1, r.top(), r.right() - 1, r.bottom() - 1);
    else
        t = corners(r.left(), r.top(), r.right() - 1, r.bottom() - 2);

    painter->setPen(selected ? hiLine : shadowLine);
    painter->setBrush(selected ? activeColour : tabFill);
    // The radius is scaled for the screen, and antialiasing is on only while the path is drawn.
    const QPainterPath path = tabPath(t, tab.shape, style.dpiScaled(FlatDraw::TabShape_Radius));
    {
        AntialiasScope antialias(painter);
        painter->drawPath(path);
    }

    if (selected) {
        // Opens the tab towards its pane: the outline's pane-side row (or
        // column) in the tab's own colour.
        painter->setPen(QPen(QBrush(activeColour), 0));
        // The line sits on the bounding box's pane-side edge, one pixel short of each end: for the
        // north box above the bounds are (0,0,79,28), so the line runs from x 1 to 77 on row 27.
        const QRectF b = path.boundingRect();
        const int left = int(b.x() + 1), right = int(b.x() + b.width() - 2);
        const int top = int(b.y() + 1), bottom = int(b.y() + b.height() - 2);
        if (TabShape::south(tab.shape))
            painter->drawLine(left, int(b.y()), right, int(b.y()));
        else if (TabShape::west(tab.shape))
            painter->drawLine(int(b.x() + b.width() - 1), top, int(b.x() + b.width() - 1), bottom);
        else if (TabShape::east(tab.shape))
            painter->drawLine(int(b.x()), top, int(b.x()), bottom);
        else
            painter->drawLine(left, int(b.y() + b.height() - 1), right, int(b.y() + b.height() - 1));
        // A selected tab ends here and gets no line in the highlight colour.
        return;
    }
    // The pane-side line of an unselected tab. A south tab's box starts a
    // row above the clip, so its line goes on the first row the clip lets
    // through (as an east tab's does on the first column), not above it
    // where the clip would hide it.
    painter->setPen(QPen(QBrush(hiLine), 0));
    if (TabShape::south(tab.shape))
        painter->drawLine(r.left(), r.top(), r.right(), r.top());
    else if (TabShape::west(tab.shape))
        painter->drawLine(r.right(), r.top() - 1, r.right(), r.bottom() - 1);
    else if (TabShape::east(tab.shape))
        painter->drawLine(r.left(), r.top() - 1, r.left(), r.bottom() - 1);
    else
        painter->drawLine(r.left(), r.bottom() - 1, r.right(), r.bottom() - 1);
}

void drawTabLabel(const ModernStyle& style, const QStyleOptionTab& tab, QPainter* painter, const QWidget* widget)
{
    // tabLayout takes a writable option, hence the copy.
    QStyleOptionTab copy = tab;
    const QRect& r = tab.rect;
    const bool vertical = TabShape::vertical(tab.shape);
    // Only vertical tabs are rotated; the isolation lives until the function returns, so icon and
    // text are both drawn in the rotated system.
    std::unique_ptr<PainterIsolation> rotation;
    if (vertical) {
        rotation = std::make_unique<PainterIsolation>(painter, true);
        // An east tab turns 90 degrees clockwise about its top-right corner, so its text reads
        // downwards; a west tab turns the other way about its bottom-left corner and reads
        // upwards.
        if (TabShape::east(tab.shape)) {
            painter->translate(r.right() + 1, r.top());
            painter->rotate(90);
        } else {
            painter->translate(r.left(), r.bottom() + 1);
            painter->rotate(-90);
        }
    }
    QRect textRect;
    QRect iconRect;
    style.tabLayout(&copy, widget, &textRect, &iconRect);
    const bool enabled = tab.state & QStyle::State_Enabled;
    const bool selected = tab.state & QStyle::State_Selected;
    if (!copy.icon.isNull()) {
        // The icon shows its On state on the selected tab and its Disabled mode on a disabled one.
        const QPixmap pixmap = copy.icon.pixmap(copy.iconSize, enabled ? QIcon::Normal : QIcon::Disabled,
                                                selected ? QIcon::On : QIcon::Off);
        painter->drawPixmap(iconRect.topLeft(), pixmap);
    }
    const QStyle* proxy = style.proxy();
    // The text rect is raised by TabLabel_TextRaise; the selected tab takes the highlighted-text
    // colour, every other tab the window-text colour.
    proxy->drawItemText(painter, textRect.adjusted(0, -FlatDraw::TabLabel_TextRaise, 0, 0),
                        Qt::AlignCenter | Qt::TextShowMnemonic | mnemonicFlags(proxy, &tab, widget), copy.palette,
                        enabled, copy.text, selected ? QPalette::HighlightedText : QPalette::WindowText);
}

// ---- menus ----------------------------------------------------------------

void drawMenuSeparator(const ModernStyle& style, const QStyleOptionMenuItem& item, QPainter* painter)
{
    const QRect& rect = item.rect;
    const QColor fill = flatMenuItemFill(style, item.palette, false);
    // The separator stands on the menu's unlit colour, the same colour flatMenuItemFill gives an
    // unlit item.
    painter->fillRect(rect, fill);
    const int m = static_cast<int>(style.dpiScaled(FlatDraw::Menu_SeparatorMargin));
    int l = 0;
    if (!item.text.isEmpty()) {
        // The item's font is the painter's only while the title is drawn.
        PainterIsolation font(painter, true);
        painter->setFont(item.font);
        // A disabled title is dimmed on the menu, not lost in it.
        style.drawItemText(painter, corners(rect.left() + m, rect.top(), rect.right() - m, rect.bottom()),
                           Qt::AlignLeft | Qt::AlignVCenter, dimmedOnPalette(item.palette, fill, QPalette::Text),
                           item.state & QStyle::State_Enabled, item.text, QPalette::Text);
        // l is the title's width plus the margin, so the line starts past the title.
        l = m + item.fontMetrics.horizontalAdvance(item.text);
    }
    painter->setPen(style.extendedPalette()->getColor(Skin::MenuAndComboboxSplittersColor, opaqueBlack()));
    const int y = (rect.top() + rect.bottom()) / 2;
    const int reach = FlatDraw::Menu_SeparatorLineReach;
    // Example left to right: a rect from x 0 to 199, m 8 and a title 50 wide give l 58, so the
    // line runs from 66 to 191 plus Menu_SeparatorLineReach; right to left, the title is at the
    // right and the line ends before it.
    if (item.direction == Qt::RightToLeft)
        painter->drawLine(rect.left() + m, y, rect.right() - m - l + reach, y);
    else
        painter->drawLine(rect.left() + m + l, y, rect.right() - m + reach, y);
}

void drawMenuItem(const ModernStyle& style, const QStyleOptionMenuItem& item, QPainter* painter,
                  const QWidget* widget)
{
    // The isolation covers the whole item, so the pens, brushes and fonts set below do not outlast
    // it.
    PainterIsolation isolation(painter, false);
    if (item.menuItemType == QStyleOptionMenuItem::Separator) {
        drawMenuSeparator(style, item, painter);
        return;
    }
    const QPalette& palette = item.palette;
    const QRect& rect = item.rect;
    const ExtendedPalette* extended = style.extendedPalette();
    const bool enabled = item.state & QStyle::State_Enabled;
    // A selected but disabled item is not lit.
    const bool hl = (item.state & QStyle::State_Selected) && enabled;
    const bool iconMenu = isIconMenu(widget);
    // px scales a length and truncates it to whole pixels.
    const auto px = [&style](double x) { return static_cast<int>(style.dpiScaled(x)); };

    painter->fillRect(rect, flatMenuItemFill(style, palette, hl));

    const bool checkable = item.checkType != QStyleOptionMenuItem::NotCheckable;
    const int smallIcon = style.pixelMetric(QStyle::PM_SmallIconSize, &item, widget);
    // The tool column is the widest icon less Menu_ToolIconLess but never narrower than a small
    // icon: a widest icon of 30, with 6 taken off and small icons of 16, gives 24.
    const int toolColumn = std::max(item.maxIconWidth - px(FlatDraw::Menu_ToolIconLess), smallIcon);
    // A checkable item without an icon gets the check-mark indicator; a checked one with an icon
    // gets a tinted square behind the icon instead.
    if (checkable && item.icon.isNull()) {
        QStyleOptionMenuItem mark = item;
        const int side = static_cast<int>(style.dpiScaled(FlatDraw::Menu_CheckSide) + 1);
        // Integer division gives the centre: rows 0 to 23 give 11, so a scaled side of 12 puts the
        // mark's top at 5.
        const double top = (rect.top() + rect.bottom()) / 2 - style.dpiScaled(FlatDraw::Menu_CheckSide) / 2;
        mark.rect = QStyle::visualRect(
            item.direction, rect,
            QRect(static_cast<int>(rect.left() + style.dpiScaled(FlatDraw::Menu_CheckLeft)), static_cast<int>(top),
                  side, side));
        // A lit item's mark is drawn with MouseOver added to its state.
        if (hl)
            mark.state |= QStyle::State_MouseOver;
        style.drawPrimitive(QStyle::PE_IndicatorMenuCheckMark, &mark, painter, widget);
    } else if (checkable && item.checked) {
        PainterIsolation box(painter, false);
        // The square is as wide as the icon column and centred in the item's height; intersecting
        // with the rect cuts it to the item when it is taller.
        const int side = iconMenu ? toolColumn : item.maxIconWidth;
        const QRect square =
            QStyle::visualRect(item.direction, rect,
                               QRect(rect.left(), rect.top() + (rect.height() - side) / 2, side, side))
                .intersected(rect);
        const QColor window = palette.color(QPalette::Window);
        const QColor hc = extended->getColor(Skin::ToolButtonHighlight, palette.color(QPalette::Dark));
        QColor fill = mergedColors(window, hc, FlatDraw::Menu_CheckedIconFillPercent);
        // The tint mixes window and tool highlight, made translucent on a selected item so its
        // highlight shows through.
        fill.setAlphaF(item.state & QStyle::State_Selected ? FlatDraw::Menu_CheckedIconSelectedAlpha : 1.0);
        painter->setBrush(fill);
        painter->setPen(mergedColors(window, hc, FlatDraw::Menu_CheckedIconLinePercent));
        const int d = px(FlatDraw::Menu_CheckedIconInset);
        painter->drawRect(square.adjusted(d, d, -d, -d));
    }

    // iw is the column the icon is centred in and the text starts after: icon menus use the tool
    // column, others at least Menu_CheckColumn.
    const int iw = iconMenu ? toolColumn : std::max(item.maxIconWidth, px(FlatDraw::Menu_CheckColumn));
    const QRect vCheckRect =
        QStyle::visualRect(item.direction, rect, QRect(rect.left(), rect.top(), iw, rect.height()));
    if (!item.icon.isNull()) {
        QIcon::Mode mode = QIcon::Normal;
        if (!enabled)
            mode = QIcon::Disabled;
        else if (item.state & QStyle::State_Selected)
            mode = QIcon::Active;
        const QIcon::State state = checkable && item.checked ? QIcon::On : QIcon::Off;
        const QPixmap pixmap = item.icon.pixmap(QSize(smallIcon, smallIcon), mode, state);
        // The pixmap's logical size is centred on the column's centre, whatever that size is.
        QRect place(QPoint(0, 0), pixmap.size() / pixmap.devicePixelRatio());
        place.moveCenter(vCheckRect.center());
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPixmap(place.topLeft(), pixmap);
    }

    // This pen colours both the shortcut and the label below.
    painter->setPen(palette.color(hl ? QPalette::HighlightedText : QPalette::ButtonText));
    if (!item.text.isEmpty()) {
        // The isolation puts the painter's font back after the text.
        PainterIsolation text(painter, true);
        // The text rect starts past the icon column and stops short of the shortcut column,
        // tabWidth wide.
        const QRect textRect =
            corners(static_cast<int>(rect.left() + style.dpiScaled(FlatDraw::Menu_TextLeft) + iw),
                    rect.top() + px(FlatDraw::Menu_TextVertical),
                    rect.right() - item.tabWidth - px(FlatDraw::Menu_TextRight) + 1,
                    rect.bottom() - px(FlatDraw::Menu_TextVertical));
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip |
                          Qt::TextSingleLine | mnemonicFlags(&style, &item, widget);
        QString label = item.text;
        // A tab character splits the text: "Open\tCtrl+O" draws "Ctrl+O" from the text rect's
        // right edge to the item's right edge, mirrored right to left, and keeps "Open" as the
        // label.
        const int tab = label.indexOf(QLatin1Char('\t'));
        if (tab >= 0) {
            const QRect shortcut(textRect.topRight(), QPoint(rect.right(), textRect.bottom()));
            painter->drawText(QStyle::visualRect(item.direction, rect, shortcut), flags, label.mid(tab + 1));
            label = label.left(tab);
        }
        QFont font = item.font;
        // Only the default item's label is bold; the shortcut was drawn before this font was set.
        if (item.menuItemType == QStyleOptionMenuItem::DefaultItem)
            font.setWeight(QFont::Bold);
        painter->setFont(font);
        painter->drawText(QStyle::visualRect(item.direction, rect, textRect), flags, label);
    }

    // The arrow's size follows the item's height: with height 24 and a Menu_ArrowPad of 8, dim is
    // 16, and the arrow rect starts 12 - 4 = 8 rows down and is 8 rows tall.
    if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
        const int h = rect.height();
        const int dim = h - FlatDraw::Menu_ArrowPad;
        const int top = rect.top() + h / 2 - dim / 4;
        QStyleOptionMenuItem arrow = item;
        arrow.rect = QStyle::visualRect(item.direction, rect,
                                        corners(rect.right() - dim / 2 - FlatDraw::Menu_ArrowRight, top,
                                                rect.right() - FlatDraw::Menu_ArrowRightEnd, top + dim / 2 - 1));
        // Right-to-left items point the arrow left, in the mirrored rect.
        style.drawPrimitive(item.direction == Qt::RightToLeft ? QStyle::PE_IndicatorArrowLeft
                                                              : QStyle::PE_IndicatorArrowRight,
                            &arrow, painter, widget);
    }
}

// A lit item gets a rounded highlight, any other the window fill; text follows only when the
// option is a menu item.
void drawMenuBarItem(const ModernStyle& style, const QStyleOption& option, QPainter* painter)
{
    const QRect& r = option.rect;
    const QPalette& palette = option.palette;
    // Lit means selected and enabled.
    const bool hl = (option.state & QStyle::State_Selected) && (option.state & QStyle::State_Enabled);
    PainterIsolation isolation(painter, false);
    if (hl) {
        painter->setPen(palette.color(QPalette::Highlight));
        painter->setBrush(palette.brush(QPalette::Highlight));
        AntialiasScope antialias(painter);
        const double radius = style.dpiScaled(FlatDraw::MenuBar_Radius);
        // The rounded rect spans right() - left() and bottom() - top(), one less than the width
        // and height.
        painter->drawRoundedRect(QRectF(r.left(), r.top(), r.right() - r.left(), r.bottom() - r.top()), radius,
                                 radius);
    } else {
        painter->fillRect(r, palette.brush(QPalette::Window));
    }
    // An option of another class gets only the background.
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(&option);
    if (!item)
        return;
    const QStyleOptionMenuItem copy = *item;
    const int m = static_cast<int>(style.dpiScaled(FlatDraw::MenuBar_TextMargin));
    // Lit, hovered, checked and pressed items take the selected-tab text colour, others the
    // palette's text colour; with NoRole below, the text is drawn in this pen.
    painter->setPen(hl || pushedOrHovered(option.state)
                        ? style.extendedPalette()->getColor(Skin::TabSelectedTextColor, opaqueBlack())
                        : palette.color(QPalette::Text));
    style.proxy()->drawItemText(painter, corners(r.left() + m, r.top(), r.right() - m, r.bottom()),
                                Qt::AlignLeft | Qt::AlignVCenter, copy.palette,
                                copy.state & QStyle::State_Enabled, copy.text, QPalette::NoRole);
}

// ---- headers --------------------------------------------------------------

void drawHeaderSection(const ModernStyle& style, const QStyleOptionHeader& header, QPainter* painter,
                       const QWidget* widget)
{
    // Draws a section as a double frame, or, when the parent sets Header_NoDownBorderProperty, as
    // a filled body with only a bottom line and a right line.
    PainterIsolation isolation(painter, false);
    const ExtendedPalette* extended = style.extendedPalette();
    const QColor border = extended->getColor(Skin::WindowBorder, opaqueBlack());
    const QColor base = flatHeaderFill(style);
    const QRect& o = header.rect;
    // Horizontal sections, unless alone, start one column left, and vertical sections one row up,
    // so neighbours share a border: a middle section at (100,0)-(199,19) gives r (99,0)-(198,18).
    const int a = header.orientation == Qt::Horizontal && header.position != QStyleOptionHeader::OnlyOneSection;
    const int v = header.orientation == Qt::Vertical;
    const QRect r = corners(o.left() - a, o.top() - v, o.right() - 1, o.bottom() - 1);
    const bool ndb = parentFlag(widget, FlatDraw::Header_NoDownBorderProperty);
    painter->setBrush(base);
    // With the flag the body is outlined in its own fill colour, so only the line under it and the
    // line on the section's right edge show.
    if (ndb) {
        painter->setPen(base);
        painter->drawRect(r);
        painter->setPen(border);
        painter->drawLine(r.left(), r.bottom() + 1, r.right(), r.bottom() + 1);
        painter->drawLine(o.right(), o.top(), o.right(), o.bottom());
    } else {
        painter->setPen(border);
        painter->drawRect(r);
        // Without the flag a second, inner rect is drawn: the middle section above gets
        // (100,1)-(197,17).
        painter->drawRect(corners(o.left() + (1 - a), o.top() + (1 - v), o.right() - 2, o.bottom() - 2));
    }
}

void drawHeaderLabel(const QStyleOptionHeader& header, QPainter* painter, const QWidget* widget)
{
    PainterIsolation isolation(painter, false);
    // The same parent flag that drops the section's lower border left-aligns its text.
    const bool left = parentFlag(widget, FlatDraw::Header_NoDownBorderProperty);
    painter->drawText(QRectF(header.rect), header.text, QTextOption(left ? Qt::AlignLeft : Qt::AlignCenter));
}

// ---- scroll-bar slider ----------------------------------------------------

void drawScrollBarSlider(const ModernStyle& style, const QStyleOptionSlider& bar, QPainter* painter,
                         const QWidget* widget)
{
    PainterIsolation isolation(painter, false);
    const QPalette& palette = bar.palette;
    painter->setPen(style.extendedPalette()->getColor(Skin::SliderFrame, palette.color(QPalette::Active, QPalette::Mid)));
    // The slider is the palette's shadow colour, lightened only while hovered: by
    // Slider_PressLightFactor when also checked or pressed, by Slider_HoverLightFactor otherwise.
    QColor fill = palette.color(QPalette::Shadow);
    if (bar.state & QStyle::State_MouseOver)
        fill = fill.lighter(bar.state & (QStyle::State_On | QStyle::State_Sunken) ? FlatDraw::Slider_PressLightFactor
                                                                                   : FlatDraw::Slider_HoverLightFactor);
    painter->setBrush(fill);
    AntialiasScope antialias(painter);
    const QRect& r = bar.rect;
    const double along = style.dpiScaled(FlatDraw::Slider_EndRadius);
    const double across = style.dpiScaled(FlatDraw::Slider_SideRadius);
    // Radii are absolute, along the bar and across it; a horizontal slider is inset by
    // Slider_LengthInset at each end and Slider_ThicknessInset at top and bottom, and the widget's
    // Header_NoDownBorderProperty flag adds one row to its height.
    if (bar.orientation == Qt::Horizontal) {
        const int ndb = widgetFlag(widget, FlatDraw::Header_NoDownBorderProperty) ? 1 : 0;
        painter->drawRoundedRect(QRectF(r.left() + FlatDraw::Slider_LengthInset, r.top() + FlatDraw::Slider_ThicknessInset,
                                        r.width() - 2 * FlatDraw::Slider_LengthInset,
                                        r.height() - 2 * FlatDraw::Slider_ThicknessInset + ndb),
                                 along, across, Qt::AbsoluteSize);
        return;
    }
    // A vertical slider takes the thin inset on a side whose flag is set, and its width counts
    // both edge pixels: r from x 0 to 11 with both insets 2 gives left 2, right 9 and width 8.
    const int left = r.left() + (widgetFlag(widget, FlatDraw::Slider_NoLeftBorderProperty) ? FlatDraw::Slider_ThinInset
                                                                                           : FlatDraw::Slider_ThicknessInset);
    const int right = r.right() - (widgetFlag(widget, FlatDraw::Slider_NoRightBorderProperty)
                                       ? FlatDraw::Slider_ThinInset
                                       : FlatDraw::Slider_ThicknessInset);
    painter->drawRoundedRect(QRectF(left, r.top() + FlatDraw::Slider_LengthInset, right - left + 1,
                                    r.height() - 2 * FlatDraw::Slider_LengthInset),
                             across, along, Qt::AbsoluteSize);
}

// ---- combo-box label ------------------------------------------------------

void drawComboBoxLabel(const ModernStyle& style, const QStyleOptionComboBox& combo, QPainter* painter,
                       const QWidget* widget)
{
    // Draws the current icon and, for a non-editable combo, the elided current text, all clipped
    // to the edit field.
    const QStyle* proxy = style.proxy();
    PainterIsolation isolation(painter, false);
    QRect editRect = proxy->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxEditField, widget);
    painter->setClipRect(editRect, Qt::ReplaceClip);
    const bool enabled = combo.state & QStyle::State_Enabled;
    if (!combo.currentIcon.isNull()) {
        const QPixmap pixmap = combo.currentIcon.pixmap(combo.iconSize, enabled ? QIcon::Normal : QIcon::Disabled,
                                                        QIcon::Off);
        // The icon area is its width plus Combo_IconGap at the leading edge; an editable combo
        // fills that area with the window brush first.
        const int iconWidth = combo.iconSize.width() + FlatDraw::Combo_IconGap;
        const QRect iconRect = QStyle::alignedRect(combo.direction, Qt::AlignLeft | Qt::AlignVCenter,
                                                   QSize(iconWidth, editRect.height()), editRect);
        if (combo.editable)
            painter->fillRect(iconRect, combo.palette.brush(QPalette::Window));
        proxy->drawItemPixmap(painter, iconRect, Qt::AlignCenter, pixmap);
        const QRect before = editRect;
        // The edit rect moves past the icon and is cut back to its old extent: x 0 to 99 with an
        // icon width of 20 becomes 20 to 99, and right to left 0 to 79.
        editRect.translate(combo.direction == Qt::RightToLeft ? -iconWidth : iconWidth, 0);
        editRect &= before;
    }
    // Nothing more for an empty text, an editable combo, or an edit field narrower than
    // Combo_MinTextWidth.
    if (combo.currentText.isEmpty() || combo.editable || editRect.width() < FlatDraw::Combo_MinTextWidth)
        return;
    // Only an enabled combo that is hovered, checked or pressed changes the pen; any other keeps
    // the painter's pen, which the NoRole text below uses.
    if (enabled && pushedOrHovered(combo.state))
        painter->setPen(style.extendedPalette()->getColor(Skin::TabSelectedTextColor, opaqueBlack()));
    const bool leftAligned = widgetFlag(widget, FlatDraw::Combo_LeftTextProperty);
    const QRect textRect =
        editRect.translated(leftAligned ? FlatDraw::Combo_LeftTextShift : FlatDraw::Combo_TextShift, 0);
    // The widget's font measures the text; a combo box drawn without one
    // is measured with the option's font.
    const QFontMetrics metrics = widget ? QFontMetrics(widget->font()) : combo.fontMetrics;
    // The text is elided to the edit field's width, then drawn in the rect shifted by
    // Combo_LeftTextShift or Combo_TextShift, its alignment mirrored right to left.
    const QString elided = metrics.elidedText(combo.currentText, Qt::ElideRight, editRect.width());
    const Qt::Alignment alignment = leftAligned ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
    proxy->drawItemText(painter, textRect, QStyle::visualAlignment(combo.direction, alignment), combo.palette,
                        enabled, elided, QPalette::NoRole);
}

// ---- shaped frames --------------------------------------------------------

void drawShapedFrame(const ModernStyle& style, const QStyleOptionFrame& frame, QPainter* painter,
                     const QWidget* widget)
{
    // Sunken wins over raised; with neither, the frame is plain.
    QFrame::Shadow shadow = QFrame::Plain;
    if (frame.state & QStyle::State_Sunken)
        shadow = QFrame::Sunken;
    else if (frame.state & QStyle::State_Raised)
        shadow = QFrame::Raised;
    const bool shaded = shadow != QFrame::Plain;
    const bool sunken = frame.state & QStyle::State_Sunken;
    const QPalette& palette = frame.palette;
    const QColor plainColour = palette.color(QPalette::Active, QPalette::Midlight);
    const bool ignoreScale = widgetFlag(widget, FlatDraw::Frame_IgnoreScaleProperty);
    // Widths are scaled and rounded unless the widget sets Frame_IgnoreScaleProperty: a line width
    // of 1 at a scale of 1.5 becomes 2.
    const int lw = ignoreScale ? frame.lineWidth : qRound(style.dpiScaled(frame.lineWidth));
    const int mlw = ignoreScale ? frame.midLineWidth : qRound(style.dpiScaled(frame.midLineWidth));
    const QRect& r = frame.rect;

    switch (frame.frameShape) {
    case QFrame::Box:
        // A shaded box uses the sunken or raised shade rect, a plain one a rect in Midlight.
        if (shaded)
            qDrawShadeRect(painter, r, palette, sunken, lw, mlw);
        else
            qDrawPlainRect(painter, r, plainColour, lw);
        return;
    case QFrame::Panel: {
        const QString shape = widgetShape(widget);
        // Panels with one of the three rounded shapes get qDrawStylePanel with the scaled
        // Frame_Radius; the two filled shapes pass Midlight or Window, the rounded box no fill.
        if (shape == QLatin1String(selvoShapeRoundBox) || shape == QLatin1String(selvoShapeRoundFill) ||
            shape == QLatin1String(selvoShapeRoundFillBox)) {
            // The fills of the rounded panel shapes, as framed panels have them.
            QBrush fill;
            if (shape == QLatin1String(selvoShapeRoundFill))
                fill = palette.brush(QPalette::Midlight);
            else if (shape == QLatin1String(selvoShapeRoundFillBox))
                fill = palette.brush(QPalette::Window);
            qDrawStylePanel(painter, r, palette, shadow, lw, qRound(style.dpiScaled(FlatDraw::Frame_Radius)),
                            fill.style() == Qt::NoBrush ? nullptr : &fill);
        } else if (shaded) {
            qDrawShadePanel(painter, r, palette, sunken, lw);
        } else {
            qDrawPlainRect(painter, r, plainColour, lw);
        }
        return;
    }
    case QFrame::WinPanel:
        // A shaded WinPanel ignores the line widths; a plain one uses lw.
        if (shaded)
            qDrawWinPanel(painter, r, palette, sunken);
        else
            qDrawPlainRect(painter, r, plainColour, lw);
        return;
    case QFrame::StyledPanel:
        // A widget's own style draws its styled panel, so a widget with another style gets that
        // style's frame; without a widget this style's proxy draws it.
        if (widget)
            widget->style()->drawPrimitive(QStyle::PE_Frame, &frame, painter, widget);
        else
            style.proxy()->drawPrimitive(QStyle::PE_Frame, &frame, painter, nullptr);
        return;
    case QFrame::HLine:
    case QFrame::VLine: {
        const bool horizontal = frame.frameShape == QFrame::HLine;
        PainterIsolation isolation(painter, false);
        // With Frame_CrutchProperty the line sits one pixel in from the top or left, at the
        // unscaled width and one pixel past the far end, whatever the shadow.
        if (widgetFlag(widget, FlatDraw::Frame_CrutchProperty)) {
            painter->setPen(QPen(QBrush(plainColour), frame.lineWidth));
            if (horizontal)
                painter->drawLine(r.left(), r.top() + 1, r.right() + 1, r.top() + 1);
            else
                painter->drawLine(r.left() + 1, r.top(), r.left() + 1, r.bottom() + 1);
            return;
        }
        // Otherwise the line runs through the middle: an HLine at (0,0)-(99,9) goes from (0,5) to
        // (100,5).
        const QPoint p1 = horizontal ? QPoint(r.left(), r.top() + r.height() / 2)
                                     : QPoint(r.left() + r.width() / 2, r.top());
        const QPoint p2 = horizontal ? QPoint(r.right() + 1, p1.y()) : QPoint(p1.x(), r.bottom() + 1);
        if (shaded) {
            qDrawShadeLine(painter, p1, p2, palette, sunken, lw, mlw);
        } else if (!widgetFlag(widget, FlatDraw::Frame_NeedToHideProperty)) {
            painter->setPen(QPen(QBrush(plainColour), lw));
            painter->drawLine(p1, p2);
        }
        return;
    }
    // NoFrame and any other shape draw nothing.
    default:
        return;
    }
}

} // namespace

// The kit's elements are offered first, before the null checks; of the rest, only the listed
// elements are drawn here, from the option DrawingOption gives, and every other goes to the
// skinned style with the caller's own option.
void ModernStyle::drawControl(ControlElement element, const QStyleOption* callerOption, QPainter* painter,
                              const QWidget* widget) const
{
    // The kit's own elements in the flat look.
    if (drawFlatExtendedControl(*this, element, callerOption, painter, widget))
        return;
    // Without an option or a painter nothing more is drawn.
    if (!callerOption || !painter)
        return;
    // Elements the flat style leaves to the skinned style make their own
    // substitution.
    switch (element) {
    case CE_PushButtonLabel:
    case CE_TabBarTab:
    case CE_TabBarTabShape:
    case CE_TabBarTabLabel:
    case CE_MenuItem:
    case CE_MenuBarItem:
    case CE_HeaderSection:
    case CE_HeaderLabel:
    // The arrow-button elements are listed so they skip the skinned style and reach the empty
    // default below.
    case CE_ScrollBarAddLine:
    case CE_ScrollBarSubLine:
    case CE_ScrollBarSlider:
    case CE_ComboBoxLabel:
    case CE_ItemViewItem:
    case CE_ShapedFrame:
        break;
    default:
        SelvoStyle::drawControl(element, callerOption, painter, widget);
        return;
    }

    const DrawingOption drawing(callerOption, widget);
    const QStyleOption* option = drawing.get();
    // Each case casts the option and draws nothing when the cast fails.
    switch (element) {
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
        // The menu bar item takes any option class; drawMenuBarItem checks for a menu item itself.
        drawMenuBarItem(*this, *option, painter);
        return;
    case CE_HeaderSection:
        if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option))
            drawHeaderSection(*this, *header, painter, widget);
        return;
    case CE_HeaderLabel:
        if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option))
            drawHeaderLabel(*header, painter, widget);
        return;
    case CE_ScrollBarSlider:
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option))
            drawScrollBarSlider(*this, *bar, painter, widget);
        return;
    case CE_ComboBoxLabel:
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option))
            drawComboBoxLabel(*this, *combo, painter, widget);
        return;
    case CE_ItemViewItem:
        // When DrawingOption has substituted the option, the item is drawn without the widget.
        drawViewItemUntinted(*this, option, painter, drawing.substituted() ? nullptr : widget);
        return;
    case CE_ShapedFrame:
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option))
            drawShapedFrame(*this, *frame, painter, widget);
        return;
    default:
        // The flat scroll bar has no arrow buttons: nothing to draw.
        return;
    }
}

// One fill for every state; no option is consulted.
QColor flatHeaderFill(const ModernStyle& style)
{
    return style.extendedPalette()->getColor(Skin::WindowBase, opaqueBlack());
}

// A lit item takes the menu highlight, with the palette's dark colour as fallback; an unlit one
// the window colour lightened by Menu_BackgroundLightFactor.
QColor flatMenuItemFill(const ModernStyle& style, const QPalette& palette, bool lit)
{
    if (lit)
        return style.extendedPalette()->getColor(Skin::MenuItemHighlight, palette.color(QPalette::Dark));
    return palette.color(QPalette::Window).lighter(FlatDraw::Menu_BackgroundLightFactor);
}

} // namespace Style
} // namespace Selvo

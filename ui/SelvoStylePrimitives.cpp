// Primitive elements of the skinned style: frames, panels, indicators,
// arrows, handles, separators and tree branches. Nothing here keeps state
// between calls, and every routine leaves the painter as it found it.

#include "BaseStyle.h"
#include "ExtendedElements.h"
#include "FlatStyleComplex.h"
#include "ModernStyle.h"
#include "Palette.h"
#include "SelvoDrawingConstants.h"
#include "SelvoStyleDrawing.h"
#include "StyleConstants.h"
#include "StyleIcons.h"
#include "StyleManager.h"
#include "StylePainting.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmapCache>
#include <QPolygon>
#include <QPushButton>
#include <QStyleOption>
#include <QToolButton>
#include <QWidget>
#include <qdrawutil.h>

#include <algorithm>

namespace Selvo {
namespace Style {

namespace {

// The colours of the control elements, and the alpha text of tree
// branches: Window and Text half and half.
struct Derived : WorkingColours {
    // Set once in the constructor and read only by the tree-branch and handle code; it is the
    // colour of the dotted branch lines and of the outline of the expand box.
    QColor alphaText;

    // The base colours come from WorkingColours; alphaText is then merged from the option's Window
    // and Text at Draw::AlphaText_MergePercent, so it follows the palette the caller passed rather
    // than the application's.
    Derived(const QStyleOption& option, const QWidget* widget) : WorkingColours(option, widget)
    {
        alphaText = mergedColors(option.palette.color(QPalette::Window), option.palette.color(QPalette::Text),
                                 Draw::AlphaText_MergePercent);
    }
};

bool enabled(const QStyleOption& option)
{
    // True only while the State_Enabled bit is set; every enabled or disabled choice in this file
    // goes through this test.
    return option.state & QStyle::State_Enabled;
}

// rect less one: right and bottom edges in by one.
QRect lessOne(const QRect& r)
{
    // A stroked QRect covers one pixel more than its size, so a one-pixel outline of the trimmed
    // rect stays inside the original: QRect(0,0,10,10) becomes 9 by 9 and its outline covers
    // columns and rows 0 to 9.
    return r.adjusted(0, 0, -1, -1);
}

// rect inset one: in by one on the left and top, by two on the right and
// bottom.
QRect insetOne(const QRect& r)
{
    // QRect(0,0,10,10) becomes (1,1) at 7 by 7, so its one-pixel outline covers pixels 1 to 8, a
    // ring just inside the one lessOne gives.
    return r.adjusted(1, 1, -2, -2);
}

// Pen and brush stay set after the call; each caller here runs it inside a PainterIsolation. With
// the default NoBrush only the border is drawn.
void outline(QPainter* painter, const QRect& r, const QColor& pen, const QBrush& brush = Qt::NoBrush)
{
    painter->setPen(pen);
    painter->setBrush(brush);
    painter->drawRect(r);
}

QColor extended(const SelvoStyle& style, Skin::ColorId id, const QColor& fallback)
{
    // The fallback goes with the id to the extended palette, so each call site picks the plain
    // palette role that stands in for a skin colour it lacks.
    return style.extendedPalette()->getColor(id, fallback);
}

// The body of a push button: the button colour, lighter when hovered.
QColor commandButtonFill(const QStyleOption& option)
{
    QColor fill = option.palette.color(QPalette::Button);
    // Only an enabled, hovered button is lightened. A pressed or checked one takes the press
    // factor and otherwise the hover factor; a disabled or unhovered button keeps the plain Button
    // colour.
    if (enabled(option) && (option.state & QStyle::State_MouseOver))
        fill = fill.lighter((option.state & (QStyle::State_Sunken | QStyle::State_On)) ? Draw::Press_LightFactor
                                                                                       : Draw::Hover_LightFactor);
    return fill;
}

// A tool button's shape: its own, else its parent's.
QString toolShape(const QWidget* widget)
{
    QString shape = widgetShape(widget);
    // A tool button with no shape of its own takes its parent's, so buttons inside a shaped tool
    // bar are drawn the way that bar's shape asks.
    if (shape.isEmpty() && widget)
        shape = widgetShape(widget->parentWidget());
    return shape;
}

// The flat face of a "ToolButton" or "None" tool button: the window with a
// share of the tool highlight that grows when on, pressed or hovered.
QColor toolFace(const QStyleOption& option, const QColor& highlight)
{
    const bool on = option.state & QStyle::State_On;
    const bool sunken = option.state & QStyle::State_Sunken;
    // The share starts at ToolPanel_Percent. On and pressed together, on alone and pressed alone
    // each replace it, in that order of precedence, and hovering then subtracts
    // ToolPanel_HoverLess from whichever was chosen.
    int percent = Draw::ToolPanel_Percent;
    if (on && sunken)
        percent = Draw::ToolPanel_OnSunkenPercent;
    else if (on)
        percent = Draw::ToolPanel_OnPercent;
    else if (sunken)
        percent = Draw::ToolPanel_SunkenPercent;
    if (option.state & QStyle::State_MouseOver)
        percent -= Draw::ToolPanel_HoverLess;
    // Window and the tool highlight are merged at the chosen percent, so the face always lies
    // between the two.
    return mergedColors(option.palette.color(QPalette::Window), highlight, percent);
}

// The face laid over the tool highlight of any other tool button that is
// on: half transparent while enabled.
QColor toolOnFill(const QStyleOption& option, const QColor& highlight)
{
    QColor fill = mergedColors(option.palette.color(QPalette::Window), highlight, Draw::ToolPanel_OnFillPercent);
    // Partly transparent only while enabled, so the highlight fill beneath shows through. A
    // disabled face is opaque and hides it.
    fill.setAlphaF(enabled(option) ? Draw::ToolPanel_OnFillAlpha : 1.0);
    return fill;
}

} // namespace

// Gives the colour a tool button's body shows on screen, branch for branch the same as what
// drawToolPanel paints. glyphGround uses it to choose an arrow colour that stays visible on that
// body.
QColor toolBody(const SelvoStyle& style, const QStyleOption& option, const QWidget* widget)
{
    const QString shape = toolShape(widget);
    const QColor highlight = extended(style, Skin::ToolButtonHighlight, option.palette.color(QPalette::Dark));
    // Shapes "ToolButton" and "None" get only the face drawToolPanel paints for them, with no
    // highlight fill under it.
    if (isShape(shape, selvoShapeToolBtn) || isShape(shape, selvoShapeNone))
        return toolFace(option, highlight);
    // A button that is on shows toolOnFill laid over the highlight, so the result is the blend of
    // the two by the face's alpha. With alpha 0.5, a face red of 1.0 and a highlight red of 0.2,
    // the red comes out at 0.6.
    if (option.state & QStyle::State_On) {
        const QColor face = toolOnFill(option, highlight);
        const double a = face.alphaF();
        return QColor::fromRgbF(a * face.redF() + (1 - a) * highlight.redF(),
                                a * face.greenF() + (1 - a) * highlight.greenF(),
                                a * face.blueF() + (1 - a) * highlight.blueF());
    }
    // Same test as drawToolPanel's highlight fill: enabled and hovered.
    if (enabled(option) && (option.state & QStyle::State_MouseOver))
        return highlight;
    // Otherwise drawToolPanel fills with the Window brush, so that colour is the ground.
    return option.palette.color(QPalette::Window);
}

namespace {

// Whether the widget carries a tool button's shape: its body is a tool
// button's face whatever its class (an arrow drawn for it takes the tool
// button's corner shape too).
bool toolShaped(const QWidget* widget)
{
    // Only the widget's own shape counts here, unlike toolShape, which falls back to the parent.
    // Both "ToolButton" and "Tool" qualify.
    const QString shape = widgetShape(widget);
    return isShape(shape, selvoShapeToolBtn) || isShape(shape, selvoShapeTool);
}

// The colour under an arrow or mark in this state, where the element or the
// widget tells it; invalid otherwise (a widget whose body this style does
// not paint through here: its glyph keeps the colour its state asks for).
// Menus (and menu items drawn for any widget) show their highlight under a
// selected item; push buttons (a push button's element drawn for any
// widget: a view's delegate or none) and tool buttons (or widgets of a tool
// button's shape) their own body (the flat family's bodies come from its
// extended colours); header sections their fill. A bare glyph, drawn for
// no widget with an element that names no body, lies on whatever its
// caller painted, most plausibly the window: a preview or a picture drawn
// outside any widget, as the window shows it. (The button colour would
// guess at a body that nothing says is there, and the base colour belongs
// to views, which pass themselves.)
QColor glyphGround(const SelvoStyle& style, const QStyleOption& option, const QWidget* widget)
{
    // In the Flat family the style is cast to ModernStyle, so the flat helpers can read that
    // family's colours; the cast relies on a Flat-family style being one.
    const bool flat = style.GetStyleFamily() == Family::Flat;
    const QPalette& palette = option.palette;
    // A header option is tested first, so a header's ground comes from its section fill even when
    // the widget is also a button or a menu.
    if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(&option))
        return flat ? flatHeaderFill(static_cast<const ModernStyle&>(style))
                    : headerSectionFill(*header, WorkingColours(option, widget));
    // Hovered or selected counts as hot, but only while enabled, matching how the menu fill
    // helpers are asked for the highlight.
    const bool hot = enabled(option) && (option.state & (QStyle::State_MouseOver | QStyle::State_Selected));
    if (qobject_cast<const QMenu*>(widget) || qstyleoption_cast<const QStyleOptionMenuItem*>(&option))
        return flat ? flatMenuItemFill(static_cast<const ModernStyle&>(style), palette, hot)
                    : menuItemFill(style, palette, hot);
    // A button option is enough without a widget, so a delegate drawing a push-button element
    // still gets the button body as ground.
    if (qobject_cast<const QPushButton*>(widget) || qstyleoption_cast<const QStyleOptionButton*>(&option))
        return flat ? extended(style, flatButtonBody(option.state), QColor(Qt::black)) : commandButtonFill(option);
    // Tested after the push-button case, so a push button that also carries a tool shape is judged
    // as a push button.
    if (qobject_cast<const QToolButton*>(widget) || toolShaped(widget))
        return flat ? flatToolBody(static_cast<const ModernStyle&>(style), option, widget)
                    : toolBody(style, option, widget);
    // Only a plain SO_Default option with no widget is taken to lie on the window; any other
    // option type falls to the invalid colour below.
    if (!widget && option.type == QStyleOption::SO_Default)
        return palette.color(QPalette::Window);
    // An invalid colour tells callers there is no known ground, and the glyph keeps the colour its
    // state asks for.
    return QColor();
}

// Check-box picture for the option's state; radio buttons skip the partial
// rows.
const char* checkBoxPicture(QStyle::State state)
{
    // The checks run in this order: disabled first, then partial over on, then pressed over
    // hovered. An enabled, partial, hovered box gets "checkbox-partial-hovered".
    const bool on = state & QStyle::State_On;
    const bool partial = state & QStyle::State_NoChange;
    if (!(state & QStyle::State_Enabled)) {
        if (partial)
            return "skin/checkbox-partial-disabled.svg";
        return on ? "skin/checkbox-checked-disabled.svg" : "skin/checkbox-normal-disabled.svg";
    }
    if (partial) {
        if (state & QStyle::State_Sunken)
            return "skin/checkbox-partial-clicked.svg";
        if (state & QStyle::State_MouseOver)
            return "skin/checkbox-partial-hovered.svg";
        return "skin/checkbox-partial.svg";
    }
    if (state & QStyle::State_Sunken)
        return on ? "skin/checkbox-checked-clicked.svg" : "skin/checkbox-normal-clicked.svg";
    if (state & QStyle::State_MouseOver)
        return on ? "skin/checkbox-checked-hovered.svg" : "skin/checkbox-normal-hovered.svg";
    return on ? "skin/checkbox-checked.svg" : "skin/checkbox-normal.svg";
}

const char* radioButtonPicture(QStyle::State state)
{
    // Same order as checkBoxPicture, without any partial state: disabled, then pressed, then
    // hovered, then plain.
    const bool on = state & QStyle::State_On;
    if (!(state & QStyle::State_Enabled))
        return on ? "skin/radiobutton-checked-disabled.svg" : "skin/radiobutton-normal-disabled.svg";
    if (state & QStyle::State_Sunken)
        return on ? "skin/radiobutton-checked-clicked.svg" : "skin/radiobutton-normal-clicked.svg";
    if (state & QStyle::State_MouseOver)
        return on ? "skin/radiobutton-checked-hovered.svg" : "skin/radiobutton-normal-hovered.svg";
    return on ? "skin/radiobutton-checked.svg" : "skin/radiobutton-normal.svg";
}

void drawPicture(const SelvoStyle& style, const char* name, const QRect& rect, QPainter* painter)
{
    // The pixmap is drawn at its own size from the rect's top-left corner; the rect's size neither
    // scales nor clips it.
    QPixmap pixmap;
    // A missing picture draws nothing.
    if (style.getPixmap(name, pixmap))
        painter->drawPixmap(rect.topLeft(), pixmap);
}

void drawArrow(const SelvoStyle& style, QStyle::PrimitiveElement element, const QStyleOption& option,
               QPainter* painter, const QWidget* widget)
{
    const QRect& r = option.rect;
    // A rect thinner than Draw::Arrow_MinSide on either side gets no arrow.
    if (r.width() < Draw::Arrow_MinSide || r.height() < Draw::Arrow_MinSide)
        return;
    // The arrow is square, sized by the shorter side and later centred in the longer one.
    const int size = std::min(r.width(), r.height());
    const bool tool = toolShaped(widget);
    // The ground under the arrow depends on the widget, not on the option
    // alone, so it is part of the key.
    const QColor ground = glyphGround(style, option, widget);
    // Every input that changes the picture goes into the key: style class, state, element, size,
    // palette, tool corner shape and ground. An invalid ground counts as 0.
    const QString key = QString::asprintf("%s-%s-%d-%d-%d-%lld%d-%08x", Draw::Arrow_CacheTag,
                                          style.metaObject()->className(), static_cast<int>(option.state),
                                          static_cast<int>(element), size,
                                          static_cast<long long>(option.palette.cacheKey()), tool ? 1 : 0,
                                          ground.isValid() ? ground.rgba() : 0u);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        // h is half the size, f the inset of the tip and base from the box edge, and e the
        // opposite inset. With size 12 and a foot divisor of 4, h=6, f=3 and e=9, and the left
        // arrow is (3,6),(6,3),(6,9).
        const int h = size / 2;
        const int f = size / Draw::Arrow_FootDivisor;
        const int e = 2 * h - f;
        QPolygon triangle;
        switch (element) {
        case QStyle::PE_IndicatorArrowLeft: triangle << QPoint(f, h) << QPoint(h, f) << QPoint(h, e); break;
        case QStyle::PE_IndicatorArrowRight: triangle << QPoint(e, h) << QPoint(h, f) << QPoint(h, e); break;
        case QStyle::PE_IndicatorArrowUp: triangle << QPoint(f, h) << QPoint(h, f) << QPoint(e, h); break;
        // This branch covers the down arrow. A tool-shaped widget gets a right-angled corner
        // triangle (f,e),(e,f),(e,e); anything else gets a triangle pointing down,
        // (f,h),(h,e),(e,h).
        default:
            if (tool)
                triangle << QPoint(f, e) << QPoint(e, f) << QPoint(e, e);
            else
                triangle << QPoint(f, h) << QPoint(h, e) << QPoint(e, h);
            break;
        }
        // Hot here ignores enabled; the colour choice below tests disabled first, so a disabled
        // arrow never takes the hot colour.
        const bool hot = option.state & (QStyle::State_MouseOver | QStyle::State_Selected);
        const QPalette& palette = option.palette;
        const QColor base = extended(style, Skin::IndicatorArrowBase, palette.color(QPalette::Dark));
        const QColor hotColour =
            extended(style, Skin::IndicatorArrowHidhlight, palette.color(QPalette::HighlightedText));
        QColor color;
        if (!enabled(option))
            color = extended(style, Skin::IndicatorArrowDisabled, palette.color(QPalette::HighlightedText));
        else
            color = hot ? hotColour : base;
        // A body the widget paints under the arrow may swallow the colour
        // the state asks for; the arrow then takes the other of the base
        // and the hot colour, or, disabled, the base colour dimmed.
        if (ground.isValid()) {
            // Only when the ground is known. A disabled arrow is dimmed against the base colour;
            // an enabled one swaps to the other of base and hot when that shows better on the
            // ground.
            if (!enabled(option))
                color = dimmedOn(ground, base, color);
            else
                color = clearerOn(ground, color, hot ? base : hotColour);
        }

        // The image is 2h square, one pixel less than size when size is odd: size 13 gives h=6 and
        // a 12-pixel image. It is filled transparent so only the triangle shows.
        QImage image(h * 2, h * 2, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter arrow(&image);
        const QRect box = triangle.boundingRect();
        // The triangle's bounding box is moved so its centre lands on (h,h), then one more pixel
        // up and left. For the left arrow above the box spans x 3 to 6, centre 4, so x moves by
        // 6-4-1=1.
        arrow.translate(h - (box.left() + box.right()) / 2 - 1, h - (box.top() + box.bottom()) / 2 - 1);
        arrow.setPen(color);
        arrow.setBrush(color);
        arrow.drawPolygon(triangle);
        // Only an enabled, unhot arrow of tool shape gets the shadow stroke, along its first edge:
        // the diagonal (f,e) to (e,f) for the corner triangle.
        if (tool && enabled(option) && !hot) {
            arrow.setPen(extended(style, Skin::IndicatorArrowShadow, palette.color(QPalette::Dark)));
            arrow.drawLine(triangle.point(0), triangle.point(1));
        }
        // The image painter must be ended before the image becomes a pixmap, or the conversion
        // could see unfinished drawing.
        arrow.end();
        pixmap = QPixmap::fromImage(image);
        QPixmapCache::insert(key, pixmap);
    }
    // Centred using size, not the pixmap's width, so an odd size leaves the picture one pixel
    // short on the right and bottom.
    painter->drawPixmap(r.left() + (r.width() - size) / 2, r.top() + (r.height() - size) / 2, pixmap);
}

void drawBranch(const QStyleOption& option, QPainter* painter, const Derived& colors, double scale)
{
    const QRect& r = option.rect;
    // The Dense4 pattern makes the branch lines dotted, in the alphaText colour.
    const QBrush brush(colors.alphaText, Qt::Dense4Pattern);
    const QPoint mid(r.left() + r.width() / 2, r.top() + r.height() / 2);
    const QStyle::State state = option.state;
    // The horizontal stub runs from the centre to the right edge, or from the left edge to the
    // centre in right-to-left layouts.
    if (state & QStyle::State_Item) {
        if (option.direction == Qt::RightToLeft)
            painter->fillRect(QRect(r.left(), mid.y(), mid.x() - r.left(), 1), brush);
        else
            painter->fillRect(QRect(mid.x(), mid.y(), r.right() - mid.x() + 1, 1), brush);
    }
    // A following sibling continues the vertical line from the centre down to the bottom edge.
    if (state & QStyle::State_Sibling)
        painter->fillRect(QRect(mid.x(), mid.y(), 1, r.bottom() - mid.y() + 1), brush);
    // Any of these states joins the item to the line above, so the upper half of the vertical line
    // is drawn for each of them.
    if (state & (QStyle::State_Open | QStyle::State_Children | QStyle::State_Item | QStyle::State_Sibling))
        painter->fillRect(QRect(mid.x(), r.top(), 1, mid.y() - r.top()), brush);
    if (state & QStyle::State_Children) {
        PainterIsolation isolation(painter, false);
        // This centre uses right() and so can sit one pixel left of or above mid for even sizes:
        // left 0 and width 10 give mid.x 5 but c.x 4.
        const QPoint c((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
        // The box half-side follows the style scale, truncated to whole pixels.
        const int d = static_cast<int>(Draw::Branch_BoxHalf * scale);
        outline(painter, QRect(QPoint(c.x() - d, c.y() - d), QPoint(c.x() + d + 1, c.y() + d + 1)), colors.alphaText,
                option.palette.brush(QPalette::Base));
        // k is the half-length of the minus bar. With d=4, k=2 and the bar runs from c.x-1 to
        // c.x+3 on row c.y+1; a closed item adds the vertical bar, turning the minus into a plus.
        const int k = (d + 1) / 2;
        painter->drawLine(c.x() - k + 1, c.y() + 1, c.x() + k + 1, c.y() + 1);
        if (!(state & QStyle::State_Open))
            painter->drawLine(c.x() + 1, c.y() + 1 - k, c.x() + 1, c.y() + 1 + k);
    }
}

// The common style's sort arrow, its light and dark edges each kept where it
// stands out from the section under it and otherwise in the header's text
// colour (dimmed, not lost, on a disabled header).
void drawHeaderArrow(const SelvoStyle& style, const QStyleOption& option, QPainter* painter, const QWidget* widget)
{
    // The common style draws the arrow for a header's option only.
    const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(&option);
    if (!header)
        return;
    // The ground is the section's fill, because glyphGround tests the header option first.
    const QColor ground = glyphGround(style, option, widget);
    // A copy, so the recoloured edges never reach the caller's option.
    QStyleOptionHeader arrow = *header;
    QPalette& palette = arrow.palette;
    const QColor text = palette.color(QPalette::Active, QPalette::ButtonText);
    // Enabled, each edge keeps its colour unless it is lost on the ground, in which case
    // ButtonText shows instead. Disabled, the edge is dimmed against the active ButtonText so it
    // stays faintly visible.
    for (const QPalette::ColorRole edge : {QPalette::Light, QPalette::Dark}) {
        const QColor colour = palette.color(edge);
        palette.setColor(palette.currentColorGroup(), edge,
                         enabled(option) ? clearerOn(ground, colour, palette.color(QPalette::ButtonText))
                                         : dimmedOn(ground, text, colour));
    }
    PainterIsolation isolation(painter, true);
    painter->setRenderHint(QPainter::Antialiasing, true);
    // QCommonStyle is called by name, so the overrides of this style and of BaseStyle are skipped
    // and the recursion through drawPrimitive is avoided.
    style.QCommonStyle::drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, widget);
}

// A tab's close button (Qt's tab bar draws it on the tab, with no panel of
// its own): the style's cross, in the ink of the current tab (whose button
// is selected) or of the others, ringed while hovered or pressed, faded on
// a disabled bar; centred, and fitted into a button smaller than it.
void drawTabClose(const QStyleOption& option, QPainter* painter)
{
    // Disabled wins; otherwise raised or sunken (hovered or pressed) selects the Active picture,
    // which carries the ring.
    QIcon::Mode mode = QIcon::Normal;
    if (!enabled(option))
        mode = QIcon::Disabled;
    else if (option.state & (QStyle::State_Raised | QStyle::State_Sunken))
        mode = QIcon::Active;
    // A selected button belongs to the current tab, so it takes the On picture.
    const QIcon::State state = (option.state & QStyle::State_Selected) ? QIcon::On : QIcon::Off;
    // The picture comes from the installed style's folder at its scale.
    const QString key = QString::asprintf("%s-%s-%g-%d-%d", Draw::TabClose_CacheTag,
                                          qPrintable(StyleManager::realName(QLatin1String(Draw::TabClose_Icon))),
                                          StyleManager::StyleScale(), static_cast<int>(mode), static_cast<int>(state));
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        const QIcon icon = iconByPrefix(QLatin1String(Draw::TabClose_Icon), QSize(-1, -1));
        // A missing picture draws nothing.
        if (icon.isNull())
            return;
        // Asking for the largest size up to MaxWidgetExtent gives the icon's own natural size; the
        // rect only shrinks it below.
        pixmap = icon.pixmap(icon.actualSize(QSize(MaxWidgetExtent, MaxWidgetExtent), mode, state), mode, state);
        QPixmapCache::insert(key, pixmap);
    }
    const QRect& r = option.rect;
    // Checked after the cache, so an empty rect still stores the pixmap for later calls.
    if (pixmap.isNull() || r.isEmpty())
        return;
    // Only scaled down, with the aspect ratio kept; a rect larger than the picture leaves it at
    // its natural size.
    if (pixmap.width() > r.width() || pixmap.height() > r.height())
        pixmap = pixmap.scaled(r.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter->drawPixmap(QStyle::alignedRect(option.direction, Qt::AlignCenter, pixmap.size(), r), pixmap);
}

// A menu mark's colour: the role the state asks for, unless the item's
// background swallows it and the other of the two mark colours shows
// better; a disabled mark dimmed, not lost.
QColor markColour(const SelvoStyle& style, const QStyleOptionMenuItem& item, const QWidget* widget,
                  QPalette::ColorRole role)
{
    const QPalette& palette = item.palette;
    const QColor ground = glyphGround(style, item, widget);
    // The alternative to HighlightedText is ButtonText for an exclusive item and Text otherwise;
    // any other role has HighlightedText as its alternative.
    const QPalette::ColorRole other = role == QPalette::HighlightedText
                                          ? (item.checkType == QStyleOptionMenuItem::Exclusive ? QPalette::ButtonText
                                                                                              : QPalette::Text)
                                          : QPalette::HighlightedText;
    // Disabled marks are dimmed from the active colour of the role against the ground rather than
    // swapped.
    if (!enabled(item))
        return dimmedOn(ground, palette.color(QPalette::Active, role), palette.color(role));
    return clearerOn(ground, palette.color(role), palette.color(other));
}

void drawMenuCheckMark(const SelvoStyle& style, const QStyleOptionMenuItem& item, QPainter* painter,
                       const QWidget* widget, double scale)
{
    // An unchecked item draws no mark at all, whatever its check type.
    if (!item.checked)
        return;
    const QRect& r = item.rect;
    // Combo-box popups and exclusive items get a filled dot instead of a tick, in HighlightedText
    // while hovered and ButtonText otherwise.
    if (qobject_cast<const QComboBox*>(widget) || item.checkType == QStyleOptionMenuItem::Exclusive) {
        PainterIsolation isolation(painter, true);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(markColour(style, item, widget,
                                     (item.state & QStyle::State_MouseOver) ? QPalette::HighlightedText
                                                                            : QPalette::ButtonText));
        const int radius = static_cast<int>(Draw::CheckMark_DotRadius * scale);
        const QPoint c = r.center();
        // The corners run from c-radius+1 to c+radius, a 2*radius square: radius 3 around (10,10)
        // gives (8,8) to (13,13), six pixels across.
        painter->drawEllipse(QRect(QPoint(c.x() - radius + 1, c.y() - radius + 1), QPoint(c.x() + radius, c.y() + radius)));
        return;
    }
    PainterIsolation isolation(painter, false);
    // The tick uses HighlightedText when the item's state is On and Text otherwise, swapped
    // through markColour when the ground hides it.
    painter->setPen(markColour(style, item, widget,
                               (item.state & QStyle::State_On) ? QPalette::HighlightedText : QPalette::Text));
    const int t = static_cast<int>(Draw::CheckMark_Stroke * scale);
    // The tick's side is clamped to the rect's width, so a narrow item gets a smaller tick instead
    // of spilling out.
    const int n = std::min(static_cast<int>(Draw::CheckMark_Side * scale), r.width());
    const int x0 = r.left() + (r.width() - n) / 2 + 1;
    const int y0 = static_cast<int>(r.top() + (r.height() - n + 1) / 2 + Draw::CheckMark_Drop * scale);
    // The first leg falls one pixel per column over n/2 columns, each column a vertical stroke t+1
    // pixels tall.
    for (int k = 0; k < n / 2; ++k)
        painter->drawLine(x0 + k, y0 + k, x0 + k, y0 + k + t);
    // The second leg rises over the remaining columns from two rows above the first leg's end.
    // With n=8 its columns x0+4 to x0+7 start at y0+2 and climb to y0-1.
    for (int j = 0; j < n - n / 2; ++j) {
        const int x = x0 + n / 2 + j;
        const int y = y0 + n / 2 - 2 - j;
        painter->drawLine(x, y, x, y + t);
    }
}

void drawToolBarHandle(const QStyleOption& option, QPainter* painter, const QWidget* widget, const Derived& colors)
{
    const QRect& r = option.rect;
    // An empty rect draws nothing, and QPixmap would get no size to draw into.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    QImage handle = skinIndexedImage(Files::ToolBarHandle);
    // Without the picture there is nothing to tile (and nothing to divide by).
    if (handle.isNull() || handle.width() <= 0 || handle.height() <= 0)
        return;
    const QPalette& palette = option.palette;
    const QColor light = palette.color(QPalette::Light);
    QColor border = colors.alphaCorner;
    border.setAlpha(Draw::Handle_BorderAlpha);
    // The colour table is rewritten only when it reaches LightIndex; otherwise the picture keeps
    // its own colours.
    if (handle.colorCount() > Handle::LightIndex) {
        handle.setColor(Handle::BorderIndex, border.rgba());
        handle.setColor(Handle::HighlightIndex, mergedColors(border, light, Draw::Handle_HighlightPercent).rgba());
        handle.setColor(Handle::LightIndex, light.rgba());
    }
    // The handle is composed off-screen on the widget's background-role brush and drawn in one go.
    QPixmap pixmap(r.size());
    pixmap.fill(Qt::transparent);
    {
        QPainter tiles(&pixmap);
        tiles.fillRect(pixmap.rect(), palette.brush(widget ? widget->backgroundRole() : QPalette::Window));
        // Inside a "ToolBar"-shaped widget the tiles use their own inset from the edge.
        const int inset = isShape(widgetShape(widget), selvoShapeToolBar) ? Draw::Handle_InsetToolBar : Draw::Handle_Inset;
        if (option.state & QStyle::State_Horizontal) {
            // Whole tiles only, centred: a 20-pixel height with 6-pixel tiles gives 3 tiles
            // starting at y=1.
            const int count = r.height() / handle.height();
            const int y0 = (r.height() - count * handle.height()) / 2;
            for (int i = 0; i < count; ++i)
                tiles.drawImage(inset, y0 + i * handle.height(), handle);
        } else {
            const int count = r.width() / handle.width();
            const int x0 = (r.width() - count * handle.width()) / 2;
            for (int i = 0; i < count; ++i)
                tiles.drawImage(x0 + i * handle.width(), inset, handle);
        }
    }
    // The inner painter's scope has closed before this, so the pixmap is finished when it is
    // drawn.
    painter->drawPixmap(r.topLeft(), pixmap);
}

void drawToolPanel(const SelvoStyle& style, const QStyleOption& option, QPainter* painter, const QWidget* widget)
{
    const QString shape = toolShape(widget);
    const QPalette& palette = option.palette;
    const QRect& r = option.rect;
    const QStyle::State state = option.state;
    const bool on = state & QStyle::State_On;
    const bool hovered = state & QStyle::State_MouseOver;
    const bool isEnabled = enabled(option);
    // The face inset is the style scale truncated to whole pixels, one more on the right and
    // bottom for the outline: scale 1.5 gives i=1 and face = r.adjusted(1,1,-2,-2).
    const int i = static_cast<int>(style.styleScale());
    const QRect face = r.adjusted(i, i, -(i + 1), -(i + 1));
    const QColor highlight = extended(style, Skin::ToolButtonHighlight, palette.color(QPalette::Dark));
    const QColor window = palette.color(QPalette::Window);
    PainterIsolation isolation(painter, false);

    // These shapes get just the outlined face, no background fill and no frame; toolBody mirrors
    // this.
    if (isShape(shape, selvoShapeToolBtn) || isShape(shape, selvoShapeNone)) {
        outline(painter, face, palette.color(QPalette::Active, QPalette::Midlight), toolFace(option, highlight));
        return;
    }

    // Checked buttons get the highlight even when disabled; hover does so only while enabled. A
    // checked button then shows the translucent on-face over it.
    if (on || (isEnabled && hovered)) {
        painter->fillRect(r, highlight);
        if (on)
            outline(painter, face, mergedColors(window, highlight, Draw::ToolPanel_OnOutlinePercent),
                    toolOnFill(option, highlight));
    } else {
        painter->fillRect(r, palette.brush(QPalette::Window));
    }
    // Plain tool shapes, tool-bar shapes, checked buttons and auto-raise buttons get no frame
    // line.
    if (isShape(shape, selvoShapeTool) || isShape(shape, selvoShapeToolBar) || on || (state & QStyle::State_AutoRaise))
        return;
    const QColor frame = palette.color(isEnabled ? QPalette::Active : QPalette::Disabled, QPalette::Midlight);
    const int f = style.pixelMetric(QStyle::PM_DefaultFrameWidth, &option, widget);
    // A wider frame metric draws a pen of f/2 inset by f/4. With f=4 the pen is 2 wide and the
    // rect is inset by 1 on every side; f=2 gives the same rect as lessOne.
    if (f > 1) {
        QPen pen(frame, f / 2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        const int far = (f / 2 + 1) / 2;
        painter->drawRect(QRect(QPoint(r.left() + f / 4, r.top() + f / 4), QPoint(r.right() - far, r.bottom() - far)));
    } else {
        outline(painter, lessOne(r), frame);
    }
}

void drawTabWidgetFrame(const SelvoStyle& style, const QStyleOptionTabWidgetFrame& frame, QPainter* painter,
                        const QWidget* widget)
{
    // Only triangular tab shapes are drawn here; rounded ones warn on every paint and fall back to
    // QCommonStyle.
    switch (frame.shape) {
    case QTabBar::TriangularNorth:
    case QTabBar::TriangularSouth:
    case QTabBar::TriangularWest:
    case QTabBar::TriangularEast: break;
    default:
        qWarning("QTabBar::Rounded is not supported by SelvoStyle!");
        style.QCommonStyle::drawPrimitive(QStyle::PE_FrameTabWidget, &frame, painter, widget);
        return;
    }
    PainterIsolation isolation(painter, true);
    QRect r = frame.rect;
    if (widget) {
        const QMargins m = widget->contentsMargins();
        // The widget's contents margins are removed first, so the frame hugs the content area
        // instead of the whole widget.
        r = r.marginsRemoved(m);
    }
    painter->fillRect(r, frame.palette.brush(QPalette::Window));
    painter->setPen(extended(style, Skin::TabLineHighlight,
                             frame.palette.color(QPalette::Dark)));
    painter->setBrush(Qt::NoBrush);
    // The south, west and east sides are pulled in by one so that their line stays inside the
    // rect; north keeps the rect as it is.
    switch (frame.shape) {
    case QTabBar::TriangularSouth: r.setBottom(r.bottom() - 1); break;
    case QTabBar::TriangularWest: r.setLeft(r.left() + 1); break;
    case QTabBar::TriangularEast: r.setRight(r.right() - 1); break;
    default: break;
    }
    const QString shape = widgetShape(widget);
    // These two shapes draw only the edge next to the tabs, with no box.
    if (isShape(shape, selvoShapeBorderNone) || isShape(shape, selvoShapeScrollOver)) {
        switch (frame.shape) {
        case QTabBar::TriangularSouth: painter->drawLine(r.bottomLeft(), r.bottomRight()); break;
        case QTabBar::TriangularWest: painter->drawLine(r.topLeft(), r.bottomLeft()); break;
        case QTabBar::TriangularEast: painter->drawLine(r.topRight(), r.bottomRight()); break;
        default: painter->drawLine(r.topLeft(), r.topRight()); break;
        }
        return;
    }
    // The box is clipped to the rect and then widened by one on each side, so its left and right
    // lines fall outside the clip and only the top and bottom show.
    if (isShape(shape, selvoShapeBorderOver) && frame.shape == QTabBar::TriangularNorth) {
        painter->setClipRect(r);
        r.adjust(-1, 0, 1, 0);
    }
    painter->drawRect(lessOne(r));
}

void drawWindowFrame(const SelvoStyle& style, const QStyleOption& option, QPainter* painter, const QWidget* widget)
{
    QPalette palette = option.palette;
    const bool active = option.state & QStyle::State_Active;
    // An inactive window is drawn with the Disabled group, so all colours below soften together.
    if (!active)
        palette.setCurrentColorGroup(QPalette::Disabled);
    const QColor highlight = palette.color(QPalette::Highlight);
    const QColor window = palette.color(QPalette::Window);
    // The side lines start below the title bar height; the title bar draws its own edges.
    const int t = style.pixelMetric(QStyle::PM_TitleBarHeight, &option, widget);
    const QRect& r = option.rect;
    const int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
    PainterIsolation isolation(painter, false);
    // The outer ring is the highlight merged with black. The bottom corners get single points
    // instead of lines, rounding them off.
    painter->setPen(mergedColors(highlight, Qt::black, Draw::Window_OuterPercent));
    painter->drawLine(x1 + 1, y1, x2 - 1, y1);
    painter->drawLine(x1, y1 + t, x1, y2 - 1);
    painter->drawLine(x2, y1 + t, x2, y2 - 1);
    painter->drawPoint(x1 + 1, y2 - 1);
    painter->drawPoint(x2 - 1, y2 - 1);
    painter->setPen(mergedColors(highlight, window, Draw::Window_CornerPercent));
    painter->drawPoint(x1 + 2, y2 - 1);
    painter->drawPoint(x1 + 1, y2 - 2);
    painter->drawPoint(x2 - 2, y2 - 1);
    painter->drawPoint(x2 - 1, y2 - 2);
    // Only active windows tint the inner lines with the highlight; inactive ones use the window
    // colour darkened.
    painter->setPen(active ? mergedColors(highlight, window, Draw::Window_InnerLeftPercent)
                           : window.darker(Draw::Window_InactiveLeftDark));
    painter->drawLine(x1 + 1, y1 + t, x1 + 1, y2 - 2);
    painter->setPen(active ? mergedColors(highlight, window, Draw::Window_InnerRightPercent)
                           : window.darker(Draw::Window_InactiveRightDark));
    // The bottom inner line shares the right line's pen.
    painter->drawLine(x2 - 1, y1 + t, x2 - 1, y2 - 2);
    painter->drawLine(x1 + 1, y2 - 1, x2 - 1, y2 - 1);
}

} // namespace

void SelvoStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* callerOption, QPainter* painter,
                               const QWidget* widget) const
{
    // The option actually drawn from comes from DrawingOption; callerOption is kept only where its
    // exact type matters (PE_DropDownArrow).
    const DrawingOption drawing(callerOption, widget);
    const QStyleOption* option = drawing.get();
    // Nothing to draw from, or on.
    if (!option || !painter)
        return;
    // Built for every element, even those that draw nothing, since several branches share its
    // colours.
    const Derived colors(*option, widget);
    const QPalette& palette = option->palette;
    const QRect& rect = option->rect;
    const double scale = styleScale();

    switch (static_cast<int>(element)) {
    // The line width is scaled and rounded: a width of 1 at scale 1.5 becomes 2. A frame of width
    // 0 draws nothing.
    case PE_Frame:
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option)) {
            if (frame->lineWidth >= 1) {
                PainterIsolation isolation(painter, false);
                qDrawPlainRect(painter, rect, palette.color(QPalette::Midlight), qRound(frame->lineWidth * scale));
            }
        }
        return;
    // These elements are left undrawn on purpose in this style.
    case PE_FrameDefaultButton:
    case PE_FrameFocusRect:
    case PE_FrameTabBarBase:
    case PE_PanelMenuBar:
    case PE_FloatingFrame:
        return;
    case PE_FrameDockWidget: {
        PainterIsolation isolation(painter, false);
        outline(painter, insetOne(rect), palette.color(QPalette::Active, QPalette::Midlight));
        return;
    }
    // A flat group box gets only its top line; otherwise it goes back through drawPrimitive as a
    // plain PE_Frame, so DrawingOption runs again on the already-prepared option.
    case PE_FrameGroupBox:
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option)) {
            if (frame->features & QStyleOptionFrame::Flat) {
                PainterIsolation isolation(painter, false);
                painter->setPen(QPen(palette.brush(QPalette::Midlight), qRound(frame->lineWidth * scale)));
                painter->drawLine(rect.left(), rect.top(), rect.right(), rect.top());
            } else {
                drawPrimitive(PE_Frame, option, painter, widget);
            }
        }
        return;
    case PE_FrameLineEdit:
        if (qstyleoption_cast<const QStyleOptionFrame*>(option)) {
            PainterIsolation isolation(painter, false);
            // The line-edit frame also fills the inside with Base, so the PE_PanelLineEdit fill
            // below is painted over again.
            outline(painter, lessOne(rect), palette.color(QPalette::Active, QPalette::Midlight),
                    palette.brush(QPalette::Base));
        }
        return;
    // A dark outer ring and a light ring just inside it.
    case PE_FrameMenu: {
        PainterIsolation isolation(painter, false);
        outline(painter, lessOne(rect), palette.color(QPalette::Dark));
        outline(painter, insetOne(rect), palette.color(QPalette::Light));
        return;
    }
    case PE_FrameStatusBarItem: {
        PainterIsolation isolation(painter, false);
        outline(painter, lessOne(rect), colors.border);
        return;
    }
    case PE_FrameTabWidget:
        if (const auto* frame = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(option))
            drawTabWidgetFrame(*this, *frame, painter, widget);
        return;
    case PE_FrameWindow:
        drawWindowFrame(*this, *option, painter, widget);
        return;
    case PE_PanelButtonCommand:
        // Drawn only for a button option; any other option type leaves the panel blank.
        if (qstyleoption_cast<const QStyleOptionButton*>(option)) {
            PainterIsolation isolation(painter, false);
            outline(painter, lessOne(rect), palette.color(QPalette::Active, QPalette::Midlight),
                    commandButtonFill(*option));
        }
        return;
    case PE_PanelButtonTool:
        drawToolPanel(*this, *option, painter, widget);
        return;
    // The drop-down part looks exactly like the tool button's panel.
    case PE_IndicatorButtonDropDown:
        drawPrimitive(PE_PanelButtonTool, option, painter, widget);
        return;
    case PE_PanelLineEdit:
        // A line edit inside a combo box or spin box draws no panel; the parent paints it.
        if (widget && (qobject_cast<const QComboBox*>(widget->parentWidget()) ||
                       qobject_cast<const QAbstractSpinBox*>(widget->parentWidget())))
            return;
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option)) {
            const int lw = frame->lineWidth;
            // Base fills inside the line width, then the frame is drawn only for a width of at
            // least 1.
            painter->fillRect(rect.adjusted(lw, lw, -lw, -lw), palette.brush(QPalette::Base));
            if (lw >= 1)
                drawPrimitive(PE_FrameLineEdit, option, painter, widget);
        }
        return;
    case PE_IndicatorArrowDown:
    case PE_IndicatorArrowLeft:
    case PE_IndicatorArrowRight:
    case PE_IndicatorArrowUp:
        drawArrow(*this, element, *option, painter, widget);
        return;
    case PE_IndicatorBranch:
        drawBranch(*option, painter, colors, scale);
        return;
    // Item-view checks reuse the check-box pictures.
    case PE_IndicatorItemViewItemCheck:
    case PE_IndicatorCheckBox:
        drawPicture(*this, checkBoxPicture(option->state), rect, painter);
        return;
    case PE_IndicatorRadioButton:
        drawPicture(*this, radioButtonPicture(option->state), rect, painter);
        return;
    case PE_IndicatorHeaderArrow:
        drawHeaderArrow(*this, *option, painter, widget);
        return;
    case PE_IndicatorTabClose:
        drawTabClose(*option, painter);
        return;
    case PE_IndicatorMenuCheckMark:
        // A menu-item option draws the style's own mark; any other option falls back to
        // QCommonStyle's mark.
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option))
            drawMenuCheckMark(*this, *item, painter, widget, scale);
        else
            QCommonStyle::drawPrimitive(element, option, painter, widget);
        return;
    case PE_IndicatorToolBarHandle:
        drawToolBarHandle(*option, painter, widget, colors);
        return;
    case PE_IndicatorToolBarSeparator: {
        PainterIsolation isolation(painter, false);
        const int x1 = rect.left(), y1 = rect.top(), x2 = rect.right(), y2 = rect.bottom();
        // One line in the corner colour and one in Base beside it for an etched look, each
        // shortened at both ends.
        if (option->state & State_Horizontal) {
            painter->setPen(colors.alphaCorner);
            painter->drawLine(x1, y1 + 1, x1, y2 - 2);
            painter->setPen(palette.color(QPalette::Base));
            painter->drawLine(x2, y1 + 1, x2, y2 - 2);
        } else {
            painter->setPen(colors.alphaCorner);
            painter->drawLine(x1 + 1, y1, x2 - 2, y1);
            painter->setPen(palette.color(QPalette::Base));
            painter->drawLine(x1 + 1, y2, x2 - 2, y2);
        }
        return;
    }
    case PE_IndicatorItemViewItemDrop:
        // The painter's own pen: the view chose it.
        if (rect.height() == 0 && rect.width() > 0)
            painter->drawLine(rect.topLeft(), QPoint(rect.right(), rect.top()));
        else if (rect.width() == 0 && rect.height() > 0)
            painter->drawLine(rect.topLeft(), QPoint(rect.left(), rect.bottom()));
        else if (!rect.isEmpty())
            painter->drawRect(lessOne(rect));
        return;
    case PE_PanelItemViewRow:
        if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option)) {
            // Disabled wins; otherwise the window's activity picks Active or Inactive.
            QPalette::ColorGroup group = QPalette::Disabled;
            if (enabled(*item))
                group = (item->state & State_Active) ? QPalette::Active : QPalette::Inactive;
            // A selected row is filled only when the style hint asks for selected decoration;
            // otherwise only alternate rows are tinted.
            if ((item->state & State_Selected) &&
                proxy()->styleHint(SH_ItemView_ShowDecorationSelected, option, widget))
                painter->fillRect(rect, item->palette.brush(group, QPalette::Highlight));
            else if (item->features & QStyleOptionViewItem::Alternate)
                painter->fillRect(rect, item->palette.brush(group, QPalette::AlternateBase));
        }
        return;
    case PE_PanelStatusBar: {
        // The application palette, not the option's, so every status bar looks alike whatever
        // palette its widget carries.
        const QPalette application = QGuiApplication::palette();
        PainterIsolation isolation(painter, false);
        painter->fillRect(rect, application.brush(QPalette::Window));
        painter->setPen(application.color(QPalette::Midlight));
        painter->drawLine(rect.topLeft(), rect.topRight());
        return;
    }
    case PE_ItemPanel:
        if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option))
            painter->fillRect(rect, item->palette.brush(enabled(*item) ? QPalette::Active : QPalette::Disabled,
                                                        QPalette::Base));
        return;
    case PE_NoticePanel:
        if (qstyleoption_cast<const QStyleOptionFrame*>(option)) {
            // Fill and outline share the notice colour; with no skin colour the fallback is fully
            // transparent and nothing shows.
            const QColor notice =
                extended(*this, Skin::NotificationsNewsItemBackgroundColor, QColor(0, 0, 0, 0));
            PainterIsolation isolation(painter, false);
            outline(painter, rect, notice, notice);
        }
        return;
    case PE_ButtonOutline:
        if (qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            PainterIsolation isolation(painter, false);
            outline(painter, lessOne(rect), palette.color(QPalette::Active, QPalette::Midlight));
        }
        return;
    case PE_ButtonHighlight:
        if (qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            // Read straight from the skin, not from this style's extended palette, and its alpha
            // is replaced by the fixed button-highlight alpha.
            QColor highlight = Skin::getColor(Skin::MenuItemHighlight, QColor(0, 0, 0, 0));
            highlight.setAlpha(Draw::ButtonHighlight_Alpha);
            painter->fillRect(rect, highlight);
        }
        return;
    case PE_DropDownArrow:
        // The polygon comes from the caller's own option (a fake-disabled
        // copy is a plain tool-button option), the state from the drawn one.
        if (const auto* arrow = qstyleoption_cast<const DropDownArrowOption*>(callerOption)) {
            const QColor fill =
                enabled(*option) ? extended(*this, Skin::IndicatorArrowBase, palette.color(QPalette::Dark))
                                : extended(*this, Skin::IndicatorArrowDisabled, palette.color(QPalette::HighlightedText));
            PainterIsolation isolation(painter, false);
            painter->setPen(fill);
            painter->setBrush(fill);
            painter->drawPolygon(arrow->polygon);
            // The shadow edge needs two points and appears only while enabled, like the
            // tool-shaped arrows.
            if (enabled(*option) && arrow->polygon.size() >= 2) {
                painter->setPen(extended(*this, Skin::IndicatorArrowShadow, palette.color(QPalette::Dark)));
                painter->drawLine(arrow->polygon.point(0), arrow->polygon.point(1));
            }
        }
        return;
    default: {
        PainterIsolation isolation(painter, true);
        // Anything not handled above goes straight to QCommonStyle, skipping BaseStyle's
        // drawPrimitive.
        QCommonStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    }
}

} // namespace Style
} // namespace Selvo

// The library widgets' own elements in the skinned look: handle and popup
// panels, colour buttons, flat tab buttons, palette cells, marker frames,
// icon buttons, dock separators, dock-area frames and title bars, colour
// pairs and channel sliders. Each element reads only an option of its own
// class (told by the option's type) and keeps no state between calls; as
// the widgets expect, they draw without isolating the painter.

#include "BaseStyle.h"
#include "ComplexDrawingConstants.h"
#include "ExtendedElements.h"
#include "ExtendedOptions.h"
#include "GuiKit.h"
#include "Palette.h"
#include "SelvoStyleComplex.h"
#include "StyleManager.h"
#include "StylePainting.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QWidget>

namespace Selvo {
namespace Style {

using namespace Complex;

namespace {

// Returns null when the option is null or of another class (qstyleoption_cast checks its type and
// version), so each element below then draws nothing.
template <class T>
const T* ownOption(const QStyleOption* option)
{
    return qstyleoption_cast<const T*>(option);
}

// Draws an own option as the fake-disabled substitution does for Qt's
// classes (which the shared substitution cannot copy): for a fake-disabled
// widget, from an enabled copy with the active colours.
template <class T, class Draw>
void drawShownEnabled(const T* option, const QWidget* widget, Draw draw)
{
    // A null option, as from a wrong option class, draws nothing and leaves the painter untouched.
    if (!option)
        return;
    // Enabled options, calls without a widget and widgets that are not fake-disabled are drawn
    // exactly as given.
    if ((option->state & QStyle::State_Enabled) || !widget || !StyleManager::GetFakeDisabledState(widget, false)) {
        draw(*option);
        return;
    }
    // The caller's option stays unchanged; only this copy gets the enabled state, so T must be
    // copyable.
    T copy = *option;
    copy.state |= QStyle::State_Enabled;
    // Only the Disabled group is swapped for Active; an Inactive group is kept as it is.
    if (copy.palette.currentColorGroup() == QPalette::Disabled)
        copy.palette.setCurrentColorGroup(QPalette::Active);
    draw(copy);
}

// A widget shown disabled: disabled, and not fake-disabled.
bool shownDisabled(const QWidget* widget)
{
    // Used where a disabled look must stay visible: a fake-disabled widget reports false here and
    // keeps its real colours.
    return widget && !widget->isEnabled() && !StyleManager::GetFakeDisabledState(widget, false);
}

// Reads the Active group whatever the option's current group is, so inactive and disabled windows
// get the same lines and fills.
QColor activeColor(const QStyleOption& option, QPalette::ColorRole role)
{
    return option.palette.color(QPalette::Active, role);
}

QColor skin(Skin::ColorId id, const QColor& fallback)
{
    return Skin::getColor(id, fallback);
}

// Fills the whole panel first, so the handle is drawn over the window colour; a panel without a
// handle ends after the fill.
void drawHandlePanel(const SelvoStyle& style, const HandlePanelOption& panel, QPainter* painter,
                     const QWidget* widget)
{
    painter->fillRect(panel.rect, activeColor(panel, QPalette::Window));
    if (!panel.hasHandle)
        return;
    // For a library option with a widget, the geometry code places the handle from the widget's
    // contents margins and the handle-extent metric; an empty answer draws no handle.
    const QRect r = style.subElementRect(QStyle::SE_ToolBarHandle, &panel, widget);
    if (r.isEmpty())
        return;
    // The caller's option takes the handle's place, as the widgets expect.
    auto& handle = const_cast<HandlePanelOption&>(panel);
    // When drawShownEnabled passed a copy, only that copy is changed, and the caller's rectangle
    // stays the panel's.
    handle.rect = r;
    style.drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &handle, painter, widget);
}

// Without a widget nothing is drawn, because the outline is sized from the widget and not from the
// option's rectangle.
void drawPopupPanel(const QStyleOption& option, QPainter* painter, const QWidget* widget)
{
    if (!widget)
        return;
    // Frame options of version 3 or later first get the application style's menu frame drawn under
    // this panel.
    if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(&option);
        frame && frame->version >= 3)
        QApplication::style()->drawPrimitive(QStyle::PE_FrameMenu, frame, painter, widget);
    painter->setPen(skin(Skin::ComboBoxFrameColor, Qt::black));
    QPainterPath path;
    // Widget coordinates from the origin: a 100x40 widget gives a 99x39 rectangle, so the
    // one-pixel pen's right and bottom edges fall on the last column and row.
    path.addRect(QRectF(0, 0, widget->width() - 1, widget->height() - 1));
    painter->fillPath(path, skin(Skin::WindowBase, Qt::black));
    painter->drawPath(path);
}

// The palette comes from the widget when there is one, else from the option; n is the scale
// rounded to a whole pen width, e.g. a scale of 1.5 gives n = 2.
void drawColorButton(const ColorButtonOption& button, QPainter* painter, const QWidget* widget)
{
    const QRect& R = button.swatchRect;
    const double S = StyleManager::StyleScale();
    const int n = qRound(S);
    const bool disabled = shownDisabled(widget);
    const QPalette palette = widget ? widget->palette() : button.palette;
    if (button.framed) {
        // A shown-disabled button hides its colour behind the window brush; otherwise useColor
        // picks the solid colour or the option's pattern.
        const QBrush fill = disabled ? palette.brush(QPalette::Window)
                                     : button.useColor ? QBrush(button.color) : QBrush(button.pattern);
        painter->setBrush(fill);
        painter->setPen(QPen(palette.color(QPalette::Active, QPalette::Mid), n));
        // Inset by 1.5n so the filled swatch sits inside the outer ring: for a 24x24 swatch at n =
        // 1 this is (1.5, 1.5, 21, 21), while the ring below is (0.5, 0.5, 23, 23).
        painter->drawRect(QRectF(R.x() + 1.5 * n, R.y() + 1.5 * n, R.width() - 3.0 * n, R.height() - 3.0 * n));
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(palette.color(QPalette::Active, QPalette::Midlight), n));
        painter->drawRect(QRectF(R.x() + n / 2.0, R.y() + n / 2.0, R.width() - n, R.height() - n));
    } else {
        // The unframed look is two antialiased rounded rectangles with a radius that follows the
        // scale; the outer pen is inset by half its width so the stroke stays inside the swatch.
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(disabled ? Qt::gray : Qt::black, n));
        painter->setBrush(Qt::NoBrush);
        const QRectF outer(R.x() + n / 2.0, R.y() + n / 2.0, R.width() - n, R.height() - n);
        const double radius = ColorButton_Radius * S;
        painter->drawRoundedRect(outer, radius, radius);
        // Without a colour, the inner shape shows a gray diagonal-cross hatch instead of the
        // pattern used by the framed look.
        const QBrush fill = disabled ? palette.brush(QPalette::Window)
                                     : button.useColor ? QBrush(button.color) : QBrush(Qt::gray, Qt::DiagCrossPattern);
        painter->setBrush(fill);
        // The inner inset is not multiplied by the scale, unlike the radius and pen.
        const double inset = ColorButton_SwatchInset;
        painter->drawRoundedRect(outer.adjusted(inset, inset, -inset, -inset), radius, radius);
        painter->setRenderHint(QPainter::Antialiasing, false);
    }
    if (button.focused) {
        // The focus rectangle sits 2n inside the swatch on each side, one pixel more at the right
        // and bottom because QRect::right() and bottom() are inclusive.
        const int w2 = qRound(2.0 * n);
        const QRect focus(QPoint(R.left() + w2, R.top() + w2), QPoint(R.right() - w2 - 1, R.bottom() - w2 - 1));
        painter->setBrush(Qt::NoBrush);
        // A solid white pass under the dashed pen makes the gaps in the dash show white; the dash
        // offset comes from the option.
        painter->setPen(Qt::white);
        painter->drawRect(focus);
        QPen dashed = button.focusPen;
        dashed.setDashOffset(button.focusDashOffset);
        painter->setPen(dashed);
        painter->drawRect(focus);
    }
}

// The palette follows the widget when there is one, but the highlight line's fallback is taken
// from the option's own palette.
void drawTabButton(const SelvoStyle& style, const TabButtonOption& tab, QPainter* painter, const QWidget* widget)
{
    const QPalette palette = widget ? widget->palette() : tab.palette;
    const QRect& rect = tab.rect;
    painter->fillRect(rect, palette.color(QPalette::Window));
    const QColor line = style.extendedPalette()->getColor(Skin::TabLineHighlight, tab.palette.color(QPalette::Dark));
    // w and h are the last pixel column and row, measured from the tab's top-left once the painter
    // is translated.
    const int w = rect.width() - 1;
    const int h = rect.height() - 1;
    // save/restore undoes the translation and pen before the text is drawn in the untranslated
    // rectangle.
    painter->save();
    painter->translate(rect.topLeft());
    if (tab.selected) {
        painter->setPen(line);
        // A selected tab gets a border open at the bottom, plus short base stubs at each end, so
        // it opens into whatever lies below it.
        const QPoint outline[] = {{1, h}, {1, 0}, {w - 1, 0}, {w - 1, h}};
        painter->drawPolyline(outline, 4);
        painter->drawLine(0, h, 1, h);
        painter->drawLine(w - 1, h, w, h);
    } else {
        if (tab.hovered) {
            // A hovered unselected tab gets a dashed gray outline one row lower, above the
            // full-width base line drawn next.
            painter->setPen(QPen(Qt::gray, 0, Qt::DashLine));
            const QPoint outline[] = {{1, h}, {1, 1}, {w - 1, 1}, {w - 1, h}};
            painter->drawPolyline(outline, 4);
        }
        painter->setPen(line);
        painter->drawLine(0, h, w + 1, h);
    }
    painter->restore();
    QFont font = tab.font;
    // The label is bold when selected, normal otherwise, and is centred by the application style
    // using the option's enabled flag.
    font.setWeight(tab.selected ? TabButton_BoldWeight : TabButton_NormalWeight);
    painter->setFont(font);
    QApplication::style()->drawItemText(painter, rect, Qt::AlignCenter, palette, tab.enabled, tab.text,
                                        QPalette::ButtonText);
}

QColor greyed(const QColor& c)
{
    // Weighted sum of the channels in integer arithmetic; alpha is kept, so a transparent colour
    // stays transparent.
    const int g = (Grey_RedWeight * c.red() + Grey_GreenWeight * c.green() + Grey_BlueWeight * c.blue()) / Grey_Divisor;
    return QColor(g, g, g, c.alpha());
}

void drawPaletteCell(const PaletteCellOption& cell, QPainter* painter)
{
    // Inactive cells show their colour greyed; active cells show it as given.
    const QColor c = cell.active ? cell.color : greyed(cell.color);
    const QRect& rect = cell.rect;
    const int bw = cell.borderWidth;
    // A borderless cell is a plain fill, with no frame and no selection mark.
    if (bw == 0) {
        painter->fillRect(rect, c);
        return;
    }
    // A negative corner radius draws nothing at all.
    if (cell.cornerRadius < 0)
        return;
    if (cell.cornerRadius > 0) {
        const double radius = cell.cornerRadius;
        painter->setRenderHint(QPainter::Antialiasing, true);
        QBrush frameBrush(cell.borderColor);
        // The bevel draws an inner frame filled with the colour (left empty when selected) and
        // then replaces the plain border brush with a vertical gradient.
        if (cell.bevel) {
            painter->setPen(skin(Skin::ColorPaletteInnerFrame, QColor(217, 217, 217)));
            painter->setBrush(cell.selected ? QBrush(Qt::NoBrush) : QBrush(c));
            painter->drawRoundedRect(QRectF(rect.left() + bw - 0.5, rect.top() + bw + 0.5, rect.width() - 2 * bw + 1,
                                            rect.height() - 2 * bw - 1),
                                     radius, radius);
            QLinearGradient gradient(rect.left(), rect.top(), rect.left(), rect.bottom());
            // The gradient's flat middle starts and ends one radius from each edge, capped at the
            // centre: a 20-pixel cell with radius 4 gives stops at 0.2 and 0.8.
            const double stop = rect.height() > 0 ? qBound(0.0, radius / rect.height(), 0.5) : 0.0;
            gradient.setColorAt(0, skin(Skin::ColorPaletteGradient0, QColor(119, 119, 119)));
            gradient.setColorAt(stop, skin(Skin::ColorPaletteGradient1, QColor(185, 185, 185)));
            gradient.setColorAt(1 - stop, skin(Skin::ColorPaletteGradient1, QColor(185, 185, 185)));
            gradient.setColorAt(1, skin(Skin::ColorPaletteGradient2, Qt::white));
            frameBrush = QBrush(gradient);
        }
        // The bw-wide pen is centred bw/2 inside the rectangle, so the stroke's outer edge lies on
        // the cell's edge.
        painter->setPen(QPen(frameBrush, bw, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        // The frame pass fills only for a plain unselected cell; the bevel was filled above and a
        // selected cell is filled below.
        painter->setBrush(cell.selected || cell.bevel ? QBrush(Qt::NoBrush) : QBrush(c));
        painter->drawRoundedRect(QRectF(rect.left() + bw / 2.0, rect.top() + bw / 2.0, rect.width() - bw,
                                        rect.height() - bw),
                                 radius, radius);
        QRect inner = rect.adjusted(bw, bw, -bw, -bw);
        // The bevel's inner frame is one row shorter at top and bottom, so the selection mark
        // shrinks to match.
        if (cell.bevel)
            inner.adjust(0, 1, 0, -1);
        if (cell.selected) {
            painter->setBrush(c);
            painter->setPen(skin(Skin::ColorPaletteDelimiter, Qt::white));
            painter->drawRoundedRect(QRectF(inner.x() + 0.5, inner.y() + 0.5, inner.width() - 1, inner.height() - 1),
                                     radius, radius);
        }
        return;
    }
    // Square cells: lines are drawn half a border width inside the edge.
    const int half = bw / 2;
    if (cell.bevel) {
        // The bevel is a dark top and left edge with a light right and bottom edge, each one pixel
        // wide.
        painter->setPen(skin(Skin::ColorPalette1, QColor(0, 0, 0, 100)));
        painter->drawLine(rect.left() + half, rect.top() + half, rect.right() - half - 1, rect.top() + half);
        painter->drawLine(rect.left() + half, rect.top() + half + 1, rect.left() + half, rect.bottom() - half - 1);
        painter->setPen(skin(Skin::ColorPalette2, QColor(255, 255, 255, 155)));
        painter->drawLine(rect.right() - half, rect.top() + half, rect.right() - half, rect.bottom() - half);
        painter->drawLine(rect.left() + half, rect.bottom() - half, rect.right() - half - 1, rect.bottom() - half);
    } else {
        painter->setPen(QPen(cell.borderColor, bw, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRect(QPoint(rect.left() + half, rect.top() + half),
                                QPoint(rect.right() - half - 1, rect.bottom() - half - 1)));
    }
    // The colour area lies inside the border; a selected cell first gets a one-pixel
    // window-coloured ring and the fill shrinks by a further pixel.
    QRect r = rect.adjusted(bw, bw, -bw, -bw);
    if (cell.selected) {
        painter->setPen(cell.palette.color(QPalette::Window));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRect(r.topLeft(), QPoint(r.right() - 1, r.bottom() - 1)));
        r.adjust(1, 1, -1, -1);
    }
    // A fully transparent colour is not filled, so whatever lies beneath shows through.
    if (c.alpha() != 0)
        painter->fillRect(r, c);
}

void drawMarkerFrame(const MarkerFrameOption& marker, QPainter* painter)
{
    painter->setPen(skin(Skin::ColorWidget2Pen, QColor(200, 0, 0)));
    const QRect& r = marker.rect;
    const int i = marker.inset;
    // Half-pixel offsets move the outline half a pixel left and down, e.g. inset 2 on (0,0,20,20)
    // gives (1.5, 2.5, 17, 15); the painter's current brush is used.
    painter->drawRoundedRect(QRectF(r.left() + i - 0.5, r.top() + i + 0.5, r.width() - 2 * i + 1,
                                    r.height() - 2 * i - 1),
                             marker.cornerRadius, marker.cornerRadius);
}

void drawIconButton(const IconButtonOption& button, QPainter* painter)
{
    // A null icon draws nothing.
    if (button.icon.isNull())
        return;
    QIcon::Mode mode = QIcon::Normal;
    // Disabled wins over selected, and selected over hover: an enabled, selected and hovered
    // button paints in Selected mode.
    if (!(button.state & QStyle::State_Enabled))
        mode = QIcon::Disabled;
    else if (button.selected)
        mode = QIcon::Selected;
    else if (button.state & QStyle::State_MouseOver)
        mode = QIcon::Active;
    // on picks the icon's On state.
    button.icon.paint(painter, button.rect, Qt::AlignCenter, mode, button.on ? QIcon::On : QIcon::Off);
}

void drawDockSeparators(const DockSeparatorsOption& option, QPainter* painter)
{
    // The line geometry comes from GUI::dockSeparatorLines for the four flags and is drawn in the
    // active Midlight colour.
    painter->setPen(activeColor(option, QPalette::Midlight));
    for (const QLine& line : GUI::dockSeparatorLines(option.top, option.bottom, option.left, option.right))
        painter->drawLine(line);
}

void drawDockAreaFrame(const DockAreaOption& option, QPainter* painter)
{
    painter->setPen(activeColor(option, QPalette::Midlight));
    // Lines run from 0 to the rectangle's right and bottom edges, not from its left and top, so
    // the painter is expected to have its origin at the rectangle's corner.
    const int w = option.rect.right();
    const int h = option.rect.bottom();
    switch (option.area) {
    // Side areas always get top and bottom lines, and a side line only where that margin is
    // positive.
    case Qt::LeftDockWidgetArea:
    case Qt::RightDockWidgetArea:
        painter->drawLine(0, 0, w, 0);
        painter->drawLine(0, h, w, h);
        if (option.leftMargin > 0)
            painter->drawLine(0, 0, 0, h);
        if (option.rightMargin > 0)
            painter->drawLine(w, 0, w, h);
        return;
    // Top and bottom areas always get both side lines, and a top or bottom line only where that
    // margin is positive.
    case Qt::TopDockWidgetArea:
    case Qt::BottomDockWidgetArea:
        painter->drawLine(0, 0, 0, h);
        painter->drawLine(w, 0, w, h);
        if (option.topMargin > 0)
            painter->drawLine(0, 0, w, 0);
        if (option.bottomMargin > 0)
            painter->drawLine(0, h, w, h);
        return;
    // Any other area gets only the two side lines.
    default:
        painter->drawLine(0, 0, 0, h);
        painter->drawLine(w, 0, w, h);
        return;
    }
}

void drawDockTitleBar(const SelvoStyle& style, const DockTitleOption& title, QPainter* painter)
{
    const QColor midlight = activeColor(title, QPalette::Midlight);
    const int w = title.rect.right();
    const int h = title.rect.bottom();
    const int t = title.titleHeight;
    painter->setPen(midlight);
    painter->drawLine(0, 0, w, 0);
    // The title band runs from row 1 to row t - 2, e.g. t = 20 fills rows 1 to 18, and the
    // highlight line below is drawn over its last row.
    const QRect titleRect(QPoint(0, 1), QPoint(title.rect.right() - title.rect.left(), t - 2));
    // A title with its own colour uses it; otherwise the band takes the active window colour.
    const QColor fill = title.ownColor ? title.titleColor : activeColor(title, QPalette::Window);
    painter->fillRect(titleRect, fill);
    painter->setPen(style.extendedPalette()->getColor(Skin::TabLineHighlight, title.palette.color(QPalette::Dark)));
    painter->drawLine(0, t - 2, w, t - 2);
    painter->setPen(midlight);
    if (!title.noBottomLine)
        painter->drawLine(0, h, w, h);
    // Only a showTitle value of exactly 1 draws the text; windowTextOn is given the band's fill.
    if (title.showTitle == 1) {
        QFont font = painter->font();
        font.setWeight(DockTitle_Weight);
        painter->setFont(font);
        painter->setPen(windowTextOn(title, fill));
        painter->drawText(QRect(QPoint(DockTitle_TextLeft, 0), QPoint(titleRect.right() - DockTitle_TextRight,
                                                                       titleRect.bottom())),
                          Qt::AlignLeft | Qt::AlignVCenter, title.title);
    }
}

void drawColorPair(const SelvoStyle& style, const ColorPairOption& pair, bool compact, QPainter* painter,
                   const QWidget* widget)
{
    // Picks the compact or wide id of each piece; the geometry code answers with the piece's
    // scaled place for a complex option and an empty rectangle for any other.
    const auto rect = [&](ExtendedSubElement wide, ExtendedSubElement small) {
        return style.subElementRect(QStyle::SubElement(compact ? small : wide), &pair, widget);
    };
    const QRect b = rect(SE_ColorPairBackground, SE_CompactPairBackground);
    const QRect f = rect(SE_ColorPairForeground, SE_CompactPairForeground);
    const QRect x = rect(SE_ColorPairWhite, SE_CompactPairWhite);
    const QRect y = rect(SE_ColorPairBlack, SE_CompactPairBlack);

    // The background's outer outline uses whatever pen the painter already holds; a WindowBase
    // ring one pixel inside follows.
    painter->fillRect(b, pair.background);
    painter->drawRect(b);
    painter->setPen(skin(Skin::WindowBase, Qt::black));
    painter->drawRect(b.adjusted(1, 1, -1, -1));

    // A cosmetic one-pixel black ring just outside the foreground, then a white outline on its
    // edge, set it apart from the background it overlaps.
    QPen black(Qt::black);
    black.setCosmetic(true);
    painter->setPen(black);
    painter->drawRect(f.adjusted(-1, -1, 1, 1));
    painter->setPen(Qt::white);
    painter->fillRect(f, pair.foreground);
    painter->drawRect(f);

    // The two small swatches are fixed white and black, each outlined in the other colour.
    painter->fillRect(x, Qt::white);
    painter->setPen(Qt::black);
    painter->drawRect(x);
    painter->fillRect(y, Qt::black);
    painter->setPen(Qt::white);
    painter->drawRect(y);
}

void drawChannelSlider(const SelvoStyle& style, const ChannelSliderOption& slider, QPainter* painter,
                       const QWidget* widget)
{
    // Without a widget nothing is drawn, because the bar is placed in the widget's contents
    // rectangle.
    if (!widget)
        return;
    const double S = StyleManager::StyleScale();
    const int t = style.pixelMetric(QStyle::PM_SliderControlThickness, &slider, widget);
    const QRect cr = widget->contentsRect();
    const int m = slider.margin;
    // The bar is centred from the top of the widget: a contents height of 20 and a thickness of 6
    // give a top of 7; the margin m trims both ends.
    QRect bar(cr.left() + m, (cr.height() - t) / 2, cr.width() - 2 * m, t);
    painter->fillRect(bar, slider.barBrush);
    // The outline grows one pixel left and up, so it sits just outside the filled bar.
    bar.setLeft(bar.left() - 1);
    bar.setTop(bar.top() - 1);
    painter->setPen(Qt::darkGray);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(bar);

    painter->setPen(QPen(skin(Skin::RGBSliderHandleColor, Qt::black), ChannelSlider_PenWidth));
    painter->setBrush(Qt::white);
    painter->setRenderHint(QPainter::Antialiasing, true);
    const int x = slider.markerPosition;
    // The marker sits above the bar, its top one scale unit higher than the outline's top row.
    const int y = bar.top() - int(S);
    // m is also the diamond's half-size: with m = 4 and x = 30 the corners are (34, y), (30, y+4),
    // (34, y+8) and (38, y+4).
    const QPoint diamond[] = {{x + m, y}, {x, y + m}, {x + m, y + 2 * m}, {x + 2 * m, y + m}};
    painter->drawPolygon(diamond, 4);
    painter->setRenderHint(QPainter::Antialiasing, false);
}

} // namespace

// Returns true for each of the library's control elements, even when the option is of the wrong
// class and nothing is drawn, and false for any other element so the caller can draw it.
bool drawExtendedControl(const SelvoStyle& style, QStyle::ControlElement element, const QStyleOption* option,
                         QPainter* painter, const QWidget* widget)
{
    switch (static_cast<ExtendedControl>(element)) {
    case CE_HandlePanel:
        drawShownEnabled(ownOption<HandlePanelOption>(option), widget,
                         [&](const HandlePanelOption& o) { drawHandlePanel(style, o, painter, widget); });
        return true;
    case CE_PopupPanel:
        // The popup panel reads any option and skips the fake-disabled substitution.
        if (option)
            drawPopupPanel(*option, painter, widget);
        return true;
    case CE_ColorButton:
        drawShownEnabled(ownOption<ColorButtonOption>(option), widget,
                         [&](const ColorButtonOption& o) { drawColorButton(o, painter, widget); });
        return true;
    case CE_TabButton:
        drawShownEnabled(ownOption<TabButtonOption>(option), widget,
                         [&](const TabButtonOption& o) { drawTabButton(style, o, painter, widget); });
        return true;
    case CE_PaletteCell:
        drawShownEnabled(ownOption<PaletteCellOption>(option), widget,
                         [&](const PaletteCellOption& o) { drawPaletteCell(o, painter); });
        return true;
    case CE_MarkerFrame:
        drawShownEnabled(ownOption<MarkerFrameOption>(option), widget,
                         [&](const MarkerFrameOption& o) { drawMarkerFrame(o, painter); });
        return true;
    default:
        return false;
    }
}

bool drawExtendedComplexControl(const SelvoStyle& style, QStyle::ComplexControl control,
                                const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget)
{
    // Any complex option: Qt's own and the library's have a type from
    // SO_Complex up.
    const bool complex = option && option->type >= QStyleOption::SO_Complex &&
                         option->version >= QStyleOptionComplex::Version;
    // Returns true for each of the library's complex controls, drawn or not, and false for any
    // other.
    switch (static_cast<ExtendedComplexControl>(control)) {
    case CC_IconButton:
        drawShownEnabled(ownOption<IconButtonOption>(option), widget,
                         [&](const IconButtonOption& o) { drawIconButton(o, painter); });
        return true;
    case CC_DockSeparators:
        drawShownEnabled(ownOption<DockSeparatorsOption>(option), widget,
                         [&](const DockSeparatorsOption& o) { drawDockSeparators(o, painter); });
        return true;
    case CC_DockAreaFrame:
        drawShownEnabled(ownOption<DockAreaOption>(option), widget,
                         [&](const DockAreaOption& o) { drawDockAreaFrame(o, painter); });
        return true;
    case CC_InsetFrame:
        if (complex) {
            painter->setPen(activeColor(*option, QPalette::Midlight));
            // One pixel in at the top-left and two at the bottom-right: (0,0)-(99,49) gives
            // (1,1)-(97,47).
            painter->drawRect(QRect(option->rect.topLeft() + QPoint(1, 1), option->rect.bottomRight() - QPoint(2, 2)));
        }
        return true;
    case CC_DockTitleBar:
        drawShownEnabled(ownOption<DockTitleOption>(option), widget,
                         [&](const DockTitleOption& o) { drawDockTitleBar(style, o, painter); });
        return true;
    case CC_ColorPair:
    case CC_ColorPairCompact:
        drawShownEnabled(ownOption<ColorPairOption>(option), widget, [&](const ColorPairOption& o) {
            // Both ids share one option class; only the compact id selects the compact pieces.
            drawColorPair(style, o, static_cast<ExtendedComplexControl>(control) == CC_ColorPairCompact, painter,
                          widget);
        });
        return true;
    case CC_ChannelSlider:
        drawShownEnabled(ownOption<ChannelSliderOption>(option), widget,
                         [&](const ChannelSliderOption& o) { drawChannelSlider(style, o, painter, widget); });
        return true;
    default:
        return false;
    }
}

} // namespace Style
} // namespace Selvo

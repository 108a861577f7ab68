// The GUI kit's own elements in the flat look: item and notice panels,
// button outlines and highlights, the drop-down arrow, the floating frame,
// handle and popup panels, colour and tab buttons, the dock lines and title
// strip, the chamfered inset frame, the colour pairs and the channel slider.
// Each element is drawn inside a painter save/restore.

#include "FlatStyleComplex.h"

#include "ExtendedElements.h"
#include "ExtendedOptions.h"
#include "FlatComplexConstants.h"
#include "FlatMetrics.h"
#include "GuiKit.h"
#include "ModernStyle.h"
#include "Palette.h"
#include "StyleManager.h"
#include "StylePainting.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QWidget>

namespace Selvo {
namespace Style {

using namespace FlatComplex;

namespace {

// Yields null both when the option is null and when its type (and, for the kit's versioned
// options, its version) does not match T, so each caller's single if guards both cases.
template <class T>
const T* ownOption(const QStyleOption* option)
{
    return qstyleoption_cast<const T*>(option);
}

// Reads the colour from the style's extended palette; the fallback, black unless given, is passed
// on to getColor.
QColor extended(const ModernStyle& style, Skin::ColorId id, const QColor& fallback = QColor(Qt::black))
{
    return style.extendedPalette()->getColor(id, fallback);
}

// Same as extended, but through the global Skin lookup instead of the style's own palette.
QColor skin(Skin::ColorId id, const QColor& fallback = QColor(Qt::black))
{
    return Skin::getColor(id, fallback);
}

// Returns a path rather than drawing, because callers need fillPath and strokePath, which only
// take paths; the radius is the same on both axes.
QPainterPath roundedPath(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// ---- primitives

void drawNoticePanel(const ModernStyle& style, const QStyleOption& option, QPainter* painter)
{
    const QColor c = extended(style, Skin::NotificationsNewsItemBackgroundColor);
    // Pen and brush share one colour, so the outline melts into the fill and only the antialiased
    // rounded edge is seen.
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(c);
    painter->setBrush(c);
    painter->drawRoundedRect(QRectF(option.rect), NoticePanel_Radius, NoticePanel_Radius);
}

void drawButtonOutline(const QStyleOption& option, QPainter* painter)
{
    const QRect& r = option.rect;
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QBrush(skin(Skin::ComboBoxFrameColor)), ButtonOutline_PenWidth));
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The rectangle shrinks by the inset on all four sides, so its width and height each lose
    // twice the inset.
    const double i = ButtonOutline_Inset;
    painter->drawRoundedRect(QRectF(r.x() + i, r.y() + i, r.width() - 2 * i, r.height() - 2 * i),
                             ButtonOutline_Radius, ButtonOutline_Radius);
}

void drawButtonHighlight(const QStyleOption& option, QPainter* painter)
{
    QColor c = skin(Skin::MenuItemHighlight);
    c.setAlpha(ButtonHighlight_Alpha);
    const QRect& r = option.rect;
    const double i = ButtonHighlight_Inset;
    // fillPath leaves the current pen unused, so the highlight has no outline; only the
    // translucent highlight colour is laid over the button.
    painter->fillPath(roundedPath(QRectF(r.x() + i, r.y() + i, r.width() - 2 * i, r.height() - 2 * i),
                                  ButtonHighlight_Radius),
                      c);
}

void drawDropDownArrow(const ModernStyle& style, const DropDownArrowOption& arrow, QPainter* painter)
{
    // Only the bounding box of the option's polygon is used; the polygon's own shape is never
    // drawn.
    const double sc = StyleManager::StyleScale();
    const QRect b = arrow.polygon.boundingRect();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The point handed on is the box's centre, moved left by DropDownArrow_Left and up by
    // DropDownArrow_Up, each times the style scale; the picture is always the normal arrow,
    // whatever the button state.
    style.PrintPixmapFromCache(painter, style.ownPicture(FlatPictures::ArrowDownNormal),
                               QPointF(b.x() + b.width() / 2.0 - DropDownArrow_Left * sc,
                                       b.y() + b.height() / 2.0 - DropDownArrow_Up * sc));
}

void drawFloatingFrame(const FloatingFrameOption& frame, QPainter* painter)
{
    const QColor window = frame.palette.color(QPalette::Window);
    painter->setPen(window);
    painter->setBrush(window);
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The radius is rounded to whole pixels after scaling, and both rectangles share it.
    const int r = qRound(StyleManager::StyleScale() * FloatingFrame_Radius);
    // Both rectangles are one pixel wider and taller than frameRect, and they are placed from
    // fixed origins rather than from frameRect's own position.
    const double w = frame.frameRect.width() + 1;
    const double h = frame.frameRect.height() + 1;
    painter->drawRoundedRect(QRectF(FloatingFrame_Origin, FloatingFrame_Origin, w, h), r, r);
    // The brush is still the window colour, so this second rectangle fills again before its border
    // is stroked; only the origin constants set how far the line sits from the body.
    painter->setPen(skin(Skin::FloatingDockFrameColor));
    painter->drawRoundedRect(QRectF(FloatingFrame_LineOrigin, FloatingFrame_LineOrigin, w, h), r, r);
}

// ---- control elements

void drawHandlePanel(const ModernStyle& style, const HandlePanelOption& panel, QPainter* painter,
                     const QWidget* widget)
{
    const QRect cr = widget->contentsRect();
    const double sc = StyleManager::StyleScale();
    const QColor window = panel.palette.color(QPalette::Active, QPalette::Window);
    painter->setPen(window);
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The panel covers the widget's contents rectangle, with its height grown by
    // HandlePanel_HeightCut times the scale, truncated to an int, before it is rounded.
    const QPainterPath path =
        roundedPath(QRectF(cr.x(), cr.y(), cr.width(), cr.height() + int(HandlePanel_HeightCut * sc)),
                    HandlePanel_Radius);
    painter->fillPath(path, window);
    // The path is filled and then stroked in the same window colour, so the antialiased edge
    // matches the fill.
    painter->drawPath(path);
    // Antialiasing is switched off before the handle is drawn, so the handle primitive starts with
    // plain pixel lines.
    painter->setRenderHint(QPainter::Antialiasing, false);
    if (!panel.hasHandle)
        return;
    const QRect handle = style.subElementRect(QStyle::SE_ToolBarHandle, &panel, widget);
    // An invalid rectangle from subElementRect means there is no room for a handle, and nothing
    // more is drawn.
    if (!handle.isValid())
        return;
    // The caller's option takes the handle's place, as the kit's widgets
    // expect after the call.
    auto& moved = const_cast<HandlePanelOption&>(panel);
    moved.rect = handle;
    style.drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &moved, painter, widget);
}

void drawPopupPanel(QPainter* painter, const QWidget* widget)
{
    const int w = widget->width();
    const int h = widget->height();
    painter->setPen(skin(Skin::WindowBorder));
    painter->setBrush(skin(Skin::WindowBase));
    // QRect built from two points includes its bottom-right corner, so the frame is w -
    // PopupPanel_FrameCut + 1 pixels wide; the shadow rectangle uses its own cut, and the shadow
    // is painted after the frame.
    painter->drawRect(QRect(QPoint(0, 0), QPoint(w - PopupPanel_FrameCut, h - PopupPanel_FrameCut)));
    GUI::drawDropShadowRounded(painter, QRect(QPoint(0, 0), QPoint(w - PopupPanel_ShadowCut, h - PopupPanel_ShadowCut)),
                               PopupPanel_ShadowWidth, PopupPanel_ShadowRadius, PopupPanel_ShadowOpacity);
}

void drawColorButton(const ModernStyle& style, const ColorButtonOption& button, QPainter* painter,
                     const QWidget* widget)
{
    const QRectF q(button.swatchRect);
    const double x = q.x(), y = q.y(), w = q.width(), h = q.height();
    const double sc = StyleManager::StyleScale();
    // The pen width p is the scale rounded to whole pixels, e.g. scale 1.5 gives p = 2.
    const double p = qRound(sc);
    const double radius = ColorButton_Radius * sc;
    // A fake-disabled widget is shown enabled, as everywhere else.
    const bool disabled = widget->testAttribute(Qt::WA_Disabled) && !StyleManager::GetFakeDisabledState(widget, false);
    const QPalette& palette = widget->palette();
    if (button.framed) {
        const QBrush fill = disabled ? palette.brush(QPalette::Window)
                                     : button.useColor ? QBrush(button.color) : QBrush(button.pattern);
        painter->setBrush(fill);
        painter->setPen(QPen(QBrush(palette.color(QPalette::Active, QPalette::Mid)), p));
        painter->setRenderHint(QPainter::Antialiasing, true);
        // The fill sits 1.5p inside each edge; with p = 2 that is 3 pixels in, leaving room for
        // the outer ring drawn next.
        painter->drawRoundedRect(QRectF(x + 1.5 * p, y + 1.5 * p, w - 3 * p, h - 3 * p), radius, radius);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QBrush(extended(style, Skin::SpinBoxFrameColor)), p));
        // The ring's centre line lies p/2 inside the swatch, so a p-wide pen just reaches its
        // edge; its corner radius grows by p so it follows the inner shape at a constant distance.
        painter->drawRoundedRect(QRectF(x + p / 2, y + p / 2, w - p, h - p), radius + p, radius + p);
    } else {
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(QBrush(QColor(disabled ? Qt::gray : Qt::black)), p));
        painter->setBrush(Qt::NoBrush);
        const QRectF outer(x + p / 2, y + p / 2, w - p, h - p);
        painter->drawRoundedRect(outer, radius, radius);
        // The outline pen is still set, so the inner swatch is outlined as well as filled; with no
        // colour it shows a grey diagonal cross.
        painter->setBrush(disabled ? palette.brush(QPalette::Window)
                                   : button.useColor ? QBrush(button.color) : QBrush(Qt::gray, Qt::DiagCrossPattern));
        const double i = ColorButton_SwatchInset;
        painter->drawRoundedRect(outer.adjusted(i, i, -i, -i), radius, radius);
    }
    painter->setRenderHint(QPainter::Antialiasing, false);
    if (button.focused) {
        // A marching outline: white under the caller's dashed pen.
        const double e = 2 * p + 0.5;
        const QRectF ring(x + e, y + e, w - 2 * e, h - 2 * e);
        const double ringRadius = radius - (p / 2 + 0.5);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QColor(Qt::white));
        painter->drawRoundedRect(ring, ringRadius, ringRadius);
        QPen dashed = button.focusPen;
        // The dash offset comes from the option, so the caller can move the dashes between paints
        // while the white line underneath fills the gaps.
        dashed.setDashOffset(button.focusDashOffset);
        painter->setPen(dashed);
        painter->drawRoundedRect(ring, ringRadius, ringRadius);
    }
}

void drawTabButton(const ModernStyle& style, const TabButtonOption& tab, QPainter* painter, const QWidget* widget)
{
    const QPalette& palette = widget->palette();
    // The whole tab is cleared to the window colour first, so earlier hover dashes or lines do not
    // stay behind.
    painter->fillRect(tab.rect, palette.color(QPalette::Window));
    const QColor c = extended(style, Skin::TabLineHighlight, palette.color(QPalette::Dark));
    // The previous antialiasing hint is kept and restored before the text is drawn, so the label
    // is rendered with the caller's setting.
    const bool hadAntialiasing = painter->testRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::Antialiasing, true);
    const double sc = StyleManager::StyleScale();
    const double p = qRound(sc);
    const double k = TabButton_CornerRadius * sc;
    // a is half the pen width, which keeps every stroke inside the tab; side, 1.5p, is where the
    // vertical edges stand. At scale 1: p = 1, a = 0.5, side = 1.5.
    const double a = p / 2;
    const double W = tab.rect.width();
    const double H = tab.rect.height();
    const double side = 1.5 * p;
    const QPen pen(QBrush(c), p, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    if (tab.selected) {
        // Feet at both sides, the upper corners rounded.
        QPainterPath path;
        path.moveTo(a, H - a);
        path.lineTo(side, H - a);
        path.lineTo(side, k + a);
        // The first arc starts at the left edge, k below the top, and sweeps 90 degrees clockwise
        // to the top edge, k to the right; the second mirrors it at the right edge.
        path.arcTo(QRectF(side, a, 2 * k, 2 * k), 180, -90);
        path.lineTo(W - side - k, a);
        path.arcTo(QRectF(W - side - 2 * k, a, 2 * k, 2 * k), 90, -90);
        path.lineTo(W - side, H - a);
        // The path ends in a foot reaching to W - a, matching the one that began at a, so a
        // selected tab's outline meets the baseline of its neighbours.
        path.lineTo(W - a, H - a);
        painter->drawPath(path);
    } else {
        if (tab.hovered) {
            QPen dashes = pen;
            dashes.setColor(Qt::gray);
            dashes.setStyle(Qt::DashLine);
            painter->setPen(dashes);
            // The hover outline is an open, square-cornered polyline with its coordinates
            // truncated to ints; it has no bottom edge, because the full-width baseline below is
            // drawn over it.
            const QPoint outline[] = {{int(side), int(H - a)}, {int(side), int(a)}, {int(W - side), int(a)},
                                      {int(W - side), int(H - a)}};
            painter->drawPolyline(outline, 4);
            painter->setPen(pen);
        }
        painter->drawLine(QPointF(a, H - a), QPointF(W - a, H - a));
    }
    painter->setRenderHint(QPainter::Antialiasing, hadAntialiasing);
    QFont font = tab.font;
    // Only the weight changes between states: bold for the selected tab, normal for the others.
    font.setWeight(tab.selected ? TabButton_BoldWeight : TabButton_NormalWeight);
    painter->setFont(font);
    // The label is centred in the whole tab rectangle and drawn by the application style, which
    // greys it when tab.enabled is false.
    QApplication::style()->drawItemText(painter, tab.rect, Qt::AlignCenter, palette, tab.enabled, tab.text,
                                        QPalette::ButtonText);
}

// ---- complex controls

void drawDockSeparators(const DockSeparatorsOption& option, QPainter* painter)
{
    painter->setPen(option.palette.color(QPalette::Active, QPalette::Midlight));
    // Returns null for an index past the list's end, for entries that are not MainWindowItem and
    // for empty entries, so lists of different lengths are fine.
    const auto item = [](const QList<QLayoutItem*>& list, int i) -> GUI::MainWindowItem* {
        if (i >= list.size())
            return nullptr;
        auto* entry = dynamic_cast<GUI::MainWindowItem*>(list.at(i));
        return entry && !entry->isEmpty() ? entry : nullptr;
    };
    const auto margins = [](GUI::MainWindowItem* entry) {
        // An item without a widget counts as having zero margins, so no line is drawn for it.
        return entry->widget() ? entry->widget()->contentsMargins() : QMargins();
    };
    // The loop runs to the length of the top list, and that index is looked up in all four lists.
    for (int i = 0; i < option.top.size(); ++i) {
        if (auto* top = item(option.top, i)) {
            const QRect r = top->lineDockRect();
            const QMargins m = margins(top);
            // Lines go only on sides where the item's widget has a positive contents margin; for
            // top items they start one pixel above the dock rectangle.
            if (m.left() > 0)
                painter->drawLine(r.left(), r.top() - 1, r.left(), r.bottom());
            if (m.right() > 0)
                painter->drawLine(r.right(), r.top() - 1, r.right(), r.bottom());
        }
        if (auto* bottom = item(option.bottom, i)) {
            const QRect r = bottom->lineDockRect();
            const QMargins m = margins(bottom);
            if (m.left() > 0)
                painter->drawLine(r.left(), r.top() - 1, r.left(), r.bottom() - 1);
            if (m.right() > 0)
                painter->drawLine(r.right(), r.top() - 1, r.right(), r.bottom() + 1);
        }
        // Left and right items get horizontal lines, at the top and the bottom, instead of
        // vertical ones.
        for (const QList<QLayoutItem*>* side : {&option.left, &option.right}) {
            if (auto* entry = item(*side, i)) {
                const QRect r = entry->lineDockRect();
                const QMargins m = margins(entry);
                if (m.top() > 0)
                    painter->drawLine(r.left(), r.top(), r.right(), r.top());
                if (m.bottom() > 0)
                    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            }
        }
    }
}

void drawDockAreaFrame(const DockAreaOption& area, QPainter* painter)
{
    painter->setPen(area.palette.color(QPalette::Active, QPalette::Midlight));
    // right() and bottom() are inclusive, and the lines are drawn from 0, so they assume the
    // painter's origin is at the area's top-left corner.
    const int x2 = area.rect.right();
    const int y2 = area.rect.bottom();
    switch (area.area) {
    case Qt::LeftDockWidgetArea:
    case Qt::RightDockWidgetArea:
        painter->drawLine(0, y2, x2, y2);
        if (area.leftMargin > 0)
            painter->drawLine(0, 0, 0, y2);
        if (area.rightMargin > 0)
            painter->drawLine(x2, 0, x2, y2);
        // Side areas also underline their separator rectangle, but only when it is valid.
        if (area.separatorRect.isValid()) {
            const QRect& s = area.separatorRect;
            painter->drawLine(s.left(), s.bottom(), s.right(), s.bottom());
        }
        return;
    case Qt::TopDockWidgetArea:
    case Qt::BottomDockWidgetArea:
        // In top and bottom areas the side lines start DockArea_SideLineRise pixels above the
        // area, at a negative y.
        painter->drawLine(0, -DockArea_SideLineRise, 0, y2);
        painter->drawLine(x2, -DockArea_SideLineRise, x2, y2);
        if (area.topMargin > 0)
            painter->drawLine(0, 0, x2, 0);
        if (area.bottomMargin > 0)
            painter->drawLine(0, y2, x2, y2);
        return;
    default:
        painter->drawLine(0, 0, 0, y2);
        painter->drawLine(x2, 0, x2, y2);
        return;
    }
}

void drawInsetFrame(const ModernStyle& style, const QStyleOptionComplex& option, QPainter* painter)
{
    painter->setPen(option.palette.color(QPalette::Window));
    // The chamfer is scaled by the style's DPI factor and rounded to whole pixels.
    const double c = qRound(style.dpiScaled(InsetFrame_Chamfer));
    // right minus left is one less than the width, so the octagon's far edges lie on the last
    // pixel column and row.
    const double w = option.rect.right() - option.rect.left();
    const double h = option.rect.bottom() - option.rect.top();
    QPainterPath path;
    // The eight corners cut off each rectangle corner at 45 degrees by c pixels; the last point
    // returns to the first to close the outline.
    path.moveTo(0, c);
    path.lineTo(c, 0);
    path.lineTo(w - c, 0);
    path.lineTo(w, c);
    path.lineTo(w, h - c);
    path.lineTo(w - c, h);
    path.lineTo(c, h);
    path.lineTo(0, h - c);
    path.lineTo(0, c);
    painter->drawPath(path);
}

void drawDockTitleBar(const DockTitleOption& title, QPainter* painter)
{
    // t is the strip's height: the fill covers rows 0 to t - 1, and the lines and text are placed
    // from it.
    const int t = title.titleHeight;
    const int w = title.rect.right() - title.rect.left();
    const QColor fill = title.ownColor ? title.titleColor : title.palette.color(QPalette::Active, QPalette::Window);
    if (title.chamfered) {
        // The two upper corners cut by a two-pixel stair.
        QRegion clip(QRect(QPoint(0, 2), QPoint(w, t - 1)));
        clip += QRect(QPoint(1, 1), QPoint(w - 1, t - 1));
        clip += QRect(QPoint(2, 0), QPoint(w - 2, t - 1));
        painter->setClipRegion(clip);
    }
    painter->fillRect(QRect(QPoint(0, 0), QPoint(w, t - 1)), fill);
    // Clipping is switched off right after the fill, so the lines and text below are never cut by
    // the stair.
    painter->setClipping(false);
    painter->setPen(skin(Skin::TabLineHighlight, title.palette.color(QPalette::Dark)));
    painter->drawLine(0, t - DockTitle_LineRaise, title.rect.right(), t - DockTitle_LineRaise);
    painter->setPen(title.palette.color(QPalette::Active, QPalette::Midlight));
    if (!title.noBottomLine)
        painter->drawLine(0, title.rect.bottom(), title.rect.right(), title.rect.bottom());
    // Only the value 1 shows the title; any other value leaves the strip without text.
    if (title.showTitle == 1) {
        QFont font = painter->font();
        font.setWeight(DockTitle_Weight);
        painter->setFont(font);
        // The text colour is chosen by windowTextOn against the actual fill, which may be the
        // title's own colour.
        painter->setPen(windowTextOn(title, fill));
        painter->drawText(QRect(QPoint(DockTitle_TextLeft, 0), QPoint(w - DockTitle_TextRight, t - DockTitle_TextBottom)),
                          Qt::AlignLeft | Qt::AlignVCenter, title.title);
    }
}

void drawColorPair(const ModernStyle& style, const ColorPairOption& pair, bool compact, QPainter* painter,
                   const QWidget* widget)
{
    // Picks the compact or the wide sub-element id and asks the style for its rectangle, so all
    // four areas follow subElementRect.
    const auto rect = [&](ExtendedSubElement wide, ExtendedSubElement small) {
        return QRectF(style.subElementRect(QStyle::SubElement(compact ? small : wide), &pair, widget));
    };
    const QRectF back = rect(SE_ColorPairBackground, SE_CompactPairBackground);
    const QRectF front = rect(SE_ColorPairForeground, SE_CompactPairForeground);
    const QRectF white = rect(SE_ColorPairWhite, SE_CompactPairWhite);
    const QRectF black = rect(SE_ColorPairBlack, SE_CompactPairBlack);
    // The corner radius is scaled by the style's DPI factor and rounded, and all rounded shapes
    // here share it.
    const double rad = qRound(style.dpiScaled(ColorPair_Radius));
    const QColor fc = extended(style, Skin::OnKeyBoardFocusColor);
    const bool focus = pair.state & QStyle::State_HasFocus;
    const QPen focusPen(QBrush(fc), ColorPair_FocusPenWidth);

    // Outlines here are outlines only, whatever brush the caller left.
    painter->setBrush(Qt::NoBrush);
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath backPath = roundedPath(back, rad);
    painter->fillPath(backPath, pair.background);
    // The background square is stroked with whatever pen the painter already holds, then given a
    // WindowBase ring one pixel inside.
    painter->strokePath(backPath, painter->pen());
    painter->setPen(skin(Skin::WindowBase));
    painter->drawRoundedRect(back.adjusted(1, 1, -1, -1), rad, rad);
    if (focus) {
        painter->setPen(focusPen);
        painter->drawRoundedRect(back, rad, rad);
    }
    // The foreground square gets a one-pixel black cosmetic outline just outside it and a white
    // stroke on its own edge, so it stands out on any background colour.
    const QRectF enlarged = front.adjusted(-1, -1, 1, 1);
    painter->setPen(QPen(QBrush(QColor(Qt::black)), 0));
    painter->drawRoundedRect(enlarged, rad, rad);
    painter->setPen(QColor(Qt::white));
    const QPainterPath frontPath = roundedPath(front, rad);
    painter->fillPath(frontPath, pair.foreground);
    painter->strokePath(frontPath, painter->pen());
    if (focus) {
        painter->setPen(focusPen);
        // With focus, rings are drawn on both the background square and the enlarged foreground
        // square.
        painter->drawRoundedRect(enlarged, rad, rad);
    }
    // Antialiasing is off for the two small squares, so their one-pixel edges stay sharp.
    painter->setRenderHint(QPainter::Antialiasing, false);

    painter->setPen(QColor(Qt::black));
    painter->fillRect(white, Qt::white);
    painter->drawRect(white);
    painter->setPen(QColor(Qt::white));
    painter->fillRect(black, Qt::black);
    painter->drawRect(black);
    if (focus) {
        painter->setPen(QPen(QBrush(fc), ColorPair_FocusPenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The focus frame encloses the white and black squares together, as one rectangle joining
        // both.
        painter->drawRect(white.united(black));
    }
}

void drawChannelSlider(const ModernStyle& style, const ChannelSliderOption& slider, QPainter* painter,
                       const QWidget* widget)
{
    const double sc = StyleManager::StyleScale();
    // The bar height t/2 uses integer division, e.g. a thickness of 13 gives rows 1..6 for the
    // fill.
    const int t = style.pixelMetric(QStyle::PM_SliderControlThickness, &slider, widget);
    const QRect cr = widget->contentsRect();
    const int m = slider.margin;
    const int v = slider.markerPosition;
    painter->fillRect(QRect(QPoint(cr.left() + m, 1), QPoint(cr.right() - m, t / 2)), slider.barBrush);
    painter->setPen(QColor(Qt::darkGray));
    painter->setBrush(Qt::NoBrush);
    // The border starts one pixel left of and above the fill, so the fill sits inside it.
    painter->drawRect(QRect(QPoint(cr.left() + m - 1, 0), QPoint(cr.right() - m, t / 2)));
    painter->setPen(QPen(QBrush(skin(Skin::RGBSliderHandleColor)), ChannelSlider_PenWidth));
    painter->setBrush(QColor(Qt::white));
    painter->setRenderHint(QPainter::Antialiasing, true);
    // lift is the scale truncated, e.g. 1.5 gives 1; it raises the whole marker.
    const int lift = int(sc);
    // The margin m also sets the marker's size: with m = 3, v = 10 and lift 1, the apex is at (13,
    // 4) and the base runs from (10, 10) to (16, 10), so v is the marker's left edge, not its
    // centre.
    const QPoint marker[] = {{v + m, 2 * m - 1 - lift}, {v, 3 * m + 2 - lift}, {v + 2 * m, 3 * m + 2 - lift}};
    painter->drawPolygon(marker, 3, Qt::OddEvenFill);
}

} // namespace

bool drawFlatExtendedPrimitive(const ModernStyle& style, QStyle::PrimitiveElement element,
                               const QStyleOption* callerOption, QPainter* painter, const QWidget* widget)
{
    // Elements this function does not own return false so the caller can draw them another way;
    // owned ones return true even when nothing is drawn.
    switch (unsigned(element)) {
    case PE_ItemPanel: case PE_NoticePanel: case PE_ButtonOutline: case PE_ButtonHighlight:
    case PE_DropDownArrow: case PE_FloatingFrame:
        break;
    default:
        return false;
    }
    if (!callerOption || !painter)
        return true;
    // option is what DrawingOption gives for the caller's option and widget; every element except
    // the drop-down arrow reads that instead of callerOption.
    const DrawingOption drawing(callerOption, widget);
    const QStyleOption* option = drawing.get();
    // Painter changes made by the draw functions stay inside this scope.
    const PainterIsolation isolation(painter, true);
    switch (unsigned(element)) {
    case PE_ItemPanel:
        if (ownOption<QStyleOptionViewItem>(option))
            painter->fillRect(option->rect, skin(Skin::BrushPresetUncheckedColor));
        break;
    case PE_NoticePanel:
        // A frame option below version 3 is claimed but left undrawn.
        if (const auto* frame = ownOption<QStyleOptionFrame>(option); frame && frame->version >= 3)
            drawNoticePanel(style, *frame, painter);
        break;
    case PE_ButtonOutline:
        if (ownOption<QStyleOptionToolButton>(option))
            drawButtonOutline(*option, painter);
        break;
    case PE_ButtonHighlight:
        if (ownOption<QStyleOptionToolButton>(option))
            drawButtonHighlight(*option, painter);
        break;
    case PE_DropDownArrow:
        // The polygon is read from the caller's own option: a fake-disabled
        // copy is a plain tool-button option without it.
        if (const auto* arrow = ownOption<QStyleOptionToolButton>(callerOption);
            arrow && arrow->version >= DropDownArrowOption::Version)
            drawDropDownArrow(style, *static_cast<const DropDownArrowOption*>(arrow), painter);
        break;
    case PE_FloatingFrame:
        // Floating frames are drawn only while IsModernStyle() holds; otherwise they are claimed
        // and left blank.
        if (const auto* frame = ownOption<FloatingFrameOption>(option); frame && IsModernStyle())
            drawFloatingFrame(*frame, painter);
        break;
    }
    return true;
}

bool drawFlatExtendedControl(const ModernStyle& style, QStyle::ControlElement element, const QStyleOption* callerOption,
                             QPainter* painter, const QWidget* widget)
{
    switch (unsigned(element)) {
    case CE_HandlePanel: case CE_PopupPanel: case CE_ColorButton: case CE_TabButton:
        break;
    default:
        return false;
    }
    // Each of these reads the widget: without one nothing is drawn.
    if (!painter || !widget)
        return true;
    const DrawingOption drawing(callerOption, widget);
    const QStyleOption* option = drawing.get();
    const PainterIsolation isolation(painter, true);
    switch (unsigned(element)) {
    case CE_HandlePanel:
        // The handle panel takes the caller's own option, so the handle rectangle written in
        // drawHandlePanel reaches the caller's object.
        if (const auto* panel = ownOption<HandlePanelOption>(callerOption))
            drawHandlePanel(style, *panel, painter, widget);
        break;
    case CE_PopupPanel:
        // The popup panel reads only the widget's size and the skin colours, so it is drawn even
        // without an option.
        drawPopupPanel(painter, widget);
        break;
    case CE_ColorButton:
        if (const auto* button = ownOption<ColorButtonOption>(option))
            drawColorButton(style, *button, painter, widget);
        break;
    case CE_TabButton:
        if (const auto* tab = ownOption<TabButtonOption>(option))
            drawTabButton(style, *tab, painter, widget);
        break;
    }
    return true;
}

bool drawFlatExtendedComplexControl(const ModernStyle& style, QStyle::ComplexControl control,
                                    const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget)
{
    // Unlike the two functions above there is no painter check; every owned control returns true,
    // whether or not its option matched.
    switch (unsigned(control)) {
    case CC_DockSeparators:
        if (const auto* separators = ownOption<DockSeparatorsOption>(option))
            drawDockSeparators(*separators, painter);
        return true;
    case CC_DockAreaFrame:
        if (const auto* area = ownOption<DockAreaOption>(option))
            drawDockAreaFrame(*area, painter);
        return true;
    case CC_InsetFrame:
        // Any complex option is accepted here: the check is only on the type value, with no cast
        // to a more specific class.
        if (option && option->type >= QStyleOption::SO_Complex)
            drawInsetFrame(style, *option, painter);
        return true;
    case CC_DockTitleBar:
        if (const auto* title = ownOption<DockTitleOption>(option))
            drawDockTitleBar(*title, painter);
        return true;
    case CC_ColorPair:
    case CC_ColorPairCompact:
        if (const auto* pair = ownOption<ColorPairOption>(option))
            drawColorPair(style, *pair, unsigned(control) == CC_ColorPairCompact, painter, widget);
        return true;
    case CC_ChannelSlider:
        // The channel slider needs a widget for its contents rectangle and its thickness metric,
        // so without one it is claimed but not drawn.
        if (const auto* slider = ownOption<ChannelSliderOption>(option); slider && widget)
            drawChannelSlider(style, *slider, painter, widget);
        return true;
    default:
        return false;
    }
}

} // namespace Style
} // namespace Selvo

// Primitive elements in the flat look: panels filled with the style's
// extended colours, thin frames and antialiased rounded rectangles whose
// radii and widths follow the UI scale, and a keyboard-focus ring in the
// extended colour OnKeyBoardFocusColor. Check boxes and radio buttons are
// the only pictures.

#include "ModernStyle.h"

#include "FlatMetrics.h"
#include "FlatStyleComplex.h"
#include "Palette.h"
#include "SkinMetrics.h"
#include "StylePainting.h"

#include <QGuiApplication>
#include <QPainter>
#include <qdrawutil.h>
#include <QPainterPath>
#include <QStyleOption>

namespace Selvo {
namespace Style {

namespace {

// An integer rectangle from its corners.
QRect corners(int x1, int y1, int x2, int y2)
{
    // Corners are inclusive, so corners(0,0,9,9) is 10x10.
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

QPen pen(const QColor& colour, double width)
{
    return QPen(QBrush(colour), width);
}

// The shape a tool-button body follows: its own, else its parent's.
QString toolShape(const QWidget* widget)
{
    // The parent is consulted only when the widget is non-null and its own shape is empty.
    QString shape = widgetShape(widget);
    if (shape.isEmpty() && widget)
        shape = widgetShape(widget->parentWidget());
    return shape;
}

bool flag(const QWidget* widget, const char* name)
{
    // False for a null widget and for a property that is unset or false.
    return widget && widget->property(name).toBool();
}

// A field or button body: an antialiased rounded rectangle filled with fill
// and outlined in frame, inside rect; the keyboard-focus outline is two
// pixels wide at any scale.
void drawRoundedField(QPainter* painter, const QRect& rect, const QColor& fill, const QColor& frame, bool focus,
                      double scale)
{
    PainterIsolation isolation(painter, false);
    // The focus width is fixed, while the frame width scales and rounds: a frame width of 1 at
    // scale 1.5 gives qRound(1.5)=2.
    const double p = focus ? FlatMetrics::Focus_PenWidth : qRound(FlatMetrics::Frame_PenWidth * scale);
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(pen(frame, p));
    painter->setBrush(fill);
    const double radius = FlatMetrics::Field_Radius * scale;
    // Inset by half the pen so the stroke stays inside rect: a 0,0 80x24 rectangle with p=2 is
    // drawn at 1,1 78x22.
    painter->drawRoundedRect(QRectF(rect.left() + p / 2, rect.top() + p / 2, rect.width() - p, rect.height() - p),
                             radius, radius);
    painter->setRenderHint(QPainter::Antialiasing, antialiased);
}

void drawTabWidgetFrame(const QStyleOptionTabWidgetFrame& frame, QPainter* painter, const QWidget* widget)
{
    using namespace FlatProperties;
    PainterIsolation isolation(painter, true);
    QRect r = frame.rect;
    if (widget) {
        const QMargins m = widget->contentsMargins();
        // The widget's contents margins shrink the area that is filled and framed.
        r = corners(r.left() + m.left(), r.top() + m.top(), r.right() - m.right(), r.bottom() - m.bottom());
    }
    const QBrush window = frame.palette.brush(QPalette::Current, QPalette::Window);
    painter->fillRect(r, window);
    painter->setPen(frame.palette.color(QPalette::Current, QPalette::Midlight));
    painter->setBrush(Qt::NoBrush);
    painter->setBackground(window);
    const QTabBar::Shape side = frame.shape;
    // For south, west and east tabs, the edge facing the tabs is pulled in one pixel; north tabs
    // keep theirs.
    if (TabShape::south(side))
        r.setBottom(r.bottom() - 1);
    else if (TabShape::west(side))
        r.setLeft(r.left() + 1);
    else if (TabShape::east(side))
        r.setRight(r.right() - 1);

    const QString shape = widgetShape(widget);
    // These two shapes keep the fill but draw only the line on the tab side.
    if (shape == QLatin1String(selvoShapeBorderNone) || shape == QLatin1String(selvoShapeScrollOver)) {
        // Only the line along the tabs.
        if (TabShape::south(side))
            painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        else if (TabShape::west(side))
            painter->drawLine(r.left(), r.top(), r.left(), r.bottom());
        else if (TabShape::east(side))
            painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
        else
            painter->drawLine(r.left(), r.top(), r.right(), r.top());
        return;
    }
    // Only TriangularNorth is handled here, not RoundedNorth. After the clip is set, r is widened
    // one pixel on each side, so drawRect's side lines land outside the clip.
    if (shape == QLatin1String(selvoShapeBorderOver) && side == QTabBar::TriangularNorth) {
        // The side lines fall outside the clip: only top and bottom show.
        painter->setClipRect(r);
        r.adjust(-1, 0, 1, 0);
    }
    // The properties are checked in this order and only the first one set applies. RawDialogTabs
    // draws top and bottom lines, RawDialogTabsIns only the top, OffsetLeftTabBorder a box moved
    // one pixel left; otherwise a full box.
    if (flag(widget, RawDialogTabs)) {
        painter->drawLine(r.left(), r.top(), r.right(), r.top());
        painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    } else if (flag(widget, RawDialogTabsIns)) {
        painter->drawLine(r.left(), r.top(), r.right(), r.top());
    } else if (flag(widget, OffsetLeftTabBorder)) {
        painter->drawRect(corners(r.left() - 1, r.top(), r.right() - 1, r.bottom() - 1));
    } else {
        // The right and bottom are pulled in by one because a one-pixel pen on drawRect covers one
        // pixel past the rectangle's right and bottom.
        painter->drawRect(corners(r.left(), r.top(), r.right() - 1, r.bottom() - 1));
    }
}

} // namespace

QColor flatToolBody(const ModernStyle& style, const QStyleOption& option, const QWidget* widget)
{
    const ExtendedPalette& colours = *style.extendedPalette();
    const QColor black(Qt::black);
    const QStyle::State state = option.state;
    const QString tool = toolShape(widget);
    if (tool == QLatin1String(selvoShapeToolBtn) || tool == QLatin1String(selvoShapeNone)) {
        // The face: the body colour with a share of the tool highlight.
        using namespace FlatMetrics;
        // The share handed to mergedColors starts from the On or normal percentage and is lowered
        // for pressed and for hovered; both reductions can apply at once.
        int factor = (state & QStyle::State_On) ? ToolPanel_OnPercent : ToolPanel_Percent;
        if (state & QStyle::State_Sunken)
            factor -= ToolPanel_SunkenLess;
        if (state & QStyle::State_MouseOver)
            factor -= ToolPanel_HoverLess;
        // ToolButtonHighlight falls back to the palette's Dark colour, and ButtonNormalColor to
        // black.
        return mergedColors(colours.getColor(Skin::ButtonNormalColor, black),
                            colours.getColor(Skin::ToolButtonHighlight,
                                             option.palette.color(QPalette::Current, QPalette::Dark)),
                            factor);
    }
    // For other shapes, the highlight is used when hovered and enabled, or when checked; otherwise
    // the normal body colour.
    const bool hot = (state & QStyle::State_MouseOver) && (state & QStyle::State_Enabled);
    return colours.getColor(hot || (state & QStyle::State_On) ? Skin::ToolButtonHighlight : Skin::ButtonNormalColor,
                            black);
}

Skin::ColorId flatButtonBody(QStyle::State state)
{
    // A disabled button is always normal. After that, hover beats checked, and checked beats
    // pressed: Enabled|On|MouseOver gives ButtonHoveredColor.
    if (!(state & QStyle::State_Enabled))
        return Skin::ButtonNormalColor;
    if (state & QStyle::State_MouseOver)
        return Skin::ButtonHoveredColor;
    if (state & QStyle::State_On)
        return Skin::ButtonCheckedColor;
    if (state & QStyle::State_Sunken)
        return Skin::ButtonClickedColor;
    return Skin::ButtonNormalColor;
}

void ModernStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* callerOption, QPainter* painter,
                                const QWidget* widget) const
{
    using namespace Skin;
    // A fake-disabled widget is drawn from an enabled copy of the option.
    const DrawingOption drawing(callerOption, widget);
    // From here on, option is the enabled copy when there is one, not callerOption.
    const QStyleOption* option = drawing.get();
    const ExtendedPalette& colours = *extendedPalette();
    // Opaque black is the fallback for every extended colour that is missing.
    const QColor black(QRgb(0xff000000));
    const auto extended = [&](ColorId id) { return colours.getColor(id, black); };

    // The elements listed here need both an option and a painter; every other element is handed
    // on.
    switch (element) {
    case PE_Frame:
    case PE_FrameDockWidget:
    case PE_FrameLineEdit:
    case PE_FrameMenu:
    case PE_FrameTabWidget:
    case PE_PanelButtonCommand:
    case PE_PanelButtonTool:
    case PE_IndicatorCheckBox:
    case PE_IndicatorRadioButton:
    case PE_IndicatorToolBarHandle:
    case PE_IndicatorToolBarSeparator:
    case PE_PanelStatusBar:
        // Drawn here, or not at all without an option.
        if (!option || !painter)
            return;
        break;
    default:
        // The kit's own primitives have a flat look of their own; they make
        // their own enabled copy, from the caller's option.
        if (drawFlatExtendedPrimitive(*this, element, callerOption, painter, widget))
            return;
        // The skinned style gets the enabled copy, not the caller's option.
        SelvoStyle::drawPrimitive(element, option, painter, widget);
        return;
    }

    const QPalette& palette = option->palette;
    const QRect& rect = option->rect;
    const int x1 = rect.left();
    const int y1 = rect.top();
    // right() and bottom() are inclusive, one less than left plus width.
    const int x2 = rect.right();
    const int y2 = rect.bottom();
    const int w = rect.width();
    const int h = rect.height();
    const QString shape = widgetShape(widget);
    const QColor focus = extended(OnKeyBoardFocusColor);
    const bool hasFocus = option->state & State_HasFocus;
    const bool enabled = option->state & State_Enabled;

    switch (element) {
    case PE_Frame: {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        // A missing frame option or a line width of zero or less draws nothing.
        if (!frame || frame->lineWidth <= 0)
            return;
        const int lineWidth = qRound(dpiScaled(frame->lineWidth));
        const bool fill = shape == QLatin1String(selvoShapeRoundFill);
        const bool fillBack = shape == QLatin1String(selvoShapeRoundFillBox);
        // RoundFill is filled with Midlight, RoundFillBox with Window, and RoundBox not at all.
        // Sunken is checked before Raised when choosing the shadow.
        if (fill || fillBack || shape == QLatin1String(selvoShapeRoundBox)) {
            const QFrame::Shadow shadow = (option->state & State_Sunken)  ? QFrame::Sunken
                                          : (option->state & State_Raised) ? QFrame::Raised
                                                                           : QFrame::Plain;
            const QBrush brush = palette.brush(QPalette::Current, fill ? QPalette::Midlight : QPalette::Window);
            // The radius is rounded to whole logical pixels before qDrawStylePanel scales it for
            // the device.
            qDrawStylePanel(painter, rect, palette, shadow, lineWidth, qRound(dpiScaled(FlatMetrics::Frame_Radius)),
                            fill || fillBack ? &brush : nullptr);
        } else {
            qDrawPlainRect(painter, rect, palette.color(QPalette::Current, QPalette::Midlight), lineWidth, nullptr);
        }
        return;
    }
    case PE_FrameDockWidget: {
        PainterIsolation isolation(painter, false);
        painter->setPen(palette.color(QPalette::Active, QPalette::Midlight));
        painter->setBrush(Qt::NoBrush);
        // The dock frame is inset one pixel at the top and left and two at the right and bottom.
        painter->drawRect(corners(x1 + 1, y1 + 1, x2 - 2, y2 - 2));
        return;
    }
    case PE_FrameLineEdit: {
        if (!qstyleoption_cast<const QStyleOptionFrame*>(option))
            return;
        PainterIsolation isolation(painter, false);
        painter->setBrush(palette.brush(QPalette::Current, QPalette::Base));
        const double width = hasFocus ? FlatMetrics::Focus_PenWidth : FlatMetrics::Frame_PenWidth;
        // The modern edit is an antialiased rounded rectangle that does not follow the UI scale.
        // When focused, it shrinks one pixel on each side to hold the wider focus pen.
        if (flag(widget, FlatProperties::LineEditModern)) {
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(pen(hasFocus ? focus : extended(ComboBoxFrameColor), width));
            const double radius = FlatMetrics::LineEdit_Radius;
            painter->drawRoundedRect(hasFocus ? QRectF(x1 + 1, y1 + 1, w - 2, h - 2) : QRectF(rect), radius, radius);
            painter->setRenderHint(QPainter::Antialiasing, false);
        } else {
            painter->setPen(pen(hasFocus ? focus : palette.color(QPalette::Active, QPalette::Midlight), width));
            // Without focus, the rectangle ending at x2-1 and y2-1 makes a one-pixel pen cover
            // exactly from x1 to x2.
            painter->drawRect(hasFocus ? corners(x1 + 1, y1 + 1, x2 - 1, y2 - 1) : corners(x1, y1, x2 - 1, y2 - 1));
        }
        return;
    }
    case PE_FrameMenu: {
        PainterIsolation isolation(painter, false);
        painter->setPen(palette.color(QPalette::Current, QPalette::Midlight));
        painter->setBrush(Qt::NoBrush);
        // The same inclusive-pixel rule as the line-edit frame keeps the outline inside rect.
        painter->drawRect(corners(x1, y1, x2 - 1, y2 - 1));
        return;
    }
    case PE_FrameTabWidget: {
        const auto* frame = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(option);
        if (!frame)
            return;
        // Unknown tab shapes skip the skinned style and go straight to QCommonStyle.
        if (!TabShape::known(frame->shape)) {
            QCommonStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        drawTabWidgetFrame(*frame, painter, widget);
        return;
    }
    case PE_PanelButtonCommand: {
        if (!qstyleoption_cast<const QStyleOptionButton*>(option))
            return;
        const ColorId body = flatButtonBody(option->state);
        const QColor fill = extended(body);
        // The border matches the fill except in the normal state, where ComboBoxFrameColor gives a
        // visible outline. Focus replaces the border colour and the pen width.
        const QColor border = body == ButtonNormalColor ? extended(ComboBoxFrameColor) : fill;
        drawRoundedField(painter, rect, fill, hasFocus ? focus : border, hasFocus, styleScale());
        return;
    }
    case PE_PanelButtonTool: {
        const QString tool = toolShape(widget);
        // dpiScaled(1) is truncated to whole pixels.
        const int d = static_cast<int>(dpiScaled(1));
        // These shapes get one Midlight box filled with flatToolBody and return before the outer
        // frame below.
        if (tool == QLatin1String(selvoShapeToolBtn) || tool == QLatin1String(selvoShapeNone)) {
            PainterIsolation isolation(painter, false);
            painter->setPen(palette.color(QPalette::Active, QPalette::Midlight));
            painter->setBrush(flatToolBody(*this, *option, widget));
            painter->drawRect(corners(x1 + d, y1 + d, x2 - d - 1, y2 - d - 1));
            return;
        }
        const bool on = option->state & State_On;
        const bool hot = (option->state & State_MouseOver) && enabled;
        // An idle button is a flat fill; a hovered or checked one gets rounded highlight panels.
        if (!hot && !on) {
            painter->fillRect(rect, extended(ButtonNormalColor));
        } else {
            PainterIsolation isolation(painter, false);
            const QColor c1 = extended(ToolButtonHighlight);
            const QColor c2 = colours.getColor(TooLButtonBorder, palette.color(QPalette::Current, QPalette::Dark));
            // With x1 0, x2 23 and d 1, inner is 1,1 21x21.
            const QRectF inner(x1 + d, y1 + d, x2 - x1 - 2 * d, y2 - y1 - 2 * d);
            const double radius = FlatMetrics::ToolPanel_Radius;
            // A checked button first fills and strokes the outer rounded rectangle in the border
            // colour, so a rim shows around the inner highlight.
            if (on) {
                painter->setPen(c2);
                painter->setBrush(c1);
                painter->setRenderHint(QPainter::Antialiasing, true);
                QPainterPath outer;
                outer.addRoundedRect(QRectF(rect), radius, radius);
                painter->fillPath(outer, c2);
                painter->drawPath(outer);
                painter->drawRoundedRect(inner, radius, radius);
                painter->setRenderHint(QPainter::Antialiasing, false);
            }
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(c1);
            QPainterPath path;
            path.addRoundedRect(inner, radius, radius);
            painter->fillPath(path, c1);
            painter->drawPath(path);
            painter->setRenderHint(QPainter::Antialiasing, false);
        }
        // The outer frame is skipped for the Tool and ToolBar shapes, for checked buttons and for
        // auto-raise buttons.
        if (tool == QLatin1String(selvoShapeTool) || tool == QLatin1String(selvoShapeToolBar) || on ||
            (option->state & State_AutoRaise))
            return;
        PainterIsolation isolation(painter, false);
        QPen framePen(palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Midlight));
        const int fw = pixelMetric(PM_DefaultFrameWidth, option, widget);
        // A frame width of 1 or less keeps the default pen width. With fw 4, the pen is 2 wide,
        // the top-left inset is 1 and far is (2+1)/2=1.
        if (fw > 1) {
            framePen.setWidth(fw / 2);
            framePen.setJoinStyle(Qt::MiterJoin);
        }
        painter->setPen(framePen);
        painter->setBrush(Qt::NoBrush);
        const int far = (fw / 2 + 1) / 2;
        painter->drawRect(corners(x1 + fw / 4, y1 + fw / 4, x2 - far, y2 - far));
        return;
    }
    case PE_IndicatorCheckBox: {
        // The picture is the skinned style's choice for the state, from
        // this style's folder.
        SelvoStyle::drawPrimitive(element, option, painter, widget);
        if (hasFocus) {
            // The frame must neither fill the box nor leave its pen behind.
            PainterIsolation isolation(painter, false);
            painter->setPen(QPen(QBrush(focus), FlatMetrics::Focus_PenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(corners(x1 + 1, y1 + 1, x2 - 1, y2 - 1));
        }
        return;
    }
    case PE_IndicatorRadioButton: {
        // Without focus, the indicator is drawn unchanged.
        if (!hasFocus) {
            SelvoStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        QStyleOption shifted(*option);
        // With focus, the indicator moves one pixel right. A Window-coloured ring then leaves a
        // gap around it before the focus ring.
        shifted.rect.translate(1, 0);
        SelvoStyle::drawPrimitive(element, &shifted, painter, widget);
        const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::Antialiasing, true);
        QPainterPath ring;
        ring.addEllipse(QRectF(x1 + 1, y1 + 1, w - 2, h - 2));
        painter->strokePath(ring, pen(palette.color(QPalette::Current, QPalette::Window), FlatMetrics::RadioFocus_GapWidth));
        QPainterPath focusRing;
        focusRing.addEllipse(QRectF(x1 + 1, y1, w - 1, h - 1));
        painter->strokePath(focusRing, pen(focus, FlatMetrics::RadioFocus_RingWidth));
        painter->setRenderHint(QPainter::Antialiasing, antialiased);
        return;
    }
    case PE_IndicatorToolBarHandle: {
        // An option of version 0 draws no handle.
        if (option->version < 1)
            return;
        // The pen goes back to the caller's as well.
        PainterIsolation isolation(painter, false);
        // This colour comes from Skin::getColor, not from the style's extended palette.
        painter->setPen(Skin::getColor(ActiveTabHeaderColor, black));
        // A horizontal toolbar gets a line at the right edge; a vertical one gets a line at the
        // bottom.
        if (option->state & State_Horizontal)
            painter->drawLine(x2, y1, x2, y2);
        else
            painter->drawLine(x1, y2, x2, y2);
        return;
    }
    case PE_IndicatorToolBarSeparator: {
        PainterIsolation isolation(painter, false);
        painter->setPen(extended(MenuAndComboboxSplittersColor));
        const QColor base = palette.color(QPalette::Current, QPalette::Base);
        // The separator has two tones: the splitter colour on one edge and Base on the opposite
        // edge. Each line is shortened one pixel at its start and two at its end.
        if (option->state & State_Horizontal) {
            painter->drawLine(x1, y1 + 1, x1, y2 - 2);
            painter->setPen(base);
            painter->drawLine(x2, y1 + 1, x2, y2 - 2);
        } else {
            painter->drawLine(x1 + 1, y1, x2 - 2, y1);
            painter->setPen(base);
            painter->drawLine(x1 + 1, y2, x2 - 2, y2);
        }
        return;
    }
    case PE_PanelStatusBar: {
        PainterIsolation isolation(painter, false);
        // The fill comes from the application palette, not the option's; only the top line uses
        // WindowBase.
        painter->fillRect(rect, QGuiApplication::palette().brush(QPalette::Current, QPalette::Window));
        painter->setPen(extended(WindowBase));
        painter->drawLine(x1, y1, x2, y1);
        return;
    }
    // This is not reached: the first switch lets through only the twelve elements that have a case
    // above.
    default:
        return;
    }
}

} // namespace Style
} // namespace Selvo

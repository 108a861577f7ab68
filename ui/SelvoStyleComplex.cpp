// Complex controls of the skinned style: spin boxes, combo boxes, scroll
// bars (composed from the scroll-bar control elements), sliders with their
// tick wedge, tool buttons with the glow of raised text, and group boxes.
// The library widgets' own complex controls are in SelvoStyleExtended.cpp.
// Nothing here keeps state between calls.

#include "BaseStyle.h"
#include "ComplexDrawingConstants.h"
#include "ExtendedOptions.h"
#include "Palette.h"
#include "SelvoStyleComplex.h"
#include "SelvoStyleDrawing.h"
#include "StylePainting.h"

#include <QAbstractSpinBox>
#include <QImage>
#include <QPainter>
#include <QSlider>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Selvo {
namespace Style {

using namespace Complex;

namespace {

// Always reads the Active colour group, whatever the option's state, so frame lines drawn with it
// keep one colour in inactive windows and on disabled controls.
QColor activeColor(const QStyleOption& option, QPalette::ColorRole role)
{
    return option.palette.color(QPalette::Active, role);
}

// Shadow colour of a spin-box or combo-box button in its state.
QColor buttonBackground(const QColor& shadow, bool enabled, bool pressed, bool hover)
{
    // The checks run in order, so a disabled button darkens even while hovered or pressed, and a
    // pressed button takes the press factor rather than the hover factor.
    if (!enabled)
        return shadow.darker(Button_DisabledDarkFactor);
    if (pressed)
        return shadow.lighter(Button_PressedLightFactor);
    if (hover)
        return shadow.lighter(Button_HoverLightFactor);
    return shadow;
}

// The arrow on such a button: bright text, lighter when hot; where the
// button's fill is too light for it (a pressed button of a light skin),
// the field's own text colour instead.
QColor buttonArrow(const QPalette& palette, const QColor& fill, bool enabled, bool pressed, bool hover)
{
    // The Active or the Disabled group is chosen only by the enabled flag; the focus or window
    // state of the option plays no part.
    QColor arrow = palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::BrightText);
    // Pressing alone does not lighten the arrow: the press factor applies only when hover is also
    // set, and otherwise the plain bright text stays.
    if (enabled && hover)
        arrow = arrow.lighter(pressed ? Button_PressedLightFactor : Button_HoverLightFactor);
    // The choice is made against the fill actually painted, so a lightened pressed fill can switch
    // the arrow to the Text colour. Disabled arrows skip the choice and keep the Disabled bright
    // text.
    return enabled ? clearerOn(fill, arrow, palette.color(QPalette::Active, QPalette::Text)) : arrow;
}

// right() and bottom() are inclusive, so the centre rounds down. For example, a rect at x 0 with
// width 10 gives (0 + 9) / 2 = 4.
QPoint centreOf(const QRect& r)
{
    return QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
}

// Paints the whole field first, then each up or down button the option lists, each clipped to its
// own sub-control rect.
void drawSpinBox(const SelvoStyle& style, const QStyleOptionSpinBox& spin, QPainter* painter, const QWidget* widget)
{
    PainterIsolation isolation(painter, false);
    const double s = style.styleScale();
    const QColor midlight = activeColor(spin, QPalette::Midlight);
    painter->setPen(midlight);
    painter->setBrush(spin.palette.brush(QPalette::Base));
    // Shrinking by one pixel on the right and bottom keeps the one-pixel outline inside spin.rect,
    // because drawRect's pen reaches one pixel past the rect there.
    painter->drawRect(spin.rect.adjusted(0, 0, -1, -1));
    const QColor buttonColor = spin.palette.color(QPalette::Shadow);

    struct Button {
        QStyle::SubControl sc;
        QAbstractSpinBox::StepEnabledFlag step;
        bool up;
    };
    // The up and down buttons go through one path that differs only in sub-control, step flag and
    // arrow direction. A button not listed in subControls is skipped.
    for (const Button& b : {Button{QStyle::SC_SpinBoxUp, QAbstractSpinBox::StepUpEnabled, true},
                            Button{QStyle::SC_SpinBoxDown, QAbstractSpinBox::StepDownEnabled, false}}) {
        if (!(spin.subControls & b.sc))
            continue;
        const QRect r = style.subControlRect(QStyle::CC_SpinBox, &spin, b.sc, widget);
        // A button draws disabled if the whole box is disabled, or if its own step is not allowed,
        // as with the up button when the value stands at its maximum.
        const bool enabled = (spin.state & QStyle::State_Enabled) && (spin.stepEnabled & b.step);
        const bool active = spin.activeSubControls & b.sc;
        // spin.state is shared by both buttons, so pressed and hover count only for the button
        // named in activeSubControls; the other button draws plain.
        const bool pressed = active && (spin.state & (QStyle::State_Sunken | QStyle::State_On));
        const bool hover = active && (spin.state & QStyle::State_MouseOver);

        // ReplaceClip replaces the previous button's clip rather than intersecting with it. The
        // rects drawn below reach one row outside r, and the clip trims that row.
        painter->setClipRect(r, Qt::ReplaceClip);
        painter->setPen(midlight);
        const QColor fill = buttonBackground(buttonColor, enabled, pressed, hover);
        painter->setBrush(fill);
        // The two boxes share the line between them.
        if (b.up)
            painter->drawRect(QRect(r.topLeft(), QPoint(r.right() - 1, r.bottom())));
        else
            painter->drawRect(QRect(QPoint(r.left(), r.top() - 1), QPoint(r.right() - 1, r.bottom() - 1)));
        // The arrow colour is computed from the fill just chosen, so contrast follows the pressed
        // or hovered shade.
        painter->setPen(buttonArrow(spin.palette, fill, enabled, pressed, hover));
        // The scaled sizes are truncated by int(), so a small scale can round a row count or
        // offset down to zero.
        const int rows = int(SpinBox_ArrowRows * s);
        // Both directions pass their apex offset negated; only the constant differs between up and
        // down.
        if (b.up)
            DrawArrow(painter, centreOf(r), rows, -int(SpinBox_UpApexDrop * s), ArrowUp);
        else
            DrawArrow(painter, centreOf(r), rows, -int(SpinBox_DownApexRise * s), ArrowDown);
    }
}

// Draws the same field-and-button look as the spin box, with one button at the arrow sub-control.
void drawComboBox(const SelvoStyle& style, const QStyleOptionComboBox& combo, QPainter* painter,
                  const QWidget* widget)
{
    PainterIsolation isolation(painter, false);
    const double s = style.styleScale();
    const QColor midlight = activeColor(combo, QPalette::Midlight);
    painter->setPen(midlight);
    painter->setBrush(combo.palette.brush(QPalette::Base));
    painter->drawRect(combo.rect.adjusted(0, 0, -1, -1));
    const QRect r = style.subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxArrow, widget);

    const bool enabled = combo.state & QStyle::State_Enabled;
    // Unlike the spin box, pressed and hover come from the whole control's state and not from
    // activeSubControls, so hovering the text area also lights the arrow button.
    const bool pressed = combo.state & (QStyle::State_Sunken | QStyle::State_On);
    const bool hover = combo.state & QStyle::State_MouseOver;
    const QColor fill = buttonBackground(combo.palette.color(QPalette::Shadow), enabled, pressed, hover);
    painter->setBrush(fill);
    // The pen is still midlight from above, so the button outline matches the field frame.
    painter->drawRect(r.adjusted(0, 0, -1, -1));
    painter->setPen(buttonArrow(combo.palette, fill, enabled, pressed, hover));
    // Here the apex offset is passed positive, whereas both spin-box arrows pass theirs negated.
    DrawArrow(painter, centreOf(r), int(ComboBox_ArrowRows * s), int(ComboBox_ApexDrop * s), ArrowDown);
}

// Builds the bar from the style's own scroll-bar control elements: each listed sub-control gets
// its rect and is drawn with drawControl on a working copy of the option.
void drawScrollBar(const SelvoStyle& style, const QStyleOptionSlider& bar, QPainter* painter, const QWidget* widget)
{
    // All changes go to a copy, so the caller's option stays untouched.
    QStyleOptionSlider copy = bar;
    copy.version = 1;
    // A bar with an empty range (minimum equal to maximum) has every part drawn disabled.
    if (bar.minimum == bar.maximum)
        copy.state &= ~QStyle::State_Enabled;
    // The state is saved after the disable step, so each part starts again from the possibly
    // disabled state.
    const QStyle::State saved = copy.state;
    struct Part {
        QStyle::SubControl sc;
        QStyle::ControlElement element;
    };
    // The array order is the drawing order. The slider handle comes last, so it paints over the
    // page areas it overlaps.
    static const Part parts[] = {
        {QStyle::SC_ScrollBarSubLine, QStyle::CE_ScrollBarSubLine},
        {QStyle::SC_ScrollBarAddLine, QStyle::CE_ScrollBarAddLine},
        {QStyle::SC_ScrollBarSubPage, QStyle::CE_ScrollBarSubPage},
        {QStyle::SC_ScrollBarAddPage, QStyle::CE_ScrollBarAddPage},
        {QStyle::SC_ScrollBarFirst, QStyle::CE_ScrollBarFirst},
        {QStyle::SC_ScrollBarLast, QStyle::CE_ScrollBarLast},
        {QStyle::SC_ScrollBarSlider, QStyle::CE_ScrollBarSlider},
    };
    for (const Part& part : parts) {
        if (!(bar.subControls & part.sc))
            continue;
        // The previous part may have removed Sunken and MouseOver, so the saved state is restored
        // first.
        copy.state = saved;
        // Every part is placed within the whole bar, not within the part
        // drawn before it.
        copy.rect = bar.rect;
        // subControlRect is given the copy with the whole bar's rect; passing the rect of the part
        // drawn before would place this part wrongly.
        copy.rect = style.subControlRect(QStyle::CC_ScrollBar, &copy, part.sc, widget);
        // An invalid rect, for a part the layout gives no room, draws nothing for that part.
        if (!copy.rect.isValid())
            continue;
        // Only the part under the mouse or being pressed keeps the Sunken and MouseOver states;
        // every other part draws at rest.
        if (!(bar.activeSubControls & part.sc))
            copy.state &= ~(QStyle::State_Sunken | QStyle::State_MouseOver);
        style.drawControl(part.element, &copy, painter, widget);
    }
}

} // namespace

// An explicit positive tickInterval is used as given. Otherwise singleStep is tried, and pageStep
// is used if one step spans no more than Tick_MinPixelStep pixels. The result is never below 1, so
// a zero or negative pageStep still yields a usable interval.
int sliderTickInterval(const QStyleOptionSlider& slider, int available)
{
    int interval = slider.tickInterval;
    if (interval <= 0) {
        interval = slider.singleStep;
        // This is the pixel distance between value 0 and value interval on this slider, used as
        // the on-screen width of one step.
        const int step = QStyle::sliderPositionFromValue(slider.minimum, slider.maximum, interval, available) -
                         QStyle::sliderPositionFromValue(slider.minimum, slider.maximum, 0, available);
        if (step <= Tick_MinPixelStep)
            interval = slider.pageStep;
    }
    return std::max(interval, 1);
}

// Returns each tick's pixel position within the available space and its wedge amount. The
// arithmetic is done in 64 bits so that min + k * interval cannot overflow int on wide ranges.
std::vector<SliderTick> sliderTicks(const QStyleOptionSlider& slider, int available, int interval, double wedge)
{
    std::vector<SliderTick> ticks;
    const qint64 minimum = slider.minimum;
    const qint64 maximum = slider.maximum;
    // An inverted range or an interval below 1 gives no ticks.
    if (maximum < minimum || interval < 1)
        return ticks;
    const qint64 range = maximum - minimum;
    // Tick k stands at the value minimum + k * interval; one interval past
    // the maximum still ticks the maximum, except when every value ticks.
    const qint64 last = interval == 1 ? maximum : maximum + 1;
    const qint64 count = (last - minimum) / interval + 1;
    // The clamp to maximum keeps the final tick on the slider's end when k * interval overshoots
    // it.
    auto valueOf = [&](qint64 k) { return int(std::min(minimum + k * interval, maximum)); };
    auto positionOf = [&](qint64 k) {
        // Qt's own mapping is used whenever the range fits in int. Wider ranges use a
        // double-precision proportion, and an available space of zero or less puts every tick at
        // 0.
        if (range <= INT_MAX)
            return QStyle::sliderPositionFromValue(slider.minimum, slider.maximum, valueOf(k), available);
        // Qt's mapping wraps beyond INT_MAX values; its own rule for long
        // ranges, in 64 bits, keeps the positions in order.
        return available > 0 ? int(double(valueOf(k) - minimum) / (double(range) / available)) : 0;
    };
    auto add = [&](qint64 k) {
        const int w = valueOf(k);
        SliderTick tick;
        tick.position = positionOf(k);
        // A slider of one value has one tick: the dot of the minimum.
        tick.extra = range == 0 ? wedge : double(maximum - w) * wedge / double(range);
        ticks.push_back(tick);
    };

    // Positions run from 0 to available inclusive, hence available + 1 columns. A negative
    // available counts as zero, which leaves one column.
    const qint64 pixels = std::max(available, 0) + 1;
    // When there are no more ticks than columns, every tick is added in order.
    if (count <= pixels) {
        for (qint64 k = 0; k < count; ++k)
            add(k);
        return ticks;
    }
    // More ticks than pixels: less than a pixel apart, they cover every
    // column from the first tick's to the last one's. Each column gets one
    // tick, the first that falls in it (so the minimum keeps its dot), found
    // by bisection, so that a huge range costs no more than its columns.
    const int lastColumn = positionOf(count - 1);
    qint64 k = 0;
    // k carries over between columns. Because positions are ordered, the first tick of the next
    // column cannot lie before it, so each search works only over what remains.
    for (int column = positionOf(0); column <= lastColumn; ++column) {
        // Only the upper bound resets for each column; the lower bound stays at the tick found for
        // the previous column.
        qint64 hi = count - 1; // the first tick at or after column lies in [k, hi]
        while (k < hi) {
            const qint64 mid = k + (hi - k) / 2;
            if (positionOf(mid) < column)
                k = mid + 1;
            else
                hi = mid;
        }
        // A column that no tick maps onto exactly is skipped, and it gets no tick.
        if (positionOf(k) == column)
            add(k);
    }
    return ticks;
}

namespace {

// Draws each tick as a line from just outside the groove outward. The wedge amount shortens the
// line, so ticks run from a dot at the minimum to full length at the maximum.
void drawSliderTicks(const SelvoStyle& style, const QStyleOptionSlider& slider, QPainter* painter,
                     const QWidget* widget, const QRect& groove, int tickOffset)
{
    const double s = style.styleScale();
    const int len = style.pixelMetric(QStyle::PM_SliderLength, &slider, widget);
    const int available = style.pixelMetric(QStyle::PM_SliderSpaceAvailable, &slider, widget);
    // The same available space drives both the interval choice and the tick positions, so the
    // ticks match the handle's travel.
    const int interval = sliderTickInterval(slider, available);
    const QColor bg = slider.palette.color(QPalette::Window);
    // Falls back to a neutral grey when the skin gives no tick colour.
    const QColor tick = Skin::getColor(Skin::NavigatorTicks, QColor(Tick_DefaultGrey, Tick_DefaultGrey, Tick_DefaultGrey));
    // t.position is the handle's leading edge within the travel, so half the handle length is
    // added to place each tick under the handle's centre.
    const int half = len / 2;
    const bool horizontal = slider.orientation == Qt::Horizontal;
    const double gap = Tick_GrooveGap * s;
    const int grooveStart = horizontal ? groove.left() : groove.top();

    // The wedge equals the tick's full length. For the minimum, extra equals tickOffset - gap, so
    // the line ends where it starts; for the maximum, extra is 0 and the line reaches tickOffset
    // from the groove.
    for (const SliderTick& t : sliderTicks(slider, available, interval, tickOffset - gap)) {
        const int p = t.position + half + grooveStart;
        const int e = int(t.extra);
        // The fractional part of extra becomes a blend percentage for the tip pixel. For example,
        // extra 4.5 gives e = 4 and a blend of 50.
        const QColor partial = mergedColors(bg, tick, int((t.extra - e) * 100));
        auto line = [&](int from, int to) {
            const QPoint a = horizontal ? QPoint(p, from) : QPoint(from, p);
            const QPoint b = horizontal ? QPoint(p, to) : QPoint(to, p);
            painter->setPen(tick);
            // The line is drawn solid first, then its end point is redrawn in the blended colour,
            // softening the tip to sub-pixel length.
            painter->drawLine(a, b);
            painter->setPen(partial);
            painter->drawPoint(b);
        };
        const int nearSide = horizontal ? groove.top() : groove.left();
        const int farSide = horizontal ? groove.bottom() : groove.right();
        // The two flags are independent, so a slider with ticks on both sides draws each tick
        // twice, mirrored about the groove.
        if (slider.tickPosition & QSlider::TicksAbove)
            line(int(nearSide - gap), nearSide - tickOffset + e);
        if (slider.tickPosition & QSlider::TicksBelow)
            line(int(farSide + gap), farSide + tickOffset - e);
    }
}

// Draws ticks first, then the groove, then the handle, so the handle covers any tick it passes
// over.
void drawSlider(const SelvoStyle& style, const QStyleOptionSlider& slider, const QBrush* grooveBrush,
                QPainter* painter, const QWidget* widget)
{
    PainterIsolation isolation(painter, false);
    const double s = style.styleScale();
    const int tickOffset = style.pixelMetric(QStyle::PM_SliderTickmarkOffset, &slider, widget);
    const QRect groove = style.subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderGroove, widget);
    const QColor midlight = activeColor(slider, QPalette::Midlight);
    const bool enabled = slider.state & QStyle::State_Enabled;

    // A zero or negative tick offset leaves no room outside the groove, so no ticks are drawn
    // then.
    if ((slider.subControls & QStyle::SC_SliderTickmarks) && tickOffset > 0)
        drawSliderTicks(style, slider, painter, widget, groove, tickOffset);

    if (slider.subControls & QStyle::SC_SliderGroove) {
        QBrush brush = slider.palette.brush(QPalette::Button);
        // A fully transparent solid brush counts as no brush, and the palette's Button brush is
        // used instead. Any other supplied brush replaces it.
        const bool transparent =
            grooveBrush && grooveBrush->style() == Qt::SolidPattern && grooveBrush->color().alpha() == 0;
        if (grooveBrush && !transparent)
            brush = *grooveBrush;
        painter->setPen(midlight);
        painter->setBrush(brush);
        painter->drawRect(groove.adjusted(0, 0, -1, -1));
    }

    if (slider.subControls & QStyle::SC_SliderHandle) {
        // The skin's slider frame colour is used when present, with the Active Mid colour as its
        // fallback.
        QColor frame = style.extendedPalette()->getColor(Skin::SliderFrame, activeColor(slider, QPalette::Mid));
        if (!enabled)
            frame = mergedColors(frame, activeColor(slider, QPalette::Window), Handle_DisabledFramePercent);
        QColor fill = slider.palette.color(QPalette::Button)
                          .lighter(enabled ? Handle_FillLightFactor : Handle_DisabledFillLightFactor);
        // Lighting needs all three conditions: the handle is the active sub-control, the mouse is
        // over it, and the slider is enabled. Pressed is only looked at inside that case.
        if ((slider.activeSubControls & QStyle::SC_SliderHandle) && (slider.state & QStyle::State_MouseOver) &&
            enabled) {
            const bool pressed = slider.state & (QStyle::State_Sunken | QStyle::State_On);
            fill = fill.lighter(pressed ? Handle_PressLightFactor : Handle_HoverLightFactor);
        }
        // d is half the difference between the groove thickness and the handle thickness. For
        // example, 20 and 14 give d = 3, so the handle is inset 3 pixels at top and bottom.
        const int d = (style.pixelMetric(QStyle::PM_SliderThickness, &slider, widget) -
                       style.pixelMetric(QStyle::PM_SliderControlThickness, &slider, widget)) /
                      2;
        const QRect h = style.subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderHandle, widget);
        // The right and bottom are pulled in by one pixel for the pen, as with the other frames
        // here, and d trims the top and bottom.
        const QRect r(QPoint(h.left(), h.top() + d), QPoint(h.right() - 1, h.bottom() - 1 - d));
        painter->setPen(frame);
        painter->setBrush(fill);
        painter->drawRect(r);

        painter->setPen(midlight);
        const int spacing = int(Handle_GripSpacing * s);
        // The inset is half the scale truncated, so at scale 1 it is 0 and at scale 2 it is 1.
        const int inset = int(s / 2);
        // Three grip lines are drawn at offsets -spacing, 0 and +spacing from one pixel past the
        // handle's centre, running across the slider's direction.
        for (int k = -1; k <= 1; ++k) {
            if (slider.orientation == Qt::Horizontal) {
                const int x = (r.left() + r.right()) / 2 + 1 + k * spacing;
                painter->drawLine(x, r.top() + inset + 1, x, r.bottom() - inset);
            } else {
                const int y = (r.top() + r.bottom()) / 2 + 1 + k * spacing;
                painter->drawLine(r.left() + inset + 1, y, r.right() - inset, y);
            }
        }
    }
}

// Draws a tab bar's scroll arrow button as a framed box with an arrow, taking the direction from
// the button itself.
void drawTabScrollButton(const SelvoStyle& style, const QStyleOption& option, QPainter* painter,
                         const QToolButton* button)
{
    PainterIsolation isolation(painter, false);
    const double s = style.styleScale();
    const QRect& rect = option.rect;
    // A button taller than it is wide loses two rows at the bottom, and any other loses two
    // columns at the right; the other edge loses one for the pen.
    const QRect r = rect.width() < rect.height()
                        ? QRect(rect.topLeft(), QPoint(rect.right() - 1, rect.bottom() - 2))
                        : QRect(rect.topLeft(), QPoint(rect.right() - 2, rect.bottom() - 1));
    // The skin's slider arrow colour is used when present, with the option's bright text as the
    // fallback.
    QColor arrow = style.extendedPalette()->getColor(Skin::SliderArrow, option.palette.color(QPalette::BrightText));
    // The background comes from the button widget's palette, not from the option's.
    QColor bg = button->palette().color(QPalette::Window);
    if (!(option.state & QStyle::State_Enabled)) {
        // A disabled arrow is blended toward the background and the background is left as is.
        // Hover lighting applies only when enabled, and it lightens the arrow and the background
        // by the same factor.
        arrow = mergedColors(arrow, bg, TabScroll_DisabledArrowPercent);
    } else if (option.state & QStyle::State_MouseOver) {
        const int factor = (option.state & (QStyle::State_Sunken | QStyle::State_On)) ? TabScroll_PressLightFactor
                                                                                     : TabScroll_HoverLightFactor;
        arrow = arrow.lighter(factor);
        bg = bg.lighter(factor);
    }
    painter->setPen(activeColor(option, QPalette::Midlight));
    painter->setBrush(bg);
    painter->drawRect(r);
    painter->setPen(arrow);
    // Up is the default for any arrow type not listed; tabScrollButton has already ruled out
    // NoArrow.
    eArrowDirection direction = ArrowUp;
    switch (button->arrowType()) {
    case Qt::DownArrow: direction = ArrowDown; break;
    case Qt::LeftArrow: direction = ArrowLeft; break;
    case Qt::RightArrow: direction = ArrowRight; break;
    default: break;
    }
    DrawArrow(painter, centreOf(r), int(TabScroll_ArrowRows * s), int(TabScroll_ApexOffset * s), direction);
}

// Only these four shape values are drawn by the skinned path; any other property value goes to
// drawCommonToolButton.
bool drawsOwnToolButton(const QString& shape)
{
    return shape == QLatin1String(selvoShapeNone) || shape == QLatin1String(selvoShapeTool) ||
           shape == QLatin1String(selvoShapeToolBtn) || shape == QLatin1String(selvoShapeAbout);
}

// Raised text is lifted by the scaled lift, rounded, so the glow image and the real text use the
// same offset.
QRect textRect(const QRect& rect, double s, bool raised)
{
    return raised ? rect.translated(0, -qRound(ToolButton_RaisedTextLift * s)) : rect;
}

// A vertical Preferred size policy is read as a request for word-wrapped, left-aligned text. A
// null widget never wraps.
bool prefersWrapping(const QWidget* widget)
{
    return widget && widget->sizePolicy().verticalPolicy() == QSizePolicy::Preferred;
}

// Renders the text into an image padded by g on every side, turns it into a glow, and draws it so
// its text area lines up with the real text drawn afterwards.
void drawGlow(const SelvoStyle& style, const QStyleOptionToolButton& button, QPainter* painter,
              const QWidget* widget)
{
    const double s = style.styleScale();
    const int g = qRound(Glow_Reach * s);
    const int grow = qRound(2.0 * g);
    const QSize size = button.rect.size() + QSize(grow, grow);
    // textGlow costs about width times height times (2g+1) squared, so an empty size or one above
    // Glow_MaxPixels skips the glow entirely.
    if (size.isEmpty() || qint64(size.width()) * size.height() > Glow_MaxPixels)
        return;
    QImage text(size, QImage::Format_ARGB32);
    // The image starts fully transparent, so only the rendered glyphs carry alpha for textGlow to
    // measure from.
    text.fill(Qt::transparent);
    {
        QPainter textPainter(&text);
        textPainter.setFont(widget ? widget->font() : painter->font());
        // These flags and the lift below match the text drawn later for a raised button, so the
        // glow frames the same glyph positions.
        const int flags = prefersWrapping(widget) ? int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap)
                                                  : int(Qt::AlignCenter);
        style.drawItemText(&textPainter,
                           QRect(QPoint(g, g - qRound(ToolButton_RaisedTextLift * s)), button.rect.size()), flags,
                           button.palette, true, button.text, QPalette::ButtonText);
    }
    const QImage glow = textGlow(text, g, button.palette.color(QPalette::BrightText));
    // Only the glow is drawn here; the text itself is drawn afterwards by drawSkinnedToolButton
    // and lies on top of it.
    painter->drawImage(button.rect.topLeft() - QPoint(g, g), glow);
}

// Paints the background, then the glow or the icon, then the text, then any menu arrow. Each step
// depends on the shape property and the button style.
void drawSkinnedToolButton(const SelvoStyle& style, const QStyleOptionToolButton& button, QPainter* painter,
                           const QWidget* widget, const QString& shape)
{
    const double s = style.styleScale();
    const bool enabled = button.state & QStyle::State_Enabled;
    const bool hover = button.state & QStyle::State_MouseOver;
    const bool on = button.state & QStyle::State_On;
    const bool hasIcon = !button.icon.isNull();
    const bool toolShape = shape == QLatin1String(selvoShapeTool) || shape == QLatin1String(selvoShapeToolBtn);

    // The tool shapes, and buttons with neither icon nor text, get the tool panel. The others fill
    // the window brush only when the widget asks for an auto-filled background.
    if (toolShape || (!hasIcon && button.text.isEmpty()))
        style.drawPrimitive(QStyle::PE_PanelButtonTool, &button, painter, widget);
    else if (widget && widget->autoFillBackground())
        painter->fillRect(button.rect, widget->palette().brush(QPalette::Window));

    const bool textOnly = button.toolButtonStyle == Qt::ToolButtonTextOnly;
    // Only text-only buttons of the None shape are raised; they lift their text and can glow.
    const bool raised = textOnly && shape == QLatin1String(selvoShapeNone);
    bool iconShown = false;
    if (textOnly) {
        // The glow needs an enabled, hovered button with text, and it is drawn before the text so
        // it stays behind it.
        if (raised && enabled && hover && !button.text.isEmpty())
            drawGlow(style, button, painter, widget);
    } else if (hasIcon) {
        // A checked button counts as lit only for the Tool shape; for every shape, hover lights
        // the icon.
        const bool lit = hover || (on && shape == QLatin1String(selvoShapeTool));
        QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
        // A lit, enabled icon uses Selected while sunken and Active otherwise; a disabled icon
        // always uses Disabled.
        if (lit && enabled)
            mode = (button.state & QStyle::State_Sunken) ? QIcon::Selected : QIcon::Active;
        // The icon is centred in the whole button rect, so text for icon-and-text styles is drawn
        // over the same rect afterwards.
        button.icon.paint(painter, button.rect, Qt::AlignCenter, mode, on ? QIcon::On : QIcon::Off);
        iconShown = true;
    }

    // IconOnly buttons and buttons without text draw no text.
    if (button.toolButtonStyle != Qt::ToolButtonIconOnly && !button.text.isEmpty()) {
        // The about-shape text is drawn white and bottom-aligned only when its icon was painted.
        if (shape == QLatin1String(selvoShapeAbout) && iconShown) {
            // White over the maker's picture, at its foot.
            QPalette white = button.palette;
            white.setBrush(QPalette::ButtonText, Qt::white);
            QRect r = button.rect;
            r.setBottom(r.bottom() - int(ToolButton_AboutTextLift * s));
            style.drawItemText(painter, r, Qt::AlignHCenter | Qt::AlignBottom, white, enabled, button.text,
                               QPalette::ButtonText);
        } else {
            // Without its picture the about button's text stands on the
            // dialog's own background: it keeps the button-text colour and
            // the middle, where any button shows its text.
            // Text under an icon stands centred below it, not at the left.
            int alignment = button.toolButtonStyle == Qt::ToolButtonTextUnderIcon
                                ? int(Qt::AlignBottom | Qt::AlignHCenter)
                                : int(Qt::AlignCenter);
            // Wrapping is used only for raised buttons, matching the flags the glow was drawn
            // with.
            if (raised && prefersWrapping(widget))
                alignment = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
            // A hovered "ToolType" button stands on the tool highlight: its
            // text takes whichever of the two text colours shows there.
            QPalette palette = button.palette;
            // The colour is replaced in the palette copy's current colour group, and only for a
            // hovered, enabled, unchecked Tool-shape button.
            if (shape == QLatin1String(selvoShapeTool) && enabled && hover && !on)
                palette.setColor(palette.currentColorGroup(), QPalette::ButtonText,
                                 clearerOn(toolBody(style, button, widget), palette.color(QPalette::ButtonText),
                                           palette.color(QPalette::HighlightedText)));
            style.drawItemText(painter, textRect(button.rect, s, raised), alignment, palette, enabled, button.text,
                               QPalette::ButtonText);
        }
    }

    // The menu arrow is drawn last, so it sits above the icon and the text.
    if (button.features & QStyleOptionToolButton::HasMenu)
        drawMenuArrow(style, button, painter, widget, shape);
}

// Reads the shape from the widget's property; only the shapes drawsOwnToolButton accepts take the
// skinned path.
void drawToolButton(const SelvoStyle& style, const QStyleOptionToolButton& button, QPainter* painter,
                    const QWidget* widget)
{
    const QString shape = widget ? widget->property(selvoShapeProperty).toString() : QString();
    if (!drawsOwnToolButton(shape)) {
        drawCommonToolButton(style, button, painter, widget);
        return;
    }
    drawSkinnedToolButton(style, button, painter, widget, shape);
}

// Draws the frame, then the title, then the check box, each through the proxy style, so a proxy's
// own overrides for these parts are used.
void drawGroupBox(const SelvoStyle& style, const QStyleOptionGroupBox& box, QPainter* painter, const QWidget* widget)
{
    const QStyle* proxy = style.proxy();
    const QRect labelRect = proxy->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxLabel, widget);
    const QRect checkRect = proxy->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxCheckBox, widget);
    const bool enabled = box.state & QStyle::State_Enabled;

    if (box.subControls & QStyle::SC_GroupBoxFrame) {
        PainterIsolation isolation(painter, false);
        QStyleOptionFrame frame;
        // Only the QStyleOption base part is copied; the frame-specific fields are set one by one
        // below.
        frame.QStyleOption::operator=(box);
        frame.features = box.features;
        frame.lineWidth = box.lineWidth;
        frame.midLineWidth = box.midLineWidth;
        frame.rect = proxy->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxFrame, widget);
        // The clip is the whole box minus the title area, so the frame line does not run through
        // the title.
        QRegion clip(box.rect);
        if (box.subControls & QStyle::SC_GroupBoxCheckBox) {
            // The title area is widened on the side where the check box sits: left for
            // left-to-right text, right for right-to-left.
            QRect title = checkRect.united(labelRect);
            if (box.direction == Qt::RightToLeft)
                title.setRight(title.right() + GroupBox_CheckWiden);
            else
                title.setLeft(title.left() - GroupBox_CheckWiden);
            clip -= title;
        } else if (!box.text.isEmpty()) {
            clip -= labelRect;
        }
        painter->setClipRegion(clip, Qt::ReplaceClip);
        proxy->drawPrimitive(QStyle::PE_FrameGroupBox, &frame, painter, widget);
    }

    if ((box.subControls & QStyle::SC_GroupBoxLabel) && !box.text.isEmpty()) {
        PainterIsolation isolation(painter, true);
        // With a valid text colour the pen is set, and the NoRole passed below makes drawItemText
        // use that pen rather than a palette role.
        const bool ownColour = box.textColor.isValid();
        if (ownColour)
            painter->setPen(box.textColor);
        QFont font = widget ? widget->font() : painter->font();
        font.setWeight(GroupBox_TitleWeight);
        painter->setFont(font);
        int alignment = int(box.textAlignment) | Qt::TextShowMnemonic | Qt::AlignHCenter;
        // When the style hint says shortcuts are not underlined, the mnemonic marker is hidden
        // instead of shown.
        if (!proxy->styleHint(QStyle::SH_UnderlineShortcut, &box, widget))
            alignment |= Qt::TextHideMnemonic;
        proxy->drawItemText(painter, labelRect, alignment, box.palette, enabled, box.text,
                            ownColour ? QPalette::NoRole : QPalette::WindowText);
        // The focus rect surrounds only the label, not the whole box.
        if (box.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(box);
            focus.rect = labelRect;
            proxy->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
    }

    if (box.subControls & QStyle::SC_GroupBoxCheckBox) {
        QStyleOptionButton check;
        // The check box takes the box's whole state, so State_On or State_Off and the hover state
        // carry over to it.
        check.QStyleOption::operator=(box);
        check.rect = checkRect;
        proxy->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, widget);
    }
}

} // namespace

// Returns the button only when it is a QToolButton with an arrow whose parent is a QTabBar; any
// other widget, including null, gives nullptr.
const QToolButton* tabScrollButton(const QWidget* widget)
{
    const auto* button = qobject_cast<const QToolButton*>(widget);
    if (!button || button->arrowType() == Qt::NoArrow || !qobject_cast<const QTabBar*>(button->parentWidget()))
        return nullptr;
    return button;
}

// Adjusts a palette copy for hover and menu cases, then hands drawing to QCommonStyle.
void drawCommonToolButton(const SelvoStyle& style, const QStyleOptionToolButton& button, QPainter* painter,
                          const QWidget* widget, bool highlightText)
{
    QStyleOptionToolButton copy = button;
    if (button.state & QStyle::State_Enabled) {
        const QBrush highlighted = button.palette.brush(QPalette::HighlightedText);
        // Over the hovered body only when it is readable there; a top bar
        // is dark whatever the hover.
        const bool hovered = highlightText && (button.state & QStyle::State_MouseOver);
        if (hovered)
            copy.palette.setBrush(QPalette::ButtonText, highlighted);
        // For buttons with a menu, the Dark brush is set to the highlighted text brush always
        // under a top bar, and only on hover under a toolbar.
        if (button.features & QStyleOptionToolButton::HasMenu) {
            const QWidget* parent = widget ? widget->parentWidget() : nullptr;
            const QString parentShape = parent ? parent->property(selvoShapeProperty).toString() : QString();
            if (parentShape == QLatin1String(selvoShapeTopBar) ||
                (parentShape == QLatin1String(selvoShapeToolBar) && hovered))
                copy.palette.setBrush(QPalette::Dark, highlighted);
        }
    }
    // The qualified call skips SelvoStyle's own drawComplexControl override, which would otherwise
    // route CC_ToolButton back into this path.
    style.QCommonStyle::drawComplexControl(QStyle::CC_ToolButton, &copy, painter, widget);
}

// A separate menu sub-control gets its own panel and arrow. Otherwise any shape but None gets a
// small arrow inset at the bottom-right corner.
void drawMenuArrow(const SelvoStyle& style, const QStyleOptionToolButton& button, QPainter* painter,
                   const QWidget* widget, const QString& shape)
{
    if (button.subControls & QStyle::SC_ToolButtonMenu) {
        QStyleOption menu;
        menu.palette = button.palette;
        menu.direction = button.direction;
        menu.fontMetrics = button.fontMetrics;
        menu.rect = style.subControlRect(QStyle::CC_ToolButton, &button, QStyle::SC_ToolButtonMenu, widget);
        menu.state = button.state;
        // An auto-raise button not under the mouse loses Raised, so its menu panel is drawn only
        // when sunken or checked.
        if ((button.state & QStyle::State_AutoRaise) && !(button.state & QStyle::State_MouseOver))
            menu.state &= ~QStyle::State_Raised;
        // Pressing the menu part marks only the menu's option as sunken.
        if (button.activeSubControls & QStyle::SC_ToolButtonMenu)
            menu.state |= QStyle::State_Sunken;
        if (menu.state & (QStyle::State_Raised | QStyle::State_Sunken | QStyle::State_On))
            style.drawPrimitive(QStyle::PE_PanelButtonTool, &menu, painter, widget);
        // The arrow is drawn in a rect inset by one pixel at the top, left and bottom from the
        // panel.
        menu.rect.adjust(1, 1, 0, -1);
        style.drawPrimitive(QStyle::PE_IndicatorArrowDown, &menu, painter, widget);
    } else if (shape != QLatin1String(selvoShapeNone)) {
        QStyleOptionToolButton copy = button;
        copy.rect = toolButtonMenuArrowRect(button.rect, style.pixelMetric(QStyle::PM_MenuButtonIndicator, &button,
                                                                            widget),
                                            style.styleScale());
        style.drawPrimitive(QStyle::PE_IndicatorArrowDown, &copy, painter, widget);
    }
}

// For example, a rect ending at right 99 and bottom 29, with indicator 8 and a scaled inset of 1,
// gives a square from (93, 23) to (99, 29).
QRect toolButtonMenuArrowRect(const QRect& rect, int indicator, double scale)
{
    const int inset = int(ToolButton_MenuArrowInset * scale);
    return QRect(QPoint(rect.right() - indicator + 1 + inset, rect.bottom() - indicator + 1 + inset),
                 rect.bottomRight());
}

// For each pixel that is not text, finds the squared distance to the nearest text pixel within
// reach. Alpha then follows a ring profile that is zero at the text, peaks halfway out and fades
// to zero at reach + 1.
QImage textGlow(const QImage& text, int reach, const QColor& colour)
{
    QImage glow(text.size(), QImage::Format_ARGB32);
    glow.fill(Qt::transparent);
    // A negative reach or a null image returns a transparent image of the same size.
    if (reach < 0 || text.isNull())
        return glow;
    // The converted copy lets the pixel reads below assume ARGB32 whatever the input's format.
    const QImage source = text.convertToFormat(QImage::Format_ARGB32);
    const int width = source.width();
    const int height = source.height();
    // Distances are compared as squares against (reach + 1) squared, which also drops the corners
    // of the square search window.
    const double limit = double(reach + 1) * double(reach + 1);
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(glow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Text pixels themselves stay transparent in the glow, so the glow never tints the
            // glyphs.
            if (qAlpha(reinterpret_cast<const QRgb*>(source.constScanLine(y))[x]) > Glow_TextAlpha)
                continue;
            // The nearest text pixel within reach; a pixel with none in its
            // window stays clear however far the glow reaches.
            qint64 nearest = std::numeric_limits<qint64>::max();
            for (int yy = std::max(0, y - reach); yy <= std::min(height - 1, y + reach); ++yy) {
                const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(yy));
                const qint64 dy = yy - y;
                for (int xx = std::max(0, x - reach); xx <= std::min(width - 1, x + reach); ++xx) {
                    if (qAlpha(row[xx]) <= Glow_TextAlpha)
                        continue;
                    const qint64 dx = xx - x;
                    nearest = std::min(nearest, dx * dx + dy * dy);
                }
            }
            if (nearest == std::numeric_limits<qint64>::max() || double(nearest) >= limit)
                continue;
            // Here a = |1 - 2d/(reach+1)|. For example, with reach 3 and d = 2, a = 0 and alpha is
            // the peak; with d = 1, a = 0.5 and alpha is a quarter of the peak.
            const double a = 2.0 * std::fabs(0.5 - std::sqrt(double(nearest) / limit));
            const int alpha = qRound((1.0 - a) * (1.0 - a) * Glow_PeakAlpha);
            out[x] = qRgba(colour.red(), colour.green(), colour.blue(), alpha);
        }
    }
    return glow;
}

// A null option or painter draws nothing. Each listed control draws only when its option casts to
// the matching type; a failed cast draws nothing.
void SelvoStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* callerOption,
                                    QPainter* painter, const QWidget* widget) const
{
    if (!callerOption || !painter)
        return;
    // Drawing below uses the option DrawingOption provides, which may differ from the caller's
    // option; the slider case reads one field from the caller's option directly.
    const DrawingOption drawing(callerOption, widget);
    const auto* option = static_cast<const QStyleOptionComplex*>(drawing.get());

    switch (control) {
    case CC_SpinBox:
        if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option))
            drawSpinBox(*this, *spin, painter, widget);
        return;
    case CC_ComboBox:
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option))
            drawComboBox(*this, *combo, painter, widget);
        return;
    case CC_ScrollBar:
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option))
            drawScrollBar(*this, *bar, painter, widget);
        return;
    case CC_Slider:
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            // The groove brush is read from the caller's own option: a
            // fake-disabled copy is a plain slider option.
            const auto* caller = qstyleoption_cast<const QStyleOptionSlider*>(callerOption);
            // The version is checked before the static_cast, so only options that declare the
            // groove-brush version are read as GrooveBrushSliderOption.
            const QBrush* grooveBrush = caller && caller->version >= GrooveBrushSliderOption::Version
                                            ? &static_cast<const GrooveBrushSliderOption*>(caller)->grooveBrush
                                            : nullptr;
            drawSlider(*this, *slider, grooveBrush, painter, widget);
        }
        return;
    case CC_ToolButton:
        // Tab-bar scroll arrows are recognised by widget before any option cast and are drawn from
        // the base option.
        if (const QToolButton* scroll = tabScrollButton(widget))
            drawTabScrollButton(*this, *option, painter, scroll);
        else if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option))
            drawToolButton(*this, *button, painter, widget);
        return;
    case CC_GroupBox:
        if (const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option))
            drawGroupBox(*this, *box, painter, widget);
        return;
    default:
        // Controls not handled above try the extended drawer first and fall back to QCommonStyle
        // when it declines.
        if (drawExtendedComplexControl(*this, control, option, painter, widget))
            return;
        QCommonStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
}

} // namespace Style
} // namespace Selvo

// Complex controls in the flat look: rounded spin and combo fields, a
// scroll bar that is only a groove with its slider, a slider that is a thin
// track with a round handle, and tool buttons (tab-bar scroll buttons,
// shaped buttons with the glow of hovered text, and the common ones).
//
// Every control is drawn inside a painter save/restore: whatever pen, brush,
// antialiasing, opacity or clip a control sets for itself is gone when it
// returns.

#include "FlatStyleComplex.h"

#include "FlatComplexConstants.h"
#include "FlatMetrics.h"
#include "ModernStyle.h"
#include "Palette.h"
#include "SelvoStyleComplex.h"
#include "StylePainting.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

#include <cstdlib>

namespace Selvo {
namespace Style {

using namespace FlatComplex;

namespace {

// Exact, case-sensitive match of the shape text against the Latin-1 literal, compared without
// building a QString from value.
bool isShape(const QString& shape, const char* value)
{
    return shape == QLatin1String(value);
}

// Reads the widget's shape property as text; with no widget, or a widget without the property, the
// result is an empty string.
QString shapeOf(const QWidget* widget)
{
    return widget ? widget->property(selvoShapeProperty).toString() : QString();
}

// False for a null widget and for a property that is missing or converts to false.
bool flag(const QWidget* widget, const char* name)
{
    return widget && widget->property(name).toBool();
}

// Looks id up in the style's extended palette and passes fallback on to getColor; callers that
// give none pass opaque black.
QColor extended(const ModernStyle& style, Skin::ColorId id, const QColor& fallback = QColor(Qt::black))
{
    return style.extendedPalette()->getColor(id, fallback);
}

// A rounded field frame whose pen of width p lies inside rect.
void drawField(QPainter* painter, const QRect& rect, double p, double radius)
{
    // Antialiasing stays on after this returns; drawComboBox turns it back off before painting its
    // arrow.
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The stroke is centred on the path, so the rect is inset by half the pen on every side: rect
    // (0,0,100,30) with p 2 gives QRectF(1,1,98,28), whose 2-pixel stroke spans exactly x 0 to 100
    // and y 0 to 30.
    painter->drawRoundedRect(QRectF(rect.x() + p / 2, rect.y() + p / 2, rect.width() - p, rect.height() - p), radius,
                             radius);
}

// Paints only the rounded field with its background over the option's whole rect; the spin buttons
// and the text are not painted here.
void drawSpinBox(const ModernStyle& style, const QStyleOptionSpinBox& spin, QPainter* painter)
{
    const bool focus = spin.state & QStyle::State_HasFocus;
    const QColor frame = focus ? extended(style, Skin::OnKeyBoardFocusColor) : extended(style, Skin::SpinBoxFrameColor);
    // A focused frame takes the unscaled focus pen width; any other takes the frame width scaled
    // for the screen and rounded to whole pixels, so a scaled width of 1.5 becomes 2.
    const double p = focus ? FlatMetrics::Focus_PenWidth : qRound(style.dpiScaled(FlatMetrics::Frame_PenWidth));
    painter->setPen(QPen(QBrush(frame), p));
    painter->setBrush(extended(style, Skin::SpinBoxBackgroundColor));
    drawField(painter, spin.rect, p, style.dpiScaled(FlatMetrics::Field_Radius));
}

void drawComboBox(const ModernStyle& style, const QStyleOptionComboBox& combo, QPainter* painter,
                  const QWidget* widget)
{
    const bool enabled = combo.state & QStyle::State_Enabled;
    // Hot means enabled and hovered, checked or pressed; a disabled combo is never hot and never
    // counts as editable.
    const bool hot = enabled && (combo.state & (QStyle::State_MouseOver | QStyle::State_On | QStyle::State_Sunken));
    const bool editable = enabled && combo.editable;
    const bool focus = combo.state & QStyle::State_HasFocus;
    // An editable combo that is focused or hot takes the spin-box field colour, a non-editable hot
    // one the active tab header colour, and every other the window brush: a read-only combo under
    // the mouse takes the header colour, an idle editable one the window brush.
    if (editable && ((enabled && focus) || hot))
        painter->setBrush(extended(style, Skin::SpinBoxBackgroundColor));
    else if (hot)
        painter->setBrush(extended(style, Skin::ActiveTabHeaderColor));
    else
        painter->setBrush(combo.palette.brush(QPalette::Window));

    // The frame follows the sub-control rect, not the option's rect, so the geometry code decides
    // where the field sits.
    const QRect frame = style.subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxFrame, widget);
    // p starts as the focus width and is replaced by the rounded, scaled frame width when the
    // combo has no focus, so drawField insets the field by the width actually stroked.
    double p = FlatMetrics::Focus_PenWidth;
    if (focus)
        painter->setPen(QPen(QBrush(extended(style, Skin::OnKeyBoardFocusColor)), p));
    else {
        p = qRound(style.dpiScaled(FlatMetrics::Frame_PenWidth));
        painter->setPen(QPen(QBrush(extended(style, Skin::ComboBoxFrameColor)), p));
    }
    drawField(painter, frame, p, style.dpiScaled(FlatMetrics::Field_Radius));
    painter->setRenderHint(QPainter::Antialiasing, false);

    const QRect arrow = style.subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxArrow, widget);
    // Only a hot, non-editable combo shows the checked arrow; an editable one keeps the normal
    // arrow even under the mouse.
    const char* picture = hot && !combo.editable ? FlatPictures::ArrowDownChecked : FlatPictures::ArrowDownNormal;
    // The point handed over is the arrow rect's centre moved left by ComboArrow_Left and down by
    // ComboArrow_Down, both scaled: an arrow rect at x 80, width 20, y 0, height 30 gives 90 less
    // the left offset and 15 plus the down offset.
    style.PrintPixmapFromCache(painter, style.ownPicture(picture),
                               QPointF(arrow.x() + arrow.width() / 2.0 - style.dpiScaled(ComboArrow_Left),
                                       arrow.y() + arrow.height() / 2.0 + style.dpiScaled(ComboArrow_Down)));
}

// Paints the groove as a window-coloured fill with Midlight border lines, then hands the slider to
// the style's slider element; no arrow buttons are drawn.
void drawScrollBar(const ModernStyle& style, const QStyleOptionSlider& bar, QPainter* painter, const QWidget* widget)
{
    painter->setPen(bar.palette.color(QPalette::Active, QPalette::Midlight));
    painter->setBrush(bar.palette.brush(QPalette::Window));
    painter->fillRect(bar.rect, bar.palette.brush(QPalette::Window));
    const QRect& r = bar.rect;
    // A horizontal bar always has its top line, and its bottom one unless the widget sets
    // noDownBorder; a vertical bar has each side line unless that side's flag is set.
    if (bar.orientation == Qt::Horizontal) {
        painter->drawLine(r.left(), r.top(), r.right(), r.top());
        if (!flag(widget, "noDownBorder"))
            painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    } else {
        if (!flag(widget, "noScrollLeftBorder"))
            painter->drawLine(r.left(), r.top(), r.left(), r.bottom());
        if (!flag(widget, "noScrollRightBorder"))
            painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
    }

    // A bar that does not ask for its slider shows only the groove and its borders.
    if (!(bar.subControls & QStyle::SC_ScrollBarSlider))
        return;
    // A bar with nothing to scroll shows a disabled slider. Its place comes
    // from the bar as it is: the geometry gives a disabled bar no slider, so
    // asking with the disabled copy would hide the slider instead.
    QStyleOptionSlider copy = bar;
    copy.rect = style.subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider, widget);
    if (bar.minimum == bar.maximum)
        copy.state &= ~QStyle::State_Enabled;
    // A slider rect the geometry cannot place is invalid, and no slider is drawn.
    if (!copy.rect.isValid())
        return;
    // Hover and press belong to the slider only while it is the active sub-control; otherwise
    // hovering the groove would light the slider too.
    if (!(bar.activeSubControls & QStyle::SC_ScrollBarSlider))
        copy.state &= ~(QStyle::State_Sunken | QStyle::State_MouseOver);
    // The call goes back through ModernStyle::drawControl, which lists CE_ScrollBarSlider among
    // the elements it draws itself.
    style.drawControl(QStyle::CE_ScrollBarSlider, &copy, painter, widget);
}

void drawSlider(const ModernStyle& style, const QStyleOptionSlider& slider, QPainter* painter, const QWidget* widget)
{
    // Always a horizontal track, whatever the orientation.
    const int t = int(style.dpiScaled(Slider_TrackThickness));
    const QRect groove = style.subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderGroove, widget);
    // Without a handle sub-control the rect is the invalid (0,0)-(-1,-1); its left edge, 0, is
    // still where the track below is split.
    const QRect handle = (slider.subControls & QStyle::SC_SliderHandle)
                             ? style.subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderHandle, widget)
                             : QRect(QPoint(0, 0), QPoint(-1, -1));
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (slider.subControls & QStyle::SC_SliderGroove) {
        // The track is centred across the slider's thickness: with groove top 5, thickness 20 and
        // t 4, y is 5 + (20 - 4) / 2 = 13, and the track covers rows 13 to 16.
        const int y = groove.top() + (style.pixelMetric(QStyle::PM_SliderThickness, &slider, widget) - t) / 2;
        // A handle at the groove's start leaves no left part at all.
        const QRect left(QPoint(groove.left(), y), QPoint(handle.left() - 1, y + t - 1));
        if (left.isValid())
            painter->fillRect(left, extended(style, Skin::SliderLeftColor));
        // The darker rest runs from the handle's left edge to the groove's end; it is painted
        // before the handle, which then covers its start.
        const QRect rest(QPoint(handle.left(), y), QPoint(groove.right(), y + t - 1));
        if (rest.isValid())
            painter->fillRect(rest, extended(style, Skin::WindowBase).darker(Slider_TrackDarkFactor));
    }
    if (!(slider.subControls & QStyle::SC_SliderHandle))
        return;
    const bool enabled = slider.state & QStyle::State_Enabled;
    // A disabled slider takes the disabled handle colours; an enabled handle's frame colour is
    // lightened by Slider_HandleFrameLight.
    const QColor fill = enabled ? extended(style, Skin::SliderHandleColor)
                                : extended(style, Skin::SliderDisableHandleColor);
    const QColor frame = enabled ? extended(style, Skin::SliderHandleFrameColor).lighter(Slider_HandleFrameLight)
                                 : extended(style, Skin::SliderDisableHandleFrameColor);
    painter->setBrush(fill);
    // The pen width is Slider_HandlePenWidth as it stands, not scaled, while the track thickness
    // is scaled.
    painter->setPen(QPen(QBrush(frame), Slider_HandlePenWidth));
    QPainterPath path;
    // The ellipse is inscribed in the handle rect and stroked on its outline, so half the pen
    // falls outside the rect.
    path.addEllipse(QRectF(handle));
    painter->drawPath(path);
}

// Draws one tab-bar scroll button: a framed rect in the button colour with an arrow pointing as
// the tool button's arrow type says.
void drawTabScrollButton(const ModernStyle& style, const QStyleOption& option, QPainter* painter,
                         const QToolButton* button)
{
    const QRect& r = option.rect;
    // A button narrower than it is tall gives back one column at the right of its frame; a wider
    // one gives back one row at the bottom.
    const bool narrow = r.width() < r.height();
    // Example: r (0,0)-(15,23) is narrow, so the frame ends at x 16 - TabScroll_Inset and y 23 -
    // TabScroll_Inset.
    const QRect frame(r.topLeft(), QPoint(r.right() - TabScroll_Inset + (narrow ? 1 : 0),
                                          r.bottom() - TabScroll_Inset + (narrow ? 0 : 1)));
    const QColor arrow = extended(style, Skin::SliderArrow, option.palette.color(QPalette::BrightText));
    const QColor base = extended(style, Skin::ButtonNormalColor);
    // k is the press lightening for a checked or pressed button and the hover lightening
    // otherwise, but it only applies while hovered: an enabled, hovered, pressed button lightens
    // arrow and base by TabScroll_PressLight, a pressed one not under the mouse keeps the plain
    // colours.
    const int k = (option.state & (QStyle::State_On | QStyle::State_Sunken)) ? TabScroll_PressLight
                                                                             : TabScroll_HoverLight;
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool hovered = option.state & QStyle::State_MouseOver;
    // A disabled arrow is blended towards the button colour by TabScroll_DisabledArrowMix, and the
    // button colour is left unchanged.
    const QColor arrowColour =
        enabled ? (hovered ? arrow.lighter(k) : arrow) : mergedColors(arrow, base, TabScroll_DisabledArrowMix);
    const QColor baseColour = enabled && hovered ? base.lighter(k) : base;

    painter->setPen(option.palette.color(QPalette::Active, QPalette::Midlight));
    painter->setBrush(baseColour);
    painter->drawRect(frame);
    painter->setPen(arrowColour);
    // Right is the default, so a right arrow and an arrow type of none both point right.
    eArrowDirection direction = ArrowRight;
    switch (button->arrowType()) {
    case Qt::UpArrow: direction = ArrowUp; break;
    case Qt::DownArrow: direction = ArrowDown; break;
    case Qt::LeftArrow: direction = ArrowLeft; break;
    default: break;
    }
    // The arrow is centred on the frame's integer midpoint, its size and offset scaled for the
    // screen.
    DrawArrow(painter, QPoint((frame.left() + frame.right()) / 2, (frame.top() + frame.bottom()) / 2),
              int(style.dpiScaled(TabScroll_ArrowRows)), int(style.dpiScaled(TabScroll_ArrowOffset)), direction);
}

// The text rectangle and alignment of a shaped button's text; a glowing
// button's text sits higher and, in a button that may grow in height,
// wraps from the left.
QRect shapedTextRect(const ModernStyle& style, const QStyleOptionToolButton& button, const QRect& rect, bool glow,
                     const QWidget* widget, int* alignment)
{
    // Text under an icon stands centred below it, not at the left.
    *alignment = button.toolButtonStyle == Qt::ToolButtonTextUnderIcon ? int(Qt::AlignBottom | Qt::AlignHCenter)
                                                                        : int(Qt::AlignCenter);
    QRect r = rect;
    if (!glow)
        return r;
    const int reach = qRound(style.dpiScaled(Glow_Reach));
    // ~reach is -reach - 1 and the division truncates, so the bottom rises by (reach + 1) / 2: a
    // reach of 6 gives -7 / 2 = -3, a reach of 5 gives -6 / 2 = -3.
    r.setBottom(r.bottom() + (~reach) / 2);
    // Only a widget whose vertical size policy is Preferred gets the left inset and word wrap,
    // which replace the alignment chosen above, text under an icon included.
    if (widget && widget->sizePolicy().verticalPolicy() == QSizePolicy::Preferred) {
        r.setLeft(r.left() + reach);
        *alignment = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    }
    return r;
}

// A rectangle rounded at its left end (roundLeft) or at its right end.
QPainterPath halfRoundedRect(const QRectF& r, double radius, bool roundLeft)
{
    // d is the side of each corner arc's bounding square.
    const double d = 2 * radius;
    QPainterPath path;
    if (roundLeft) {
        // Arc angles are in degrees from three o'clock and a negative span sweeps clockwise on
        // screen: the path runs along the top and down the right side, then the bottom-left arc
        // turns from 270 to 180 and the top-left one from 180 to 90.
        path.moveTo(r.left() + radius, r.top());
        path.lineTo(r.right(), r.top());
        path.lineTo(r.right(), r.bottom());
        path.lineTo(r.left() + radius, r.bottom());
        // Example: r (0,0,100,30) with radius 4 gives d 8 and a bottom-left arc in
        // QRectF(0,22,8,8).
        path.arcTo(QRectF(r.left(), r.bottom() - d, d, d), 270, -90);
        path.lineTo(r.left(), r.top() + radius);
        path.arcTo(QRectF(r.left(), r.top(), d, d), 180, -90);
    } else {
        // With the right end rounded, the path starts at the square top-left corner, turns the
        // top-right arc from 90 to 0 and the bottom-right one from 0 to -90; closing the subpath
        // draws the left edge.
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right() - radius, r.top());
        path.arcTo(QRectF(r.right() - d, r.top(), d, d), 90, -90);
        path.lineTo(r.right(), r.bottom() - radius);
        path.arcTo(QRectF(r.right() - d, r.bottom() - d, d, d), 0, -90);
        path.lineTo(r.left(), r.bottom());
    }
    path.closeSubpath();
    return path;
}

// Paints the panels a widget asks for by flag, then the icon in the button's mode and state.
void drawIcon(const ModernStyle& style, const QStyleOptionToolButton& button, QPainter* painter,
              const QWidget* widget, const QString& shape)
{
    const bool enabled = button.state & QStyle::State_Enabled;
    const bool on = button.state & QStyle::State_On;
    // A checked "Tool" shaped button counts as hot even without the mouse, so it shows its active
    // icon.
    const bool hot = (button.state & QStyle::State_MouseOver) || (isShape(shape, selvoShapeTool) && on);
    const QRect& r = button.rect;
    if (flag(widget, "LearnPanelScrollButtons")) {
        painter->fillRect(r, QColor(LearnPanel_Fill, LearnPanel_Fill, LearnPanel_Fill));
        painter->setPen(QColor(LearnPanel_Frame, LearnPanel_Frame, LearnPanel_Frame));
        painter->setBrush(Qt::NoBrush);
        // The outline stops one pixel short at the right and bottom because a one-pixel outline
        // covers one pixel past the rect: r (0,0)-(19,19) gives (0,0)-(18,18), whose outline
        // covers pixels 0 to 19.
        painter->drawRect(QRect(r.topLeft(), QPoint(r.right() - 1, r.bottom() - 1)));
    }
    if (flag(widget, "LayoutScrollButtons")) {
        // One end rounded, the other square: the rounded outline united with
        // a plain half, on the "left" side's opposite end. Built edge by edge,
        // since uniting paths whose edges coincide is not reliable.
        painter->setBrush(button.palette.brush(QPalette::Window));
        painter->setPen(extended(style, Skin::ComboBoxFrameColor));
        // p only insets the outline by half the scaled frame width; the pen set from a colour
        // above is not widened to p.
        const double p = qRound(style.dpiScaled(FlatMetrics::Frame_PenWidth));
        // The hint is saved and put back, so the icon painted after keeps the antialiasing setting
        // it had before.
        const bool hadAntialiasing = painter->testRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::Antialiasing, true);
        // right() - left() is one less than the width: r (0,0)-(29,19) with p 1 gives
        // QRectF(0.5,0.5,28,18).
        const QRectF outline(r.left() + p / 2, r.top() + p / 2, r.right() - r.left() - p, r.bottom() - r.top() - p);
        const double radius = qRound(style.dpiScaled(FlatMetrics::Field_Radius));
        // The widget's "left" flag picks which end is rounded.
        painter->drawPath(halfRoundedRect(outline, radius, flag(widget, "left")));
        painter->setRenderHint(QPainter::Antialiasing, hadAntialiasing);
    }
    // Disabled for a disabled button, Selected for an enabled hot pressed one, Active for an
    // enabled hot one, Normal otherwise; a checked button asks for the On state.
    QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
    if (hot && enabled)
        mode = (button.state & QStyle::State_Sunken) ? QIcon::Selected : QIcon::Active;
    button.icon.paint(painter, r, Qt::AlignCenter, mode, on ? QIcon::On : QIcon::Off);
}

// Draws a button of one of the four named shapes in order: background or panel, glow or icon,
// text, menu arrow and focus ring, each lying over the one before.
void drawShapedToolButton(const ModernStyle& style, const QStyleOptionToolButton& button, QPainter* painter,
                          const QWidget* widget, const QString& shape)
{
    const bool enabled = button.state & QStyle::State_Enabled;
    const bool hovered = button.state & QStyle::State_MouseOver;
    const bool toolShape = isShape(shape, selvoShapeTool) || isShape(shape, selvoShapeToolBtn);
    // A null icon reports an invalid size at the probe size, so hasIcon is false for it.
    const bool hasIcon =
        button.icon.actualSize(QSize(ToolButton_IconProbe, ToolButton_IconProbe), QIcon::Normal, QIcon::Off).isValid();

    // A button of neither tool shape that has an icon or text gets no panel, only the widget's
    // window colour when it fills its background; tool shapes, and buttons with neither icon nor
    // text, get the tool-button panel.
    if (!toolShape && (hasIcon || !button.text.isEmpty())) {
        if (widget && widget->autoFillBackground())
            painter->fillRect(button.rect, widget->palette().brush(QPalette::Window));
    } else {
        style.drawPrimitive(QStyle::PE_PanelButtonTool, &button, painter, widget);
    }

    const bool textOnly = button.toolButtonStyle == Qt::ToolButtonTextOnly;
    // The glow belongs only to text-only buttons of the "None" shape, and the same flag moves
    // their text in shapedTextRect, so glow and text line up.
    const bool glow = textOnly && isShape(shape, selvoShapeNone);
    if (textOnly) {
        // The glow image is drawn at the button's top-left before the text, and only for an
        // enabled, hovered button with text.
        if (glow && enabled && hovered && !button.text.isEmpty())
            painter->drawImage(button.rect.topLeft(),
                               flatTextGlow(style, button, widget,
                                            extended(style, Skin::ProductModeHoveredColor)));
    } else if (!button.icon.isNull()) {
        drawIcon(style, button, painter, widget, shape);
    }

    // Icon-only buttons and buttons with no text draw no text.
    if (button.toolButtonStyle != Qt::ToolButtonIconOnly && !button.text.isEmpty()) {
        // White at the foot of the maker's picture; without the picture the
        // text stands on the window and keeps the button-text colour, as
        // every other button's text does.
        if (isShape(shape, selvoShapeAbout) && !textOnly && !button.icon.isNull()) {
            QPalette white = button.palette;
            white.setBrush(QPalette::ButtonText, QColor(Qt::white));
            QRect r = button.rect;
            // The text rect's bottom is lifted ToolButton_AboutTextLift scaled pixels above the
            // button's bottom edge.
            r.setBottom(r.bottom() - int(style.dpiScaled(ToolButton_AboutTextLift)));
            style.drawItemText(painter, r, Qt::AlignHCenter | Qt::AlignBottom, white, enabled, button.text,
                               QPalette::ButtonText);
        } else {
            int alignment = 0;
            // For a glowing button this is the same rect flatTextGlow draws its copy of the text
            // in.
            const QRect r = shapedTextRect(style, button, button.rect, glow, widget, &alignment);
            style.drawItemText(painter, r, alignment, button.palette, enabled, button.text, QPalette::ButtonText);
        }
    }

    // The menu arrow appears only when the button has a menu.
    if (button.features & QStyleOptionToolButton::HasMenu)
        drawMenuArrow(style, button, painter, widget, shape);

    if (button.state & QStyle::State_HasFocus) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        // The focus ring is translucent at Focus_Opacity and inset by Focus_Inset on each side: a
        // rect (0,0,40,24) with an inset i gives QRectF(i, i, 40 - 2i, 24 - 2i).
        painter->setOpacity(Focus_Opacity);
        painter->setPen(QPen(QBrush(extended(style, Skin::OnKeyBoardFocusColor)), FlatMetrics::Focus_PenWidth));
        painter->setBrush(Qt::NoBrush);
        const QRect& r = button.rect;
        const double radius = style.dpiScaled(FlatMetrics::Field_Radius);
        painter->drawRoundedRect(QRectF(r.x() + Focus_Inset, r.y() + Focus_Inset, r.width() - 2 * Focus_Inset,
                                        r.height() - 2 * Focus_Inset),
                                 radius, radius);
    }
}

// Whether a hovered tool button's text shows in the highlighted-text colour
// on the button's body (the style's tool highlight) at least as well as in
// its own colour. The light flat palette's tool highlight is a pale tint
// that white text and arrows vanish on.
bool highlightedTextShowsOnToolBody(const ModernStyle& style, const QPalette& palette)
{
    // The tool highlight is the background both colours are judged on; the test passes when
    // clearerOn answers with the highlighted-text colour.
    const QColor highlighted = palette.color(QPalette::HighlightedText);
    return clearerOn(extended(style, Skin::ToolButtonHighlight), highlighted, palette.color(QPalette::ButtonText)) ==
           highlighted;
}

// Buttons whose shape property is one of the four named shapes get the shaped drawing; any other
// goes to drawCommonToolButton, told whether highlighted text reads on the tool body.
void drawToolButton(const ModernStyle& style, const QStyleOptionToolButton& button, QPainter* painter,
                    const QWidget* widget)
{
    const QString shape = shapeOf(widget);
    if (isShape(shape, selvoShapeNone) || isShape(shape, selvoShapeTool) || isShape(shape, selvoShapeToolBtn) ||
        isShape(shape, selvoShapeAbout))
        drawShapedToolButton(style, button, painter, widget, shape);
    else
        drawCommonToolButton(style, button, painter, widget, highlightedTextShowsOnToolBody(style, button.palette));
}

} // namespace

QImage flatTextGlow(const ModernStyle& style, const QStyleOptionToolButton& button, const QWidget* widget,
                    const QColor& colour)
{
    const QSize size = button.rect.size();
    // A button with no area gets a null image and no glow.
    if (size.isEmpty())
        return QImage();
    // The image starts fully transparent, so only the text's own pixels carry alpha for textGlow
    // to spread.
    QImage text(size, QImage::Format_ARGB32);
    text.fill(0);
    {
        QPainter textPainter(&text);
        // The widget's font makes the copy match the text on the button; without a widget a
        // default font is used.
        textPainter.setFont(widget ? widget->font() : QFont());
        int alignment = 0;
        // glow set to true places this copy exactly where drawShapedToolButton puts a glowing
        // button's text, in coordinates from the image's origin.
        const QRect r = shapedTextRect(style, button, QRect(QPoint(0, 0), size), true, widget, &alignment);
        // The text is drawn as enabled whatever the button's state, since the glow is shown only
        // for enabled buttons.
        style.drawItemText(&textPainter, r, alignment, button.palette, true, button.text, QPalette::ButtonText);
    }
    // The reach is the same rounded, scaled Glow_Reach that moved the text, so halo and text share
    // one measure.
    return textGlow(text, qRound(style.dpiScaled(Glow_Reach)), colour);
}

void ModernStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* callerOption,
                                     QPainter* painter, const QWidget* widget) const
{
    // Without a painter nothing is drawn, not even by the base style.
    if (!painter)
        return;
    // The tab bar's scroll buttons read only the base option.
    if (control == CC_ToolButton && callerOption) {
        if (const QToolButton* scroll = tabScrollButton(widget)) {
            const DrawingOption drawing(callerOption, widget);
            const PainterIsolation isolation(painter, true);
            drawTabScrollButton(*this, *drawing.get(), painter, scroll);
            return;
        }
    }
    // Without an option the five controls drawn here paint nothing; every other control goes to
    // the base style as it came.
    if (!callerOption) {
        if (control == CC_SpinBox || control == CC_ComboBox || control == CC_ScrollBar || control == CC_Slider ||
            control == CC_ToolButton)
            return;
        SelvoStyle::drawComplexControl(control, callerOption, painter, widget);
        return;
    }
    // Everything below reads the option held by DrawingOption, built from the caller's option and
    // widget; each case casts it and draws nothing when the cast fails.
    const DrawingOption drawing(callerOption, widget);
    const auto* option = static_cast<const QStyleOptionComplex*>(drawing.get());
    const PainterIsolation isolation(painter, true);
    switch (control) {
    case CC_SpinBox:
        if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option))
            drawSpinBox(*this, *spin, painter);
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
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option))
            drawSlider(*this, *slider, painter, widget);
        return;
    case CC_ToolButton:
        if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option))
            drawToolButton(*this, *button, painter, widget);
        return;
    default:
        // Other controls try the kit's flat elements first; the base style then gets the caller's
        // own option, not the one from DrawingOption.
        if (drawFlatExtendedComplexControl(*this, control, option, painter, widget))
            return;
        SelvoStyle::drawComplexControl(control, callerOption, painter, widget);
        return;
    }
}

} // namespace Style
} // namespace Selvo

// Control elements of the skinned style, continued: progress bars,
// scroll-bar parts, header sections, tool bars, tool-box tabs, the size
// grip, splitter handles and shaped frames. Flat outlines and fills from the
// palette and the style's extended colours; progress as a row of square
// chunks; arrows as stacks of one-pixel lines.

#include "BaseStyle.h"
#include "Palette.h"
#include "SelvoDrawingConstants.h"
#include "SelvoStyleDrawing.h"
#include "SkinMetrics.h"
#include "StylePainting.h"

#include <QFrame>
#include <QPainter>
#include <QStyleOption>
#include <QTextOption>
#include <QWidget>
#include <qdrawutil.h>

#include <algorithm>

namespace Selvo {
namespace Style {

namespace {

// Turns the painter so that the bar fills along the working rectangle's x
// axis from its left edge; returns that rectangle (at the origin).
QRect turnProgressBar(QPainter* painter, const QRect& rect, bool vertical, bool reversed)
{
    // For a vertical bar that is not reversed, the 90 degree turn about the top-right corner
    // points the x axis down, so the bar fills top to bottom. Reversed, the -90 degree turn about
    // the bottom-left corner fills bottom to top. A reversed horizontal bar is turned 180 degrees
    // about the bottom-right corner and fills right to left. A vertical rectangle of 20 by 100
    // comes back as 100 by 20, with width and height swapped.
    const int w = rect.width();
    const int h = rect.height();
    painter->translate(rect.topLeft());
    if (vertical) {
        if (reversed) {
            painter->translate(0, h);
            painter->rotate(-90);
        } else {
            painter->translate(w, 0);
            painter->rotate(90);
        }
        return QRect(0, 0, h, w);
    }
    if (reversed) {
        painter->translate(w, h);
        painter->rotate(180);
    }
    return QRect(0, 0, w, h);
}

// A bar counts as busy only when both its minimum and maximum are 0. Such a bar draws a moving
// block instead of progress, and no label.
bool isBusy(const QStyleOptionProgressBar& bar)
{
    return bar.minimum == 0 && bar.maximum == 0;
}

// The groove's fill is the extended ProgressBarBackground colour, falling back to the active
// Button colour; the chunk and label colours are worked out against it.
QColor grooveFill(const QStyleOptionProgressBar& bar)
{
    return Skin::getColor(Skin::ProgressBarBackground, bar.palette.color(QPalette::Active, QPalette::Button));
}

// A colour of a disabled bar's chunks or label: the enabled colour faded
// towards the fill under it, as disabled text is dimmed (never lost).
QColor dimmedOnBar(const QStyleOptionProgressBar& bar, const QColor& fill, const QColor& enabled)
{
    // An enabled bar keeps the colour as given. Only a disabled one is mixed with the fill by
    // Progress_DisabledPercent and passed through dimmedOn.
    if (bar.state & QStyle::State_Enabled)
        return enabled;
    return dimmedOn(fill, enabled, mergedColors(enabled, fill, Draw::Progress_DisabledPercent));
}

// Chunks use the extended ProgressBarItem colour, or grey if the skin has none, dimmed on the
// groove fill when the bar is disabled.
QColor chunkFill(const QStyleOptionProgressBar& bar)
{
    return dimmedOnBar(bar, grooveFill(bar), Skin::getColor(Skin::ProgressBarItem, QColor(Qt::gray)));
}

void drawProgressGroove(const QStyleOptionProgressBar& bar, QPainter* painter)
{
    const QPalette& palette = bar.palette;
    PainterIsolation isolation(painter, false);
    painter->setPen(mergedColors(palette.color(QPalette::Active, QPalette::Midlight),
                                 palette.color(QPalette::Active, QPalette::Window), Draw::Progress_GroovePercent));
    painter->setBrush(grooveFill(bar));
    // The outline is a Midlight and Window mix. The -1 adjustment lands the one-pixel pen's right
    // and bottom lines on the bar's last column and row.
    painter->drawRect(bar.rect.adjusted(0, 0, -1, -1));
}

void drawProgressContents(const QStyleOptionProgressBar& bar, QPainter* painter, double scale, int animationStep)
{
    const bool busy = isBusy(bar);
    // A bar that is not busy and has a progress of -1 draws no chunks at all.
    if (!busy && bar.progress == -1)
        return;
    PainterIsolation isolation(painter, true);
    const bool vertical = bar.orientation == Qt::Vertical;
    // A left-to-right horizontal bar is not reversed. A right-to-left bar or any vertical bar is
    // reversed unless invertedAppearance turns it back, so a plain vertical bar fills upwards.
    // Only orientation is read here, not bottomToTop.
    const bool reversed = bar.invertedAppearance != (bar.direction == Qt::RightToLeft || vertical);
    const QRect work = turnProgressBar(painter, bar.rect, vertical, reversed);

    // The scale is truncated to whole pixels, so at scale 1.5 k is 1. Chunks sit inside a border
    // of k + 1 pixels on every side: a working height of 20 at scale 1 gives square chunks of 16
    // starting 2 pixels in, and a groove width of 100 leaves 96 for them.
    const int k = static_cast<int>(scale);
    const int chunk = work.height() - 2 * k - 2;
    const int maxWidth = std::max(0, work.width() - 2 * k - 2);
    // A bar too thin for a chunk of at least one pixel shows no chunks (the
    // chunks would advance by nothing, or backwards).
    if (chunk < 1 || maxWidth < 1)
        return;
    int x0 = work.left() + k + 1;
    const int y0 = work.top() + k + 1;
    const QRect inside(x0, y0, maxWidth, chunk);
    int fillWidth = 0;
    if (busy) {
        // The busy block moves one pixel per animation step over a cycle of the groove width plus
        // its own width. It starts wholly left of the groove and ends with one column still
        // inside. The double modulo keeps the position in range for negative steps too. With
        // maxWidth 100 the cycle is 182: step 0 puts the block at -82 (hidden), step 82 at the
        // groove's start, step 181 at its last column, and step 182 back at -82.
        const int cycle = maxWidth + Draw::Progress_BusyBlock;
        x0 += ((animationStep % cycle) + cycle) % cycle - Draw::Progress_BusyBlock;
        fillWidth = Draw::Progress_BusyBlock;
    } else {
        // The range is at least 1, so an equal or swapped minimum and maximum cannot divide by
        // zero. The 64-bit product keeps (progress - minimum) * maxWidth from overflowing on large
        // ranges. For 0..200 at 50 with 96 pixels, 50 * 96 / 200 = 24; values outside the range
        // are clamped to 0 or to the full width.
        const qint64 span = std::max<qint64>(1, qint64(bar.maximum) - bar.minimum);
        const qint64 done = (qint64(bar.progress) - bar.minimum) * maxWidth / span;
        fillWidth = static_cast<int>(std::clamp<qint64>(done, 0, maxWidth));
    }
    // Nothing is drawn at zero width, which a busy bar never has.
    if (fillWidth <= 0)
        return;
    painter->setPen(Qt::NoPen);
    painter->setBrush(chunkFill(bar));
    // The busy block slides in and out of the groove: it never shows beyond it.
    const QRect strip = QRect(x0, y0, fillWidth, chunk).intersected(inside);
    // Clipping to the strip cuts the last square short where the progress ends, so the filled
    // length is exact.
    painter->setClipRect(strip, Qt::ReplaceClip);
    // Squares are placed chunk + k apart, leaving a gap of k pixels. With chunk 16, k 1 and a fill
    // of 24, squares start at 0 and 17, and the second is clipped to 7 pixels. Squares wholly left
    // of the groove, as at the start of a busy cycle, fail the intersection test and are skipped.
    for (int offset = 0; offset < fillWidth; offset += chunk + k) {
        const QRect square(x0 + offset, y0, chunk, chunk);
        if (square.intersects(strip))
            painter->drawRect(square);
    }
}

void drawProgressLabel(const QStyleOptionProgressBar& bar, QPainter* painter)
{
    // Busy bars carry no text.
    if (isBusy(bar))
        return;
    PainterIsolation isolation(painter, true);
    // A default QFont is the application font; only its weight is changed, to bold.
    QFont font;
    font.setWeight(QFont::Bold);
    painter->setFont(font);
    // Normal text on the groove, bright text on the chunks, unless the
    // other of the two shows better on that fill; a disabled bar's both
    // dimmed (its palette's disabled colours may be no dimmer).
    const QColor text = bar.palette.color(QPalette::Active, QPalette::Text);
    const QColor light = bar.palette.color(QPalette::Active, QPalette::BrightText);
    const QColor groove = grooveFill(bar);
    const QColor chunks = chunkFill(bar);
    const QColor textColor = dimmedOnBar(bar, groove, clearerOn(groove, text, light));
    const QColor bright = dimmedOnBar(bar, chunks, clearerOn(chunks, light, text));
    painter->setPen(textColor);
    const bool vertical = bar.orientation == Qt::Vertical;
    // The label is turned by bottomToTop, so vertical text reads upwards on bottom-to-top bars and
    // downwards otherwise. work is the turned rectangle at the origin.
    QRect work(QPoint(0, 0), bar.rect.size());
    painter->translate(bar.rect.topLeft());
    if (vertical) {
        if (bar.bottomToTop) {
            painter->translate(0, bar.rect.height());
            painter->rotate(-90);
        } else {
            painter->translate(bar.rect.width(), 0);
            painter->rotate(90);
        }
        work = QRect(0, 0, bar.rect.height(), bar.rect.width());
    }
    // The range guard matches the chunks. pos is the filled length in working pixels, kept between
    // -1 and the width plus 1 so out-of-range progress cannot overflow the cast. For 0..100 at 30
    // on a width of 100, pos is 30.
    const double span = std::max(1.0, double(bar.maximum) - double(bar.minimum));
    const double fraction = (double(bar.progress) - double(bar.minimum)) / span;
    const int pos = static_cast<int>(std::clamp(fraction * work.width(), -1.0, work.width() + 1.0));
    const bool rtl = bar.direction == Qt::RightToLeft;
    // flip is true when the filled part lies at the far end of the working x axis. For vertical
    // bars that is when invertedAppearance equals bottomToTop; for horizontal ones, when exactly
    // one of right-to-left and invertedAppearance holds.
    const bool flip = vertical ? (bar.invertedAppearance == bar.bottomToTop)
                               : (rtl != bar.invertedAppearance);
    // The filled part carries the bright text, the empty part the normal.
    const int split = flip ? work.width() - pos : pos;
    // When flipped, the left share is the empty part and gets the normal text colour. With pos 30
    // on a width of 100, split is 70, giving 70 pixels of normal text and 30 of bright text.
    const QColor leftColour = flip ? textColor : bright;
    const QColor rightColour = flip ? bright : textColor;
    // AlignAbsolute keeps the placement from being mirrored in right-to-left layouts.
    const QTextOption placement(Qt::AlignAbsolute | Qt::AlignHCenter | Qt::AlignVCenter);
    // If the left share covers the whole width, one draw in its colour is enough.
    if (split >= work.width()) {
        painter->setPen(leftColour);
        painter->drawText(QRectF(work), bar.text, placement);
        return;
    }
    // Otherwise the whole text is drawn in the right share's colour, then redrawn in the left
    // colour clipped to the first split pixels. Intersecting keeps any clip the painter already
    // had.
    painter->setPen(rightColour);
    painter->drawText(QRectF(work), bar.text, placement);
    if (split <= 0)
        return;
    painter->setClipRect(QRect(work.left(), work.top(), split, work.height()), Qt::IntersectClip);
    painter->setPen(leftColour);
    painter->drawText(QRectF(work), bar.text, placement);
}

// Draws one arrow button of a scroll bar: a Window box with a Midlight outline, and an arrow in
// the extended SliderArrow colour (BrightText if the skin has none).
void drawScrollButton(const SelvoStyle& style, bool addLine, const QStyleOptionSlider& bar, QPainter* painter,
                      const QString& shape)
{
    const bool rtl = bar.direction == Qt::RightToLeft;
    // start is true for the button placed at the left or top. That is the sub-line button, swapped
    // with the add-line button when the direction is right-to-left; the swap applies to vertical
    // bars as well.
    const bool start = (!addLine && !rtl) || (addLine && rtl);
    const bool over = isShape(shape, selvoShapeScrollOver);
    const bool mini = isShape(shape, selvoShapeScrollMini);
    const bool midi = isShape(shape, selvoShapeScrollMidi);
    const bool horizontal = bar.orientation == Qt::Horizontal;
    const QPalette& palette = bar.palette;
    const double s = style.styleScale();

    // A hovered, enabled button lightens its arrow by 10 percent, or by 20 percent while pressed
    // or on.
    QColor arrow = style.extendedPalette()->getColor(Skin::SliderArrow, palette.color(QPalette::BrightText));
    if ((bar.state & QStyle::State_Enabled) && (bar.state & QStyle::State_MouseOver))
        arrow = arrow.lighter((bar.state & (QStyle::State_Sunken | QStyle::State_On)) ? Draw::Press_LightFactor
                                                                                       : Draw::Hover_LightFactor);
    const QRect& rect = bar.rect;
    // With a one-pixel pen, drawRect reaches one pixel beyond the rectangle to the right and
    // below, and the clip below drops anything outside the part. Each button therefore keeps only
    // its outer end and the bar's long sides. Together with the pages, the bar gets one outline
    // with no lines between its parts. The over shape ends one pixel earlier, leaving the last
    // column or row to the Window line drawn first.
    QRect r = rect;
    if (horizontal) {
        if (start)
            r.adjust(0, 0, 0, -1);
        else
            r.adjust(-1, 0, over ? -2 : -1, -1);
    } else {
        if (start)
            r.adjust(0, 0, -1, 0);
        else
            r.adjust(0, -1, -1, over ? -2 : -1);
    }

    PainterIsolation isolation(painter, false);
    if (!start && over) {
        painter->setPen(QPen(palette.color(QPalette::Window), 1));
        if (horizontal)
            painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
        else
            painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    }
    painter->setPen(palette.color(QPalette::Active, QPalette::Midlight));
    painter->setBrush(palette.brush(QPalette::Window));
    painter->setClipRect(rect, Qt::ReplaceClip);
    painter->drawRect(r);

    // Arrow sizes are scaled and truncated. The full shape at scale 1.5 gives 6 rows and an offset
    // of 3; the mini shape at scale 1 gives 2 rows and an offset of 1.
    const int offset = static_cast<int>((mini ? Draw::ScrollArrow_OffsetMini : Draw::ScrollArrow_Offset) * s);
    const int rows = static_cast<int>(
        (mini ? Draw::ScrollArrow_RowsMini : midi ? Draw::ScrollArrow_RowsMidi : Draw::ScrollArrow_Rows) * s);
    eArrowDirection direction = ArrowDown;
    if (horizontal)
        direction = start ? ArrowLeft : ArrowRight;
    else
        direction = start ? ArrowUp : ArrowDown;
    painter->setPen(arrow);
    // The arrow is centred on the integer midpoint of the button, drawn with the pen set just
    // above.
    DrawArrow(painter, QPoint((rect.left() + rect.right()) / 2, (rect.top() + rect.bottom()) / 2), rows, offset,
              direction);
}

// A page area draws only the bar's two long sides: its outline starts one pixel before the part
// and ends one pixel past it, and the clip drops both ends.
void drawScrollPage(const QStyleOptionSlider& bar, QPainter* painter)
{
    QRect r = bar.rect;
    if (bar.orientation == Qt::Horizontal)
        r.adjust(-1, 0, 0, -1);
    else
        r.adjust(0, -1, -1, 0);
    PainterIsolation isolation(painter, false);
    painter->setPen(bar.palette.color(QPalette::Active, QPalette::Midlight));
    painter->setBrush(bar.palette.brush(QPalette::Window));
    painter->setClipRect(bar.rect, Qt::ReplaceClip);
    painter->drawRect(r);
}

// The handle is a Button-coloured box with the extended SliderFrame outline (Mid if the skin has
// none) and three Midlight grip lines. Hover lightens it whether or not the bar is enabled.
void drawScrollSlider(const SelvoStyle& style, const QStyleOptionSlider& bar, QPainter* painter, const QString& shape)
{
    // An empty slider rectangle draws nothing.
    if (bar.rect.isEmpty())
        return;
    const QPalette& palette = bar.palette;
    const double s = style.styleScale();
    const QColor frame = style.extendedPalette()->getColor(Skin::SliderFrame, palette.color(QPalette::Active, QPalette::Mid));
    QColor fill = palette.color(QPalette::Button);
    if (bar.state & QStyle::State_MouseOver)
        fill = fill.lighter((bar.state & (QStyle::State_Sunken | QStyle::State_On)) ? Draw::Press_LightFactor
                                                                                     : Draw::Hover_LightFactor);
    const QColor grip = palette.color(QPalette::Active, QPalette::Midlight);
    const bool horizontal = bar.orientation == Qt::Horizontal;
    // The box keeps one pixel clear of the bar's long sides; a horizontal handle's outline runs
    // from the row below the top to the row above the bottom.
    QRect r = bar.rect;
    if (horizontal)
        r.adjust(0, 1, -1, -2);
    else
        r.adjust(1, 0, -2, -1);
    const bool mini = isShape(shape, selvoShapeScrollMini);
    const bool midi = isShape(shape, selvoShapeScrollMidi);
    // Grip inset and spacing are scaled and truncated like the arrows: inset 2, 1 or 0 for the
    // full, midi and mini shapes.
    const int inset = static_cast<int>(
        (mini ? Draw::ScrollGrip_InsetMini : midi ? Draw::ScrollGrip_InsetMidi : Draw::ScrollGrip_Inset) * s);
    const int d = static_cast<int>(Draw::ScrollGrip_Spacing * s);

    PainterIsolation isolation(painter, false);
    painter->setPen(frame);
    painter->setBrush(fill);
    painter->drawRect(r);
    painter->setPen(grip);
    if (horizontal) {
        // The three lines sit d apart around one pixel past the midpoint. A box from x 10 to 50 at
        // scale 1 gives lines at 29, 31 and 33, each running from inset + 1 below the top to inset
        // above the bottom.
        const int c = (r.left() + r.right()) / 2 + 1;
        for (const int x : {c - d, c, c + d})
            painter->drawLine(x, r.top() + inset + 1, x, r.bottom() - inset);
    } else {
        const int c = (r.top() + r.bottom()) / 2 + 1;
        for (const int y : {c - d, c, c + d})
            painter->drawLine(r.left() + inset + 1, y, r.right() - inset, y);
    }
}

} // namespace

// Only the three progress-bar elements draw; any other element draws nothing. scale and
// animationStep matter only to the contents.
void drawProgressBarPart(QStyle::ControlElement element, const QStyleOptionProgressBar& bar, QPainter* painter,
                         double scale, int animationStep)
{
    switch (element) {
    case QStyle::CE_ProgressBarGroove: drawProgressGroove(bar, painter); break;
    case QStyle::CE_ProgressBarContents: drawProgressContents(bar, painter, scale, animationStep); break;
    case QStyle::CE_ProgressBarLabel: drawProgressLabel(bar, painter); break;
    default: break;
    }
}

void drawScrollBarPart(const SelvoStyle& style, QStyle::ControlElement element, const QStyleOptionSlider& bar,
                       QPainter* painter, const QWidget* widget)
{
    // The widget's shape is looked up once and handed to the parts that vary by it; the pages look
    // the same for every shape.
    const QString shape = widgetShape(widget);
    switch (element) {
    case QStyle::CE_ScrollBarAddLine: drawScrollButton(style, true, bar, painter, shape); break;
    case QStyle::CE_ScrollBarSubLine: drawScrollButton(style, false, bar, painter, shape); break;
    case QStyle::CE_ScrollBarAddPage:
    case QStyle::CE_ScrollBarSubPage: drawScrollPage(bar, painter); break;
    case QStyle::CE_ScrollBarSlider: drawScrollSlider(style, bar, painter, shape); break;
    default: break;
    }
}

namespace {

// A section shows as pressed only when it is both enabled and sunken.
bool pressedSection(const QStyleOptionHeader& header)
{
    return (header.state & QStyle::State_Enabled) && (header.state & QStyle::State_Sunken);
}

} // namespace

// Pressed sections fill with Window made 10 percent darker; others fill with the working gradient
// start colour.
QColor headerSectionFill(const QStyleOptionHeader& header, const WorkingColours& colours)
{
    if (pressedSection(header))
        return header.palette.color(QPalette::Window).darker(Draw::Header_SunkenFillDark);
    return colours.gradientStart;
}

void drawHeaderSection(const QStyleOptionHeader& header, const WorkingColours& colours, QPainter* painter)
{
    const QColor fill = headerSectionFill(header, colours);
    const QColor inner = pressedSection(header)
                             ? header.palette.color(QPalette::Window).darker(Draw::Header_SunkenInnerDark)
                             : colours.gradientStart;
    const bool horizontal = header.orientation == Qt::Horizontal;
    // Neighbouring sections share their border line.
    const int g = (horizontal && header.position != QStyleOptionHeader::OnlyOneSection) ? 1 : 0;
    // With g set, the outline starts one column left of the section, on the previous section's
    // last column, and the inner box starts on the section's own first column. Vertical headers
    // pull the outline's top up one row instead. A horizontal middle section from x 100 to 199 has
    // its border from 99 to 199 and its inner box from 100 to 198.
    const QRect& r = header.rect;
    PainterIsolation isolation(painter, false);
    painter->setPen(colours.border);
    painter->drawRect(QRect(QPoint(r.left() - g, r.top() - (horizontal ? 0 : 1)), QPoint(r.right() - 1, r.bottom() - 1)));
    painter->setPen(inner);
    painter->setBrush(fill);
    painter->drawRect(QRect(QPoint(r.left() + (1 - g), r.top() + (horizontal ? 1 : 0)), QPoint(r.right() - 2, r.bottom() - 2)));
}

void drawToolBar(const QStyleOptionToolBar& bar, const WorkingColours& colours, QPainter* painter,
                 const QWidget* widget)
{
    const QString shape = widgetShape(widget);
    // Top bars and tool bars with a line width of 0 get no drawing here.
    if (isShape(shape, selvoShapeTopBar) || bar.lineWidth == 0)
        return;
    const QRect& rect = bar.rect;
    const QPalette& palette = bar.palette;
    // The ToolBar shape draws a dark outline with a light one inside it. The dark rectangle is
    // pushed one pixel past the bar on one side, so the clip drops that edge. That is the top edge
    // for the top, left and right areas and for floating bars, and the bottom edge for the bottom
    // area.
    if (isShape(shape, selvoShapeToolBar)) {
        PainterIsolation isolation(painter, true);
        painter->setClipRect(rect);
        QRect r = rect;
        switch (bar.toolBarArea) {
        case Qt::LeftToolBarArea:
        case Qt::RightToolBarArea: r.adjust(0, -1, -1, 0); break;
        case Qt::BottomToolBarArea: r.adjust(0, 0, -1, 0); break;
        default: r.adjust(0, -1, -1, -1); break;
        }
        painter->setBrush(Qt::NoBrush);
        painter->setPen(palette.color(QPalette::Dark));
        painter->drawRect(r);
        r.adjust(1, 1, -1, -1);
        painter->setPen(palette.color(QPalette::Light));
        painter->drawRect(r);
        return;
    }

    // Other shapes draw single lines along the bar's edges. a, the working alpha corner colour, is
    // the dark line; l, Window made 4 percent lighter, is the light one. Which lines appear
    // depends on the dock area and on where this bar's line sits among that area's tool-bar lines.
    const QColor a = colours.alphaCorner;
    const QColor l = palette.color(QPalette::Window).lighter(Draw::ToolBar_LightFactor);
    const QStyleOptionToolBar::ToolBarPosition position = bar.positionOfLine;
    const bool middleOrEnd = position == QStyleOptionToolBar::Middle || position == QStyleOptionToolBar::End;
    const bool end = position == QStyleOptionToolBar::End;
    const int left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    PainterIsolation isolation(painter, false);
    // The helpers span the bar's full width or height, so every line runs edge to edge.
    const auto horizontalLine = [painter, left, right](const QColor& colour, int y) {
        painter->setPen(colour);
        painter->drawLine(left, y, right, y);
    };
    const auto verticalLine = [painter, top, bottom](const QColor& colour, int x) {
        painter->setPen(colour);
        painter->drawLine(x, top, x, bottom);
    };
    // In the top area every line gets a light top row. Lines before the last get a dark bottom
    // row, while the last (End or OnlyOne) ends in a light row under a dark one.
    switch (bar.toolBarArea) {
    case Qt::TopToolBarArea:
        if (position == QStyleOptionToolBar::Beginning || position == QStyleOptionToolBar::Middle) {
            horizontalLine(a, bottom);
        } else {
            horizontalLine(l, bottom);
            horizontalLine(a, bottom - 1);
        }
        horizontalLine(l, top);
        break;
    case Qt::BottomToolBarArea:
        if (middleOrEnd) {
            horizontalLine(a, bottom);
        } else {
            horizontalLine(a, bottom - 1);
            horizontalLine(l, bottom);
        }
        if (end) {
            horizontalLine(a, top);
            horizontalLine(l, top + 1);
        } else {
            horizontalLine(l, top);
        }
        break;
    case Qt::LeftToolBarArea:
        if (middleOrEnd)
            verticalLine(l, left);
        if (end) {
            verticalLine(a, right - 1);
            verticalLine(l, right);
        } else {
            verticalLine(a, right);
        }
        break;
    // The right area treats OnlyOne like End, with a dark and a light column on the left. In the
    // left area an OnlyOne line gets just the dark right column.
    case Qt::RightToolBarArea:
        if (middleOrEnd)
            verticalLine(a, right);
        if (end || position == QStyleOptionToolBar::OnlyOne) {
            verticalLine(a, left);
            verticalLine(l, left + 1);
        } else {
            verticalLine(l, left);
        }
        break;
    default:
        // A floating tool bar has no edge to mark.
        break;
    }
}

// Draws a tool-box tab's outline: a bottom run along the last tenth of the width, a diagonal up to
// the top, and a top run to the other end, mirrored for right-to-left. The whole outline is drawn
// twice: in the border colour, then one row lower in the Base colour.
void drawToolBoxTabShape(const QStyleOptionToolBox& box, const WorkingColours& colours, QPainter* painter)
{
    const QRect& r = box.rect;
    const int w10 = r.width() / 10;
    // The diagonal is as wide as the height less 2 and nearly as tall, so it slopes close to 45
    // degrees. For a left-to-right tab at (0,0) sized 200 by 22, the points are (199,19),
    // (179,19), (159,0) and (0,0).
    const int diag = r.height() - 2;
    QPoint rightMost;
    QPoint rightEdge;
    QPoint leftEdge;
    QPoint leftMost;
    int step = 0;
    if (box.direction == Qt::RightToLeft) {
        rightMost = QPoint(r.left(), r.bottom() - 2);
        rightEdge = QPoint(r.left() + w10, r.bottom() - 2);
        leftEdge = QPoint(r.left() + w10 + diag, r.top());
        leftMost = QPoint(r.right(), r.top());
        step = 1;
    } else {
        rightMost = QPoint(r.right(), r.bottom() - 2);
        rightEdge = QPoint(r.right() - w10, r.bottom() - 2);
        leftEdge = QPoint(r.right() - w10 - diag, r.top());
        leftMost = QPoint(r.left(), r.top());
        step = -1;
    }
    PainterIsolation isolation(painter, false);
    const QColor colours2[] = {colours.border, box.palette.color(QPalette::Base)};
    for (int lower = 0; lower < 2; ++lower) {
        const QPoint down(0, lower);
        painter->setPen(colours2[lower]);
        painter->drawLine(rightMost + down, rightEdge + down);
        // step moves each segment's start one pixel off the previous segment's end, so no pixel is
        // drawn twice.
        painter->drawLine(QPoint(rightEdge.x() + step, rightEdge.y()) + down, leftEdge + down);
        painter->drawLine(QPoint(leftEdge.x() + step, leftEdge.y()) + down, leftMost + down);
    }
}

void drawSizeGrip(const SelvoStyle& style, const QStyleOption& option, QPainter* painter)
{
    const char* name = "skin/statusbar-resizeico.png";
    // The picture is chosen by state in this order: disabled first, then pressed, then hovered,
    // else the normal one. If the style cannot supply it, nothing is drawn.
    if (!(option.state & QStyle::State_Enabled))
        name = "skin/statusbar-resizeico-disabled.png";
    else if (option.state & QStyle::State_Sunken)
        name = "skin/statusbar-resizeico-clicked.png";
    else if (option.state & QStyle::State_MouseOver)
        name = "skin/statusbar-resizeico-hover.png";
    QPixmap pixmap;
    if (style.getPixmap(name, pixmap)) {
        // The picture's empty rows above the grip grow with the scale, as
        // the grip's size leaves them out: raised by as many, its last row
        // of dots is the grip's last row.
        const int overhang = Scaled::length(Metrics::SizeGrip_Overhang, style.styleScale());
        painter->drawPixmap(QPoint(option.rect.left(), option.rect.top() - overhang), pixmap);
    }
}

void drawSplitter(const SelvoStyle& style, const QStyleOption& option, QPainter* painter, const QWidget* widget)
{
    const QRect& r = option.rect;
    // Hover lays an overlay in the extended Splitter1 colour, or half-transparent white (alpha
    // 128) if the skin has none.
    if ((option.state & QStyle::State_Enabled) && (option.state & QStyle::State_MouseOver))
        painter->fillRect(r, style.extendedPalette()->getColor(Skin::Splitter1, QColor(255, 255, 255, Draw::Splitter_HoverAlpha)));
    // The grip is a fixed 3 pixels thick, not multiplied by the UI scale, and a third of the
    // handle long, centred along it. A handle at (0,0) that is 6 wide and 90 tall gets a grip at x
    // 2, starting at y 29 and running 30 pixels.
    const int thickness = Draw::Splitter_GripThickness;
    if (option.state & QStyle::State_Horizontal) {
        const QRect grip(r.left() + (r.width() - 2) / 2, (r.top() + r.bottom()) / 2 - r.height() / 6, thickness,
                         r.height() / Draw::Splitter_GripDivisor);
        qt_plastique_draw_handle(painter, &option, grip, Qt::Horizontal, widget);
    } else {
        const QRect grip((r.left() + r.right()) / 2 - r.width() / 6, r.top() + (r.height() - 2) / 2,
                         r.width() / Draw::Splitter_GripDivisor, thickness);
        qt_plastique_draw_handle(painter, &option, grip, Qt::Vertical, widget);
    }
}

// Frames are drawn by frame shape with Qt's drawing helpers. Plain frames (neither sunken nor
// raised) use Midlight for every shape except the styled panel.
void drawShapedFrame(const SelvoStyle& style, const QStyleOptionFrame& frame, QPainter* painter,
                     const QWidget* widget)
{
    int lw = frame.lineWidth;
    int mlw = frame.midLineWidth;
    // Line widths follow the UI scale, rounded, unless the widget sets IgnoreScale; with no widget
    // they are scaled. At scale 1.5 a width of 1 becomes 2.
    if (!(widget && widget->property("IgnoreScale").toBool())) {
        lw = qRound(lw * style.styleScale());
        mlw = qRound(mlw * style.styleScale());
    }
    const bool sunken = frame.state & QStyle::State_Sunken;
    const bool plain = !sunken && !(frame.state & QStyle::State_Raised);
    const QColor plainColor = frame.palette.color(QPalette::Active, QPalette::Midlight);
    const QRect& r = frame.rect;
    PainterIsolation isolation(painter, false);
    switch (frame.frameShape) {
    case QFrame::Box:
        if (plain)
            qDrawPlainRect(painter, r, plainColor, lw);
        else
            qDrawShadeRect(painter, r, frame.palette, sunken, lw, mlw);
        break;
    case QFrame::Panel:
        if (plain)
            qDrawPlainRect(painter, r, plainColor, lw);
        else
            qDrawShadePanel(painter, r, frame.palette, sunken, lw);
        break;
    // qDrawWinPanel draws its own two-pixel panel, so the line widths do not apply to shaded win
    // panels.
    case QFrame::WinPanel:
        if (plain)
            qDrawPlainRect(painter, r, plainColor, lw);
        else
            qDrawWinPanel(painter, r, frame.palette, sunken);
        break;
    // A styled panel goes to PE_Frame through the widget's own style, so a different style set on
    // that widget draws it; without a widget, this style's proxy draws it.
    case QFrame::StyledPanel:
        if (widget)
            widget->style()->drawPrimitive(QStyle::PE_Frame, &frame, painter, widget);
        else
            style.proxy()->drawPrimitive(QStyle::PE_Frame, &frame, painter, nullptr);
        break;
    case QFrame::HLine:
    // The line runs through the middle of the rectangle and ends one pixel past its last column or
    // row, since its end is left or top plus the full width or height.
    case QFrame::VLine: {
        QPoint p1;
        QPoint p2;
        if (frame.frameShape == QFrame::HLine) {
            p1 = QPoint(r.left(), r.top() + r.height() / 2);
            p2 = QPoint(r.left() + r.width(), p1.y());
        } else {
            p1 = QPoint(r.left() + r.width() / 2, r.top());
            p2 = QPoint(p1.x(), r.top() + r.height());
        }
        if (plain) {
            painter->setPen(QPen(QBrush(plainColor), lw));
            painter->drawLine(p1, p2);
        } else {
            qDrawShadeLine(painter, p1, p2, frame.palette, sunken, lw, mlw);
        }
        break;
    }
    // NoFrame and any other shape draw nothing.
    default: break;
    }
}

} // namespace Style
} // namespace Selvo

// Where the parts of controls lie in the skinned style, and which part a
// point hits. Lengths come from SkinMetrics.h and the style's metrics; the
// tab buttons and the colour-pair pieces follow the installed style's scale,
// the rest this style's own.

#include "BaseStyle.h"
#include "SkinMetrics.h"
#include "StyleManager.h"

#include <QAbstractSpinBox>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Selvo {
namespace Style {

namespace {

// A screen rectangle of Qt's, changed in the option's logical (left to
// right) frame and mapped back to the screen.
QRect adjustedLogically(const QStyleOption* option, const QRect& visual, int dx1, int dy1, int dx2, int dy2)
{
    // visualRect is its own inverse, so the adjustment is applied in left-to-right terms: in a
    // right-to-left rect spanning 0 to 99, visual 80..89 is logical 10..19, widening the right by
    // 1 gives 10..20, and back on screen 79..89.
    const QRect logical = QStyle::visualRect(option->direction, option->rect, visual);
    return QStyle::visualRect(option->direction, option->rect, logical.adjusted(dx1, dy1, dx2, dy2));
}

// The colour-pair pieces, placed in units of the installed style's scale.
QRect customElementRect(int n)
{
    using namespace Metrics;
    // Positions and ordinary sides follow the scale; the swap and reset pieces keep fixed sizes. n
    // must index the table, which the caller checks.
    const double g = StyleManager::StyleScale();
    const CustomElement& piece = CustomElements[n];
    const QPoint at(Scaled::length(piece.x, g), Scaled::length(piece.y, g));
    if (n == CustomElement_Swap)
        return QRect(at, QSize(CustomElement_SwapWidth, CustomElement_SwapHeight));
    if (n == CustomElement_Reset)
        return QRect(at, QSize(CustomElement_ResetSide, CustomElement_ResetSide));
    const int side = Scaled::length(piece.side, g);
    return QRect(at, QSize(side, side));
}

// A horizontal span [from, to] across the full thickness of r, or the same
// along y for a vertical control.
QRect span(const QRect& r, Qt::Orientation orientation, int from, int to)
{
    // Both ends are inclusive, as QRect's points are.
    if (orientation == Qt::Horizontal)
        return QRect(QPoint(from, r.top()), QPoint(to, r.bottom()));
    return QRect(QPoint(r.left(), from), QPoint(r.right(), to));
}

} // namespace

QRect SelvoStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    using namespace Metrics;
    // Custom ids count from SE_CustomBase; offset 0 and offsets from CustomElement_Count up are
    // not colour-pair pieces.
    const int custom = static_cast<int>(element) - static_cast<int>(SE_CustomBase);
    if (custom >= 1 && custom < CustomElement_Count)
        return isComplexOption(option) ? customElementRect(custom) : QRect();

    // The listed elements need an option and are answered below; every other element goes straight
    // to Qt's answer.
    switch (element) {
    case SE_RadioButtonIndicator:
    case SE_ProgressBarGroove:
    case SE_ProgressBarContents:
    case SE_ProgressBarLabel:
    case SE_HeaderLabel:
    case SE_TabWidgetTabContents:
    case SE_GroupBoxLayoutItem:
    case SE_TabBarTabLeftButton:
    case SE_TabBarTabRightButton:
    case SE_TabBarTabText:
    case SE_ToolBarHandle:
        // Every one of these is placed in the option's rectangle; Qt's own
        // answers read it unchecked for some of them.
        if (!option)
            return QRect();
        break;
    default:
        return QCommonStyle::subElementRect(element, option, widget);
    }

    switch (element) {
    case SE_RadioButtonIndicator:
        // The radio indicator grows one pixel at its logical right and bottom.
        return adjustedLogically(option, QCommonStyle::subElementRect(element, option, widget), 0, 0, 1, 1);
    case SE_ProgressBarGroove:
    case SE_ProgressBarContents:
    case SE_ProgressBarLabel:
        // Groove, contents and label of a progress bar all take the whole option rectangle.
        return option->rect;
    case SE_HeaderLabel:
        // The header label loses Header_LabelInset at both logical ends.
        return adjustedLogically(option, QCommonStyle::subElementRect(element, option, widget), Header_LabelInset, 0,
                                 -Header_LabelInset, 0);
    case SE_TabWidgetTabContents: {
        const auto* frame = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(option);
        // Contents start from Qt's pane; without a tab-widget frame option Qt answers instead.
        QRect pane = QCommonStyle::subElementRect(SE_TabWidgetTabPane, option, widget);
        if (!frame)
            return QCommonStyle::subElementRect(element, option, widget);
        // Only a framed pane is inset: a ScrollOver-shaped widget drops just its top row, any
        // other loses TabWidget_ContentsInset on every side.
        if (frame->lineWidth > 0) {
            if (hasShape(widget, selvoShapeScrollOver))
                pane.adjust(0, 1, 0, 0);
            else
                pane.adjust(TabWidget_ContentsInset, TabWidget_ContentsInset, -TabWidget_ContentsInset,
                            -TabWidget_ContentsInset);
        }
        return pane;
    }
    case SE_GroupBoxLayoutItem: {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (!box)
            return QCommonStyle::subElementRect(element, option, widget);
        QRect r = option->rect;
        // The layout starts below the title only when the box has a check box or label.
        if (box->subControls & (SC_GroupBoxCheckBox | SC_GroupBoxLabel))
            r.setTop(r.top() + GroupBox_LayoutTopInset);
        return visualRect(option->direction, option->rect, r);
    }
    case SE_TabBarTabLeftButton:
    case SE_TabBarTabRightButton: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        return tab ? tabButtonRect(element, tab, widget) : QCommonStyle::subElementRect(element, option, widget);
    }
    case SE_TabBarTabText: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        if (!tab)
            return QCommonStyle::subElementRect(element, option, widget);
        // The icon rectangle that tabLayout also fills is discarded.
        QStyleOptionTab copy(*tab);
        QRect text;
        QRect icon;
        tabLayout(&copy, widget, &text, &icon);
        return text;
    }
    case SE_ToolBarHandle: {
        // Qt answers for a real tool-bar option and for calls without a widget.
        if (qstyleoption_cast<const QStyleOptionToolBar*>(option) || !widget)
            return QCommonStyle::subElementRect(element, option, widget);
        const QMargins margins = widget->contentsMargins();
        const int extent = proxy()->pixelMetric(PM_ToolBarHandleExtent, option, widget);
        // With horizontal state the handle is a column extent wide at the left margin, else a row
        // extent high at the top; the far side is trimmed only by the bottom or right margin.
        if (option->state & State_Horizontal)
            return QRect(margins.left(), margins.top(), extent, option->rect.height() - margins.bottom());
        return QRect(margins.left(), margins.top(), option->rect.width() - margins.right(), extent);
    }
    default:
        return QCommonStyle::subElementRect(element, option, widget);
    }
}

QRect SelvoStyle::tabButtonRect(SubElement element, const QStyleOptionTab* tab, const QWidget* widget) const
{
    const bool left = element == SE_TabBarTabLeftButton;
    // The button's size comes from the tab option, and the padding follows the installed style's
    // scale.
    const QSize size = left ? tab->leftButtonSize : tab->rightButtonSize;
    const int padding = Scaled::length(Metrics::TabBar_ButtonPadding, StyleManager::StyleScale());
    int verticalShift = proxy()->pixelMetric(PM_TabBarTabShiftVertical, tab, widget);
    int horizontalShift = proxy()->pixelMetric(PM_TabBarTabShiftHorizontal, tab, widget);
    // South tabs shift the other way; vertical tabs swap the two shifts and negate both, and west
    // tabs negate the horizontal one back.
    if (TabShape::south(tab->shape))
        verticalShift = -verticalShift;
    const bool vertical = TabShape::vertical(tab->shape);
    if (vertical) {
        std::swap(verticalShift, horizontalShift);
        verticalShift = -verticalShift;
        horizontalShift = -horizontalShift;
        if (TabShape::west(tab->shape))
            horizontalShift = -horizontalShift;
    }
    QRect tr = tab->rect;
    // An unselected tab extends its far edges by the shifts; a selected tab keeps its rectangle.
    if (!(tab->state & State_Selected)) {
        tr.setRight(tr.right() + horizontalShift);
        tr.setBottom(tr.bottom() + verticalShift);
    }
    // Rounded up: a 25-pixel tab and a 16-pixel button give 5, while the width offset rounds down.
    // Both are offsets from 0, not from the tab's edge.
    const int midHeight = static_cast<int>(std::ceil((tr.height() - size.height()) / 2.0));
    const int midWidth = (tr.width() - size.width()) / 2;

    if (!vertical) {
        // Horizontal tabs put the left button padding in from the left and the right button
        // padding in from the right, then mirror for right-to-left.
        const int x = left ? tab->rect.left() + padding : tab->rect.right() - size.width() - padding;
        return visualRect(tab->direction, tab->rect, QRect(QPoint(x, midHeight), size));
    }
    // Vertical tabs: the button read first lies at the far end of the tab.
    const bool farEnd = TabShape::west(tab->shape) ? left : !left;
    const int y = farEnd ? tr.top() + tab->rect.height() - padding - size.height() : tr.top() + padding;
    // Vertical tab buttons are neither mirrored nor shifted across the tab's edge.
    return QRect(QPoint(midWidth, y), size);
}

void SelvoStyle::tabLayout(const QStyleOptionTab* tab, const QWidget* widget, QRect* textRect, QRect* iconRect) const
{
    // Any null pointer leaves both results untouched.
    if (!tab || !textRect || !iconRect)
        return;
    const bool vertical = TabShape::vertical(tab->shape);
    QRect tr = tab->rect;
    // Vertical tabs are laid out in a turned frame at the origin, with width and height swapped;
    // their results stay in that frame.
    if (vertical)
        tr.setRect(0, 0, tr.height(), tr.width());

    // Triangular tabs use a fixed side padding, others half the tab's horizontal space metric.
    const int hpad = TabShape::triangular(tab->shape) ? Metrics::TabBar_TriangularPadding
                                                  : proxy()->pixelMetric(PM_TabBarTabHSpace, tab, widget) / 2;
    const int vspace = proxy()->pixelMetric(PM_TabBarTabVSpace, tab, widget);
    int verticalShift = proxy()->pixelMetric(PM_TabBarTabShiftVertical, tab, widget);
    if (TabShape::south(tab->shape))
        verticalShift = -verticalShift;
    const int horizontalShift = proxy()->pixelMetric(PM_TabBarTabShiftHorizontal, tab, widget);

    const bool selectedRounded = (tab->state & State_Selected) && !TabShape::triangular(tab->shape);
    // Half the vertical space is added above and below; the top also takes the vertical shift
    // unless the tab is selected and rounded, which instead loses the horizontal shift at the
    // right.
    tr.setTop(tr.top() - vspace / 2 + (selectedRounded ? 0 : verticalShift));
    tr.setBottom(tr.bottom() + vspace / 2);
    if (selectedRounded)
        tr.setRight(tr.right() - horizontalShift);

    const int padding = Scaled::length(Metrics::TabBar_ButtonPadding, StyleManager::StyleScale());
    // No button leaves only the padding; a button takes its extent along the tab plus padding on
    // both sides.
    const auto margin = [&](const QSize& button) {
        if (!button.isValid())
            return padding;
        return (vertical ? button.height() : button.width()) + 2 * padding;
    };
    int leftMargin = margin(tab->leftButtonSize);
    const int rightMargin = margin(tab->rightButtonSize);

    *iconRect = QRect();
    if (!tab->icon.isNull()) {
        QSize request = tab->iconSize;
        if (!request.isValid()) {
            const int side = proxy()->pixelMetric(PM_SmallIconSize, tab, widget);
            request = QSize(side, side);
        }
        // The icon is placed at the size it really has for the requested size, mode and state,
        // which may be smaller than requested.
        const QSize actual = tab->icon.actualSize(request,
                                                  (tab->state & State_Enabled) ? QIcon::Normal : QIcon::Disabled,
                                                  (tab->state & State_Selected) ? QIcon::On : QIcon::Off);
        // The icon follows the left margin, centred across the tab one pixel low; the text then
        // starts after it and one more padding.
        const QRect icon(tr.left() + leftMargin, (tr.top() + tr.bottom()) / 2 - actual.height() / 2 + 1,
                         actual.width(), actual.height());
        *iconRect = vertical ? icon : visualRect(tab->direction, tab->rect, icon);
        leftMargin += actual.width() + padding;
    }

    // The text keeps at least the side padding at both ends, even where a button margin is
    // smaller.
    const QRect text(QPoint(tr.left() + std::max(leftMargin, hpad), tr.top()),
                     QPoint(tr.right() - std::max(rightMargin, hpad), tr.bottom()));
    *textRect = vertical ? text : visualRect(tab->direction, tab->rect, text);
}

QRect SelvoStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sc,
                                 const QWidget* widget) const
{
    using namespace Metrics;
    switch (control) {
    case CC_SpinBox: {
        const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
        if (!spin)
            break;
        // Without a frame the field is inset by SpinBox_NoFrameInset instead of the frame-width
        // metric.
        const int frame = spin->frame ? proxy()->pixelMetric(PM_SpinBoxFrameWidth, spin, widget)
                                      : SpinBox_NoFrameInset;
        const int buttonWidth = oddScaled(SpinBox_ButtonWidth);
        const bool noButtons = spin->buttonSymbols == QAbstractSpinBox::NoButtons;
        const QRect& r = spin->rect;
        const int half = r.height() / 2;
        QRect result;
        switch (sc) {
        case SC_SpinBoxEditField:
            // The edit field leaves the button column at the right, or just the frame when there
            // are no buttons.
            result = r.adjusted(frame, frame, -(noButtons ? frame : buttonWidth), -frame);
            break;
        case SC_SpinBoxUp:
            if (noButtons)
                return QRect();
            // The buttons split the height: a 21-pixel box gives half = 10, so up covers rows 0 to
            // 9 and down rows 10 to 20.
            result = QRect(QPoint(r.right() - buttonWidth + 1, r.top()), QPoint(r.right(), r.top() + half - 1));
            break;
        case SC_SpinBoxDown:
            if (noButtons)
                return QRect();
            result = QRect(QPoint(r.right() - buttonWidth + 1, r.top() + half), r.bottomRight());
            break;
        default:
            return QCommonStyle::subControlRect(control, option, sc, widget);
        }
        return visualRect(spin->direction, spin->rect, result);
    }
    case CC_ComboBox: {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (!combo)
            break;
        const int arrow = oddScaled(ComboBox_ArrowWidth);
        // The frame width is queried with no option or widget.
        const int frame = proxy()->pixelMetric(PM_DefaultFrameWidth, nullptr, nullptr);
        const QRect& r = combo->rect;
        QRect result;
        // The field excludes the frame and the arrow column; the arrow takes the full height at
        // the right. Any other part is Qt's.
        if (sc == SC_ComboBoxEditField)
            result = QRect(QPoint(r.left() + frame, r.top() + frame),
                           QPoint(r.right() - arrow - frame, r.bottom() - frame));
        else if (sc == SC_ComboBoxArrow)
            result = QRect(QPoint(r.right() - arrow + 1, r.top()), r.bottomRight());
        else
            break;
        return visualRect(combo->direction, combo->rect, result);
    }
    case CC_ScrollBar: {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!bar)
            break;
        switch (sc) {
        case SC_ScrollBarSubLine:
        case SC_ScrollBarAddLine:
        case SC_ScrollBarSubPage:
        case SC_ScrollBarAddPage:
        case SC_ScrollBarSlider:
        case SC_ScrollBarGroove: {
            const QRect r = scrollBarRect(bar, sc, widget);
            // A disabled slider comes back empty and is returned unmirrored.
            return r.isValid() ? visualRect(bar->direction, bar->rect, r) : r;
        }
        default:
            // Qt places the slider first for any part, in int arithmetic
            // that fails for ranges wider than int.
            if (static_cast<long long>(bar->maximum) - bar->minimum > std::numeric_limits<int>::max())
                return QRect();
            break;
        }
        break;
    }
    case CC_Slider: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        // Only the groove and handle are placed here; other parts are Qt's.
        if (!slider || (sc != SC_SliderGroove && sc != SC_SliderHandle))
            break;
        return sliderRect(slider, sc, widget);
    }
    case CC_GroupBox: {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (!box)
            break;
        if (sc == SC_GroupBoxCheckBox || sc == SC_GroupBoxLabel) {
            // The title is measured in the group box's own font, made bold.
            if (!widget)
                break;
            QFont font = widget->font();
            font.setWeight(QFont::Bold);
            const QFontMetrics metrics(font);
            const int fontHeight = metrics.height();
            // The width includes one trailing space and ignores mnemonic markers.
            const int textWidth =
                metrics.size(Qt::TextShowMnemonic, box->text + QLatin1Char(' ')).width();
            const int inset = scaled(GroupBox_TitleInset);
            QRect title = box->rect.adjusted(inset, 0, -inset, 0);
            title.setHeight(fontHeight);
            const bool checkable = (box->subControls & SC_GroupBoxCheckBox) != 0;
            const int indicatorWidth = proxy()->pixelMetric(PM_IndicatorWidth, option, widget);
            // A checkable title reserves the indicator plus label spacing less one pixel ahead of
            // the text.
            const int checkSpace =
                checkable ? indicatorWidth + proxy()->pixelMetric(PM_CheckBoxLabelSpacing, option, widget) - 1 : 0;
            // alignedRect already places the title for the layout direction.
            QRect total = alignedRect(box->direction, box->textAlignment, QSize(textWidth + checkSpace, fontHeight),
                                      title);
            if (!checkable)
                return total;
            const bool ltr = box->direction != Qt::RightToLeft;
            if (sc == SC_GroupBoxCheckBox) {
                const int indicatorHeight = proxy()->pixelMetric(PM_IndicatorHeight, option, widget);
                // The check box sits at the title's start, at the right end for right-to-left,
                // centred within the font height.
                const int left = ltr ? total.left() : total.right() - indicatorWidth;
                return QRect(left, total.top() + (fontHeight - indicatorHeight) / 2, indicatorWidth,
                             indicatorHeight);
            }
            // In left-to-right the label starts two pixels before the reserved space ends; either
            // way it is checkSpace narrower than the whole title.
            const int left = ltr ? total.left() + checkSpace - 2 : total.left();
            return QRect(left, total.top(), total.width() - checkSpace, total.height());
        }
        if (sc == SC_GroupBoxFrame || sc == SC_GroupBoxContents) {
            // Any text or a check box counts as a title, measured with the option's font metrics
            // rather than the bold font above.
            const bool titled = !box->text.isEmpty() || (box->subControls & SC_GroupBoxCheckBox);
            const int topHeight = titled ? box->fontMetrics.height() : 0;
            const int alignment = proxy()->styleHint(SH_GroupBox_TextLabelVerticalAlignment, option, widget);
            int topMargin = 0;
            if (alignment & Qt::AlignVCenter)
                topMargin = topHeight / 2;
            else if (alignment & Qt::AlignTop)
                topMargin = topHeight;
            QRect r = box->rect;
            if (sc == SC_GroupBoxFrame) {
                // The top is an absolute y, not an offset from the box's top.
                r.setTop(topMargin);
                return visualRect(box->direction, box->rect, r);
            }
            // Flat boxes and Q3GroupBox widgets take no frame width around the contents, which
            // start below the full title height.
            const bool flat = (box->features & QStyleOptionFrame::Flat) || (widget && widget->inherits("Q3GroupBox"));
            const int frame = flat ? 0 : proxy()->pixelMetric(PM_DefaultFrameWidth, option, widget);
            r = QRect(QPoint(r.left() + frame, topHeight + frame), QPoint(r.right() - frame, r.bottom() - frame));
            return visualRect(box->direction, box->rect, r);
        }
        break;
    }
    default:
        break;
    }
    // Every control, part or option not answered above gets Qt's placement.
    return QCommonStyle::subControlRect(control, option, sc, widget);
}

QRect SelvoStyle::scrollBarRect(const QStyleOptionSlider* bar, SubControl sc, const QWidget* widget) const
{
    // The ScrollOver shape lengthens the add-line button by one pixel and ends the add page one
    // pixel sooner.
    const bool over = hasShape(widget, selvoShapeScrollOver);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const QRect& r = bar->rect;
    const int length = horizontal ? r.width() : r.height();
    const int start = horizontal ? r.left() : r.top();
    const int end = horizontal ? r.right() : r.bottom();
    const int extent = proxy()->pixelMetric(PM_ScrollBarExtent, bar, widget);
    const int minSlider = proxy()->pixelMetric(PM_ScrollBarSliderMin, bar, widget);
    // The track between the two end buttons.
    const int available = length - 2 * extent;

    // 64 bits: page step times length overflows 32 bits for large steps,
    // and so does the range of a slider that spans all of int.
    const long long range = static_cast<long long>(bar->maximum) - bar->minimum;
    long long slider = available;
    // A zero range leaves the slider filling the whole track.
    if (range != 0) {
        // A negative range, or one at or above the huge-range threshold, shrinks the slider to its
        // minimum length.
        if (range < 0 || range >= Metrics::ScrollBar_HugeRange) {
            slider = minSlider;
        } else {
            const long long page = std::max(0, bar->pageStep);
            // The slider takes the page's share of the track: track 200, range 900, page 100 gives
            // 100 * 200 / 1000 = 20, raised to the minimum if that is larger.
            slider = page * available / (range + page);
            if (slider < minSlider)
                slider = minSlider;
        }
        // The minimum can never make the slider longer than the track.
        slider = std::min<long long>(slider, available);
    }
    const int sliderLength = static_cast<int>(slider);
    // The slider's offset from the bar's start, placed over the track less the slider's own
    // length, then moved past the first button.
    const int position = positionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                 available - sliderLength, bar->upsideDown) +
                         extent;
    const bool enabled = (bar->state & State_Enabled) != 0;
    // The pages meet at the slider's centre, or at the bar's middle when disabled.
    const int middle = enabled ? position + sliderLength / 2 : length / 2;

    switch (sc) {
    case SC_ScrollBarSubLine:
        return span(r, bar->orientation, start, start + extent - 1);
    case SC_ScrollBarAddLine:
        return span(r, bar->orientation, end - (over ? extent : extent - 1), end);
    case SC_ScrollBarSubPage:
        return span(r, bar->orientation, start + extent, start + middle - 1);
    case SC_ScrollBarAddPage:
        return span(r, bar->orientation, start + middle, end - extent - (over ? 1 : 0));
    case SC_ScrollBarSlider:
        // A disabled bar has no slider rectangle.
        if (!enabled)
            return QRect();
        return span(r, bar->orientation, start + position, start + position + sliderLength - 1);
    case SC_ScrollBarGroove:
        return span(r, bar->orientation, start + extent, end - extent);
    default:
        return QRect();
    }
}

QRect SelvoStyle::sliderRect(const QStyleOptionSlider* slider, SubControl sc, const QWidget* widget) const
{
    // The groove is control thickness wide; the handle is full slider thickness wide.
    const int tickOffset = proxy()->pixelMetric(PM_SliderTickmarkOffset, slider, widget);
    const int control = proxy()->pixelMetric(PM_SliderControlThickness, slider, widget);
    const int thickness = proxy()->pixelMetric(PM_SliderThickness, slider, widget);
    const int inset = (thickness - control) / 2;
    const QSize natural = proxy()->sizeFromContents(CT_Slider, slider, slider->rect.size(), widget);
    const QRect& r = slider->rect;
    const bool horizontal = slider->orientation == Qt::Horizontal;

    // Centred across the rectangle when there is room to spare.
    int x0 = r.left();
    int y0 = r.top();
    // The slider is centred across the rectangle only when at least two pixels are spare.
    if (horizontal && r.height() - natural.height() >= 2)
        y0 += (r.height() - natural.height()) / 2;
    else if (!horizontal && r.width() - natural.width() >= 2)
        x0 += (r.width() - natural.width()) / 2;

    if (sc == SC_SliderGroove) {
        // A nonzero tick offset places the groove; otherwise it is centred in the thickness, e.g.
        // thickness 20 and control 6 give an inset of 7.
        const int k = tickOffset != 0 ? tickOffset : inset;
        if (horizontal)
            return QRect(QPoint(x0, y0 + k), QPoint(r.right(), y0 + k + control - 1));
        return QRect(QPoint(x0 + k, y0), QPoint(x0 + k + control - 1, r.bottom()));
    }
    const int length = proxy()->pixelMetric(PM_SliderLength, slider, widget);
    const int space = proxy()->pixelMetric(PM_SliderSpaceAvailable, slider, widget);
    // The handle's position along the slider comes from the value over the space-available metric.
    const int q = positionFromValue(slider->minimum, slider->maximum, slider->sliderPosition, space,
                                          slider->upsideDown);
    // A positive tick offset is reduced by the inset so the handle centres on the groove; a zero
    // or negative offset is used as it is.
    const int k = tickOffset > 0 ? tickOffset - inset : tickOffset;
    if (horizontal)
        return QRect(x0 + q, y0 + k, length, thickness);
    return QRect(x0 + k, y0 + q, thickness, length);
}

QStyle::SubControl SelvoStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                     const QPoint& pos, const QWidget* widget) const
{
    // For scroll bars only the slider is tested here; every other part falls through to Qt.
    if (control == CC_ScrollBar && qstyleoption_cast<const QStyleOptionSlider*>(option)) {
        if (proxy()->subControlRect(control, option, SC_ScrollBarSlider, widget).contains(pos))
            return SC_ScrollBarSlider;
    } else if (control == CC_Slider && qstyleoption_cast<const QStyleOptionSlider*>(option)) {
        // The handle is tested before the groove because it lies over it; empty rectangles never
        // hit.
        const QRect handle = proxy()->subControlRect(control, option, SC_SliderHandle, widget);
        if (handle.isValid() && handle.contains(pos))
            return SC_SliderHandle;
        const QRect groove = proxy()->subControlRect(control, option, SC_SliderGroove, widget);
        if (groove.isValid() && groove.contains(pos))
            return SC_SliderGroove;
    }
    // Unmatched points, other controls and wrong options get Qt's answer.
    return QCommonStyle::hitTestComplexControl(control, option, pos, widget);
}

} // namespace Style
} // namespace Selvo

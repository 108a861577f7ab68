// Sizes, hints and geometry of the flat style. Lengths come from
// FlatMetrics.h and grow with the style's own UI scale; what the flat style
// does not answer itself is the skinned style's (style hints: Qt's common
// style's).

#include "ModernStyle.h"

#include "FlatMetrics.h"
#include "SkinMetrics.h"

#include <QPolygon>
#include <QPushButton>
#include <QStyleOption>

#include <algorithm>

namespace Selvo {
namespace Style {

namespace {

// True only when the widget has a parent whose dynamic property of that name converts to true; a
// null widget, no parent or an unset property all give false.
bool parentFlag(const QWidget* widget, const char* name)
{
    const QWidget* parent = widget ? widget->parentWidget() : nullptr;
    return parent && parent->property(name).toBool();
}

// Same test on the widget itself; an unset property is an invalid QVariant and reads as false.
bool widgetFlag(const QWidget* widget, const char* name)
{
    return widget && widget->property(name).toBool();
}

// A window-frame mask: the rectangle (0, 0, width, height) with its four
// corners cut off at 45 degrees, cut pixels from each corner.
QRegion cutCornerMask(const QRect& r, int cut)
{
    // Only the size of r is used, because the outline is anchored at (0, 0). A negative width or
    // height gives an empty region.
    if (r.width() < 0 || r.height() < 0)
        return QRegion();
    const int w = r.width();
    const int h = r.height();
    // For a 100 by 50 frame with cut 4, the outline runs (0,4), (4,0), (96,0), (100,4), (100,46),
    // (96,50), (4,50), (0,46) and closes back at (0,4).
    const QPolygon outline({QPoint(0, cut), QPoint(cut, 0), QPoint(w - cut, 0), QPoint(w, cut), QPoint(w, h - cut),
                            QPoint(w - cut, h), QPoint(cut, h), QPoint(0, h - cut), QPoint(0, cut)});
    return QRegion(outline, Qt::OddEvenFill);
}

} // namespace

int ModernStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    using namespace FlatMetrics;
    switch (metric) {
    case PM_SpinBoxFrameWidth:
        return SpinBox_FrameWidth;
    case PM_TabBarBaseOverlap:
        return TabBar_BaseOverlap;
    case PM_ScrollBarExtent:
        // Mini and midi scroll bars share the smaller extent; in both cases only the second term
        // grows with the scale, while the base stays fixed.
        if (hasShape(widget, selvoShapeScrollMini) || hasShape(widget, selvoShapeScrollMidi))
            return ScrollBar_ExtentSmallBase + scaled(ScrollBar_ExtentSmallScaled);
        return ScrollBar_ExtentBase + scaled(ScrollBar_ExtentScaled);
    case PM_ScrollBarSliderMin:
        return oddScaled(ScrollBar_SliderMin);
    case PM_SliderThickness:
        return scaled(Slider_Thickness);
    case PM_SliderLength:
        return scaled(Slider_Length);
    case PM_SliderControlThickness:
        return scaled(Slider_ControlThickness);
    case PM_SliderTickmarkOffset:
    // Tick offset, splitter width, vertical tab shift, tool-bar item margin and tool-bar separator
    // extent are all 0 in the flat look.
    case PM_SplitterWidth:
    case PM_TabBarTabShiftVertical:
    case PM_ToolBarItemMargin:
    case PM_ToolBarSeparatorExtent:
        return 0;
    case PM_DockWidgetSeparatorExtent:
        return DockWidget_SeparatorExtent;
    case PM_ToolBarHandleExtent:
        return ToolBar_HandleExtent;
    case PM_DockWidgetHandleExtent:
        return DockWidget_HandleExtent;
    case PM_DockWidgetFrameWidth:
        return DockWidget_FrameWidth;
    case PM_ToolBarItemSpacing:
        return ToolBar_ItemSpacing;
    case PM_TabBarTabOverlap:
        // The overlap depends on the tab's shape only for a tab option; any other option, or a
        // shape that is neither rounded nor triangular, gets the plain overlap.
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option)) {
            if (TabShape::rounded(tab->shape))
                return TabBar_TabOverlapRounded;
            if (TabShape::triangular(tab->shape))
                return TabBar_TabOverlapTriangular;
        }
        return TabBar_TabOverlap;
    case PM_TabBarTabHSpace:
        return TabBar_TabHSpace;
    case PM_TabBarTabVSpace:
        // Only the rounded and triangular heights are scaled; without a tab option, or for other
        // shapes, the unscaled value is returned.
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option)) {
            if (TabShape::rounded(tab->shape))
                return scaled(TabBar_TabVSpaceRounded);
            if (TabShape::triangular(tab->shape))
                return scaled(TabBar_TabVSpaceTriangular);
        }
        return TabBar_TabVSpaceUnknown;
    case PM_TitleBarHeight: {
        // The widget's font takes precedence over the option's; with neither, line spacing stays 0
        // and the minimum height wins.
        int lineSpacing = 0;
        if (widget)
            lineSpacing = widget->fontMetrics().lineSpacing();
        else if (option)
            lineSpacing = option->fontMetrics.lineSpacing();
        return std::max(TitleBar_MinHeight, lineSpacing);
    }
    case PM_HeaderMargin:
        return Header_Margin;
    case PM_TabBarTabShiftHorizontal:
        return TabBar_TabShiftHorizontal;
    case PM_TabBarIconSize:
        return TabBar_IconSize;
    case PM_ToolBarFrameWidth:
        // Tool bars shaped as a top bar have no frame.
        return hasShape(widget, selvoShapeTopBar) ? 0 : ToolBar_FrameWidth;
    case PM_ToolBarExtensionExtent:
        return ToolBar_ExtensionExtent;
    case PM_ToolBarIconSize:
        return ToolBar_IconSize;
    case PM_CheckBoxLabelSpacing:
        return CheckBox_LabelSpacing;
    default: {
        // Custom metrics are numbered from PM_CustomBase, and Custom_Scaled is checked first.
        // Offsets 1 up to Custom_Count - 1 read the table, so its entry 0 is never used here.
        // Every other offset, including the negative ones of Qt's own metrics not handled above,
        // goes to the skinned style.
        const int custom = static_cast<int>(metric) - static_cast<int>(PM_CustomBase);
        if (custom == Custom_Scaled)
            return scaled(Custom_ScaledLength);
        if (custom >= 1 && custom < Custom_Count)
            return Custom_Values[custom];
        break;
    }
    }
    return SelvoStyle::pixelMetric(metric, option, widget);
}

QSize ModernStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                    const QWidget* widget) const
{
    using namespace FlatMetrics;
    // Only these content types are sized here; all others go to the skinned style before Qt's
    // common size is computed.
    switch (type) {
    case CT_PushButton:
    case CT_ComboBox:
    case CT_MenuItem:
    case CT_MenuBarItem:
    case CT_Slider:
    case CT_ScrollBar:
    case CT_SpinBox:
    case CT_HeaderSection:
        break;
    default:
        return SelvoStyle::sizeFromContents(type, option, contentsSize, widget);
    }
    // Qt's common size, bypassing the skinned style, is the answer whenever the option is not of
    // the expected type.
    const QSize base = QCommonStyle::sizeFromContents(type, option, contentsSize, widget);

    switch (type) {
    case CT_PushButton: {
        int width = contentsSize.width();
        const auto* button = qobject_cast<const QPushButton*>(widget);
        // The text padding is added only for a QPushButton with text; other widgets and icon-only
        // buttons get none.
        if (button && !button->text().isEmpty())
            width = static_cast<int>(width + dpiScaled(Button_TextPadding));
        // Each side takes its own margin: a left or right shape swaps in the shaped margin on that
        // side alone.
        width += scaled(hasShape(widget, selvoShapeLeft) ? Button_SideMarginShaped : Button_SideMargin);
        width += scaled(hasShape(widget, selvoShapeRight) ? Button_SideMarginShaped : Button_SideMargin);
        // The width is at least the scaled minimum; the height is fixed whatever the contents.
        return QSize(std::max(width, scaled(Button_MinWidth)), oddScaled(Button_Height));
    }
    case CT_ComboBox: {
        if (!qstyleoption_cast<const QStyleOptionComboBox*>(option))
            return base;
        // Combos flagged as fixed-width twins get extra width; the height is fixed either way.
        const int width = widgetFlag(widget, FlatProperties::FixedWidthTwinCombo)
                              ? static_cast<int>(base.width() + dpiScaled(ComboBox_TwinExtraWidth))
                              : base.width();
        return QSize(width, oddScaled(ComboBox_Height));
    }
    case CT_MenuItem: {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (!item)
            return base;
        return menuItemSize(item, contentsSize, widget, Menu_SeparatorHeight, Menu_TextSeparatorExtra);
    }
    case CT_MenuBarItem:
        // An empty common size is returned unchanged; otherwise the padding is added four times
        // across and twice down.
        if (base.width() >= 1 && base.height() >= 1)
            return base + QSize(static_cast<int>(4 * dpiScaled(MenuBar_ItemPadding)),
                                static_cast<int>(2 * dpiScaled(MenuBar_ItemPadding)));
        return base;
    case CT_Slider:
        // The skinned rule reads this style's thickness and tick offset.
        return SelvoStyle::sizeFromContents(type, option, contentsSize, widget);
    case CT_ScrollBar: {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!bar)
            return base;
        // The bar's length is its minimum slider length, and its thickness is the extent metric.
        const int length = pixelMetric(PM_ScrollBarSliderMin, option, widget);
        int extent = pixelMetric(PM_ScrollBarExtent, option, widget);
        if (bar->orientation == Qt::Horizontal) {
            // A horizontal bar without a bottom border loses one pixel of height; a vertical one
            // loses one pixel of width per missing side border, two with both.
            if (widgetFlag(widget, FlatProperties::NoDownBorder))
                --extent;
            return QSize(length, extent);
        }
        if (widgetFlag(widget, FlatProperties::NoScrollLeftBorder))
            --extent;
        if (widgetFlag(widget, FlatProperties::NoScrollRightBorder))
            --extent;
        return QSize(extent, length);
    }
    case CT_SpinBox:
        if (!qstyleoption_cast<const QStyleOptionSpinBox*>(option))
            return base;
        // At least the scaled minimum width, wider if the contents are; fixed height.
        return QSize(std::max(scaled(SpinBox_MinWidth), contentsSize.width()), oddScaled(SpinBox_Height));
    case CT_HeaderSection:
        // Header sections keep Qt's width and take a fixed scaled height.
        return QSize(base.width(), scaled(Header_Height));
    default:
        return base;
    }
}

QRect ModernStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    using namespace FlatMetrics;
    const int custom = static_cast<int>(element) - static_cast<int>(SE_CustomBase);
    // Custom elements are numbered from SE_CustomBase and read from CustomElements, whose entry 0
    // is never used; an option that isComplexOption rejects gets an empty rectangle.
    if (custom >= 1 && custom < CustomElement_Count) {
        if (!isComplexOption(option))
            return QRect();
        const CustomElement& piece = CustomElements[custom];
        const QPoint at(scaled(piece.x), scaled(piece.y));
        // A side of 0 marks a piece with a fixed, unscaled width and height; only its position is
        // scaled.
        if (piece.side == 0)
            return QRect(at, QSize(piece.fixedWidth, piece.fixedHeight));
        return QRect(at, QSize(scaled(piece.side), scaled(piece.side)));
    }

    switch (element) {
    case SE_HeaderLabel: {
        if (!option)
            return QRect();
        // Qt's rectangle is a screen rectangle already; the changes are the
        // same on both sides, so it is not mirrored again.
        const QRect common = QCommonStyle::subElementRect(element, option, widget);
        // The label is inset by the same amount on both sides.
        QRect r = common.adjusted(Header_LabelInset, 0, -Header_LabelInset, 0);
        // Under a parent without a bottom border, the label grows upward, its top raised above
        // Qt's top.
        if (parentFlag(widget, FlatProperties::NoDownBorder))
            r.setTop(common.top() - Header_NoDownBorderRaise);
        return r;
    }
    case SE_TabBarTabText: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        if (!tab)
            return QRect();
        // The layout mirrors horizontal tabs itself: mirrored once.
        QRect text;
        QRect icon;
        tabLayout(tab, widget, &text, &icon);
        return text;
    }
    case SE_ToolBarHandle: {
        if (!option)
            return QRect();
        // Qt's rectangle for a tool-bar option is a screen rectangle.
        if (qstyleoption_cast<const QStyleOptionToolBar*>(option))
            return QCommonStyle::subElementRect(element, option, widget);
        // Without a tool-bar option the handle is built by hand. It is a strip e pixels long along
        // the left edge of a horizontal bar, or along the top of a vertical one, inset on every
        // side and then mirrored for right-to-left.
        const QRect& o = option->rect;
        const int e = pixelMetric(PM_ToolBarHandleExtent, option, widget);
        const int inset = ToolBar_HandleInset;
        const QRect r = (option->state & State_Horizontal)
                            ? QRect(QPoint(o.left() + inset, o.top() + inset), QPoint(o.left() + e - inset, o.bottom() - inset))
                            : QRect(QPoint(o.left() + inset, o.top() + inset), QPoint(o.right() - inset, o.top() + e - inset));
        return visualRect(option->direction, o, r);
    }
    default:
        return SelvoStyle::subElementRect(element, option, widget);
    }
}

QRect ModernStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sc,
                                  const QWidget* widget) const
{
    using namespace FlatMetrics;
    // Only these four controls are laid out here; the rest go to the skinned style.
    switch (control) {
    case CC_SpinBox:
    case CC_ComboBox:
    case CC_ScrollBar:
    case CC_Slider:
        break;
    default:
        return SelvoStyle::subControlRect(control, option, sc, widget);
    }
    // The common rectangle is computed once, as the fallback for wrong option types and unhandled
    // sub-controls.
    const QRect base = commonSubControlRect(control, option, sc, widget);

    switch (control) {
    case CC_SpinBox: {
        const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
        if (!spin)
            return base;
        // Every part but the edit field covers the whole box, which is why hitTestComplexControl
        // cannot rely on Qt's hit test.
        if (sc != SC_SpinBoxEditField)
            return visualRect(spin->direction, spin->rect, spin->rect);
        // Without a frame, a fixed inset replaces the frame width; the field's top is raised by
        // SpinBox_EditRaise above that inset.
        const int fw = spin->frame ? pixelMetric(PM_SpinBoxFrameWidth, spin, widget) : SpinBox_NoFrameInset;
        const QRect& o = spin->rect;
        const QRect field(QPoint(o.left() + fw, o.top() + fw - SpinBox_EditRaise),
                          QPoint(o.right() - fw, o.bottom() - fw));
        return visualRect(spin->direction, o, field);
    }
    case CC_ComboBox: {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (!combo)
            return base;
        const QRect& o = combo->rect;
        switch (sc) {
        case SC_ComboBoxArrow: {
            // The arrow is m pixels wide, ending one pixel inside the right edge, and inset a
            // pixels from top and bottom.
            const int a = qRound(dpiScaled(ComboBox_ArrowInset));
            const int m = qRound(dpiScaled(ComboBox_ArrowWidth));
            return visualRect(combo->direction, o, QRect(QPoint(o.right() - m, o.top() + a), QPoint(o.right() - 1, o.bottom() - a)));
        }
        case SC_ComboBoxEditField: {
            // The edit field stops l pixels from the right, leaving room for the arrow; the other
            // sides use the frame width.
            const int l = qRound(dpiScaled(ComboBox_EditRightInset));
            const int fw = pixelMetric(PM_DefaultFrameWidth, combo, widget);
            return visualRect(combo->direction, o,
                              QRect(QPoint(o.left() + fw, o.top() + fw), QPoint(o.right() - l, o.bottom() - fw)));
        }
        case SC_ComboBoxFrame:
            return o;
        default:
            return base;
        }
    }
    case CC_ScrollBar: {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!bar)
            return base;
        const QRect& o = bar->rect;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        // len is the bar's length along its orientation; the slider is sized and placed within it.
        const int len = horizontal ? o.width() : o.height();
        const int minimumLength = pixelMetric(PM_ScrollBarSliderMin, bar, widget);
        // In 64 bits: a full-int range, or a page step added to it, does not
        // fit in int.
        const long long range = static_cast<long long>(bar->maximum) - bar->minimum;
        long long sliderLength = len;
        if (range != 0) {
            // A hand-made option may carry a negative page step or a
            // maximum below its minimum: no division by zero or below.
            const long long page = std::max(bar->pageStep, 0);
            const long long total = range + page;
            // The slider takes the page's share of the length. Minimum 0, maximum 100, page step
            // 10 and a length of 220 give 10 * 220 / 110 = 20 pixels. A zero range keeps the whole
            // length.
            sliderLength = total > 0 ? page * len / total : 0;
            // Beyond ScrollBar_HugeRange, or when the share is shorter than the minimum, the
            // minimum length is used; the result never exceeds len.
            if (range > ScrollBar_HugeRange || sliderLength < minimumLength)
                sliderLength = minimumLength;
            sliderLength = std::min<long long>(sliderLength, len);
        }
        const int sliderLen = static_cast<int>(sliderLength);
        // The slider's start is its position mapped into the free span of len - sliderLen pixels.
        const int start = positionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, len - sliderLen,
                                            bar->upsideDown);
        QRect r;
        switch (sc) {
        // Flat scroll bars have no arrow buttons, so those parts are empty.
        case SC_ScrollBarAddLine:
        case SC_ScrollBarSubLine:
            return QRect();
        case SC_ScrollBarSlider:
            // A disabled bar shows no slider.
            if (!(bar->state & State_Enabled))
                return QRect();
            r = horizontal ? QRect(QPoint(o.left() + start, o.top() + ScrollBar_SliderInset),
                                   QPoint(o.left() + start + sliderLen - 1, o.bottom() - ScrollBar_SliderInset))
                           : QRect(QPoint(o.left() + ScrollBar_SliderInset, o.top() + start),
                                   QPoint(o.right() - ScrollBar_SliderInset, o.top() + start + sliderLen - 1));
            break;
        case SC_ScrollBarGroove:
            r = o;
            break;
        default:
            r = base;
            break;
        }
        // Only a non-empty rectangle is mirrored; an empty one is returned unchanged.
        if (r.right() >= r.left() && r.bottom() >= r.top())
            r = visualRect(bar->direction, o, r);
        return r;
    }
    case CC_Slider: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!slider)
            return base;
        const QRect& o = slider->rect;
        const bool horizontal = slider->orientation == Qt::Horizontal;
        if (sc == SC_SliderGroove) {
            // The groove is a strip t pixels thick along the top of a horizontal slider or the
            // left of a vertical one.
            const int t = pixelMetric(PM_SliderThickness, slider, widget);
            return horizontal ? QRect(QPoint(o.left(), o.top()), QPoint(o.right(), o.top() + t - 1))
                              : QRect(QPoint(o.left(), o.top()), QPoint(o.left() + t - 1, o.bottom()));
        }
        if (sc == SC_SliderHandle) {
            // The handle is a c by c square placed p pixels along the available space, offset by
            // the handle inset on both axes.
            const int space = pixelMetric(PM_SliderSpaceAvailable, slider, widget);
            const int p = positionFromValue(slider->minimum, slider->maximum, slider->sliderPosition, space,
                                            slider->upsideDown);
            const int c = pixelMetric(PM_SliderControlThickness, slider, widget);
            const QPoint corner = horizontal ? QPoint(o.left() + p + Slider_HandleInset, o.top() + Slider_HandleInset)
                                             : QPoint(o.left() + Slider_HandleInset, o.top() + p + Slider_HandleInset);
            return QRect(corner, QSize(c, c));
        }
        return base;
    }
    default:
        return base;
    }
}

QRect ModernStyle::commonSubControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sc,
                                        const QWidget* widget) const
{
    const auto* bar = control == CC_ScrollBar ? qstyleoption_cast<const QStyleOptionSlider*>(option) : nullptr;
    if (!bar)
        return QCommonStyle::subControlRect(control, option, sc, widget);
    // Qt's common style divides by (maximum - minimum + page step) in 32-bit
    // unsigned arithmetic: a full-int range with a page step of 1, or a
    // page step that cancels the range, would divide by zero. It gets a
    // page step that cannot.
    QStyleOptionSlider safe(*bar);
    // A negative page step is treated as 0, as in subControlRect.
    safe.pageStep = std::max(safe.pageStep, 0);
    // With minimum INT_MIN, maximum INT_MAX and page step 1, the unsigned sum is 4294967295 + 1,
    // which wraps to 0. The page step then becomes 2 and the total 1.
    const quint32 total = static_cast<quint32>(safe.maximum) - static_cast<quint32>(safe.minimum) +
                          static_cast<quint32>(safe.pageStep);
    // Equal minimum and maximum are passed on unchanged.
    if (safe.maximum != safe.minimum && total == 0)
        ++safe.pageStep;
    return QCommonStyle::subControlRect(control, &safe, sc, widget);
}

QStyle::SubControl ModernStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                      const QPoint& pos, const QWidget* widget) const
{
    if (control == CC_SpinBox) {
        if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option)) {
            // The up and down parts span the whole box, and Qt's common hit
            // test would answer "up" for every press: a flat spin box steps
            // by keyboard and wheel, a press lands in its field or frame.
            if (subControlRect(control, spin, SC_SpinBoxEditField, widget).contains(pos))
                return SC_SpinBoxEditField;
            if (subControlRect(control, spin, SC_SpinBoxFrame, widget).contains(pos))
                return SC_SpinBoxFrame;
            // A press outside both the field and the frame hits nothing.
            return SC_None;
        }
    }
    // Other controls, and spin boxes without a spin-box option, use the skinned style's hit test.
    return SelvoStyle::hitTestComplexControl(control, option, pos, widget);
}

int ModernStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returnData) const
{
    switch (hint) {
    // A left click on the groove moves the slider straight to the pressed position.
    case SH_ScrollBar_LeftClickAbsolutePosition:
        return 1;
    case SH_WindowFrame_Mask: {
        auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData);
        // The mask is filled only when the caller asked for one and isComplexOption accepts the
        // option; the hint answers 1 either way. The cut grows with the DPI scale and is rounded
        // to whole pixels.
        if (mask && isComplexOption(option))
            mask->region = cutCornerMask(option->rect, qRound(dpiScaled(FlatMetrics::Window_CornerCut)));
        return 1;
    }
    default:
        // Every other hint the flat style answers as the skinned one does
        // (both hand what they do not answer to Qt's common style).
        return SelvoStyle::styleHint(hint, option, widget, returnData);
    }
}

} // namespace Style
} // namespace Selvo

// Sizes, hints and layout spacing of the skinned style. Lengths come from
// SkinMetrics.h and grow with the style's UI scale; the check-box, radio-button
// and size-grip metrics come from the skin pictures, which the loader already
// renders at the scale.

#include "BaseStyle.h"
#include "SkinMetrics.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMenu>
#include <QPushButton>
#include <QStyleOption>
#include <QToolButton>

#include <algorithm>

namespace Selvo {
namespace Style {

namespace {

// The pixel that a window-frame mask leaves out at each corner: two at the
// top corners, one a row lower, one at the bottom corners.
QRegion windowFrameMask(const QRect& r)
{
    // The region starts as the whole rectangle, and single corner pixels are cut out of it.
    // Because QRect::right() and bottom() are left+width-1 and top+height-1, a QRect(0, 0, 100,
    // 50) loses (0,0), (1,0), (98,0), (99,0), (0,1), (99,1), (0,49) and (99,49), eight pixels in
    // all.
    QRegion region(r);
    const QRect corners[] = {
        QRect(r.left(), r.top(), 2, 1),      QRect(r.right() - 1, r.top(), 2, 1),
        QRect(r.left(), r.top() + 1, 1, 1),  QRect(r.right(), r.top() + 1, 1, 1),
        QRect(r.left(), r.bottom(), 1, 1),   QRect(r.right(), r.bottom(), 1, 1),
    };
    for (const QRect& corner : corners)
        region -= corner;
    return region;
}

} // namespace

// Every scaled length in this file goes through this helper, so each one follows the same m_scale.
int SelvoStyle::scaled(double n) const
{
    return Scaled::length(n, m_scale);
}

// Uses the same m_scale as scaled() but goes through Scaled::odd; the scroll-bar, button,
// combo-box and spin-box heights use it.
int SelvoStyle::oddScaled(double n) const
{
    return Scaled::odd(n, m_scale);
}

// Most cases return a Metrics constant passed through scaled() or oddScaled(). Some cases return a
// constant as it is, or ask proxy() for another metric. Any metric not matched falls through to
// the PM_CustomBase range check and then to QCommonStyle.
int SelvoStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    using namespace Metrics;
    switch (metric) {
    case PM_ButtonMargin:
        return scaled(Button_Margin);
    case PM_SliderControlThickness:
        return scaled(Slider_ControlThickness);
    case PM_DockWidgetSeparatorExtent:
        return scaled(DockWidget_SeparatorExtent);
    case PM_ButtonDefaultIndicator:
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
    case PM_MenuHMargin:
    case PM_MenuVMargin:
    case PM_MenuBarHMargin:
    case PM_TabBarTabShiftVertical:
    case PM_ToolBarItemMargin:
        return 0;
    case PM_MenuButtonIndicator:
        return scaled(MenuButton_Indicator);
    case PM_TabBarIconSize:
        return scaled(TabBar_IconSize);
    case PM_DefaultFrameWidth:
        // qobject_cast yields null for a null widget or a non-menu widget, so only a real QMenu
        // gets Frame_MenuWidth.
        return scaled(qobject_cast<const QMenu*>(widget) ? Frame_MenuWidth : Frame_Width);
    case PM_SpinBoxFrameWidth:
        return scaled(SpinBox_FrameWidth);
    case PM_SplitterWidth:
        return scaled(Splitter_Width);
    case PM_MenuBarPanelWidth:
        return scaled(MenuBar_PanelWidth);
    case PM_ToolBarItemSpacing:
        return scaled(ToolBar_ItemSpacing);
    case PM_MaximumDragDistance:
    case PM_LayoutHorizontalSpacing:
    case PM_LayoutVerticalSpacing:
        // For the two layout spacings, -1 makes Qt ask layoutSpacing() below for a value per pair
        // of controls, instead of using one fixed gap.
        return -1;
    case PM_ScrollBarExtent: {
        int extent = ScrollBar_Extent;
        // The mini shape is tested before the midi shape, so a widget with both gets the mini
        // extent; a widget with neither keeps ScrollBar_Extent.
        if (hasShape(widget, selvoShapeScrollMini))
            extent = ScrollBar_ExtentMini;
        else if (hasShape(widget, selvoShapeScrollMidi))
            extent = ScrollBar_ExtentMidi;
        return oddScaled(extent);
    }
    case PM_ScrollBarSliderMin:
        return oddScaled(ScrollBar_SliderMin);
    case PM_SliderThickness:
        // Goes through proxy() so that a proxy style's control thickness is used. The added margin
        // uses the truncated scale: at m_scale 1.5 it is 2 * 1 = 2 pixels.
        return proxy()->pixelMetric(PM_SliderControlThickness, option, widget) + 2 * static_cast<int>(m_scale);
    case PM_SliderLength:
        return scaled(Slider_Length);
    case PM_SliderTickmarkOffset: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        // A null option, a non-slider option or a slider without ticks gives 0, so CT_Slider below
        // adds nothing for ticks.
        return slider && slider->tickPosition != QSlider::NoTicks ? scaled(Slider_TickmarkOffset) : 0;
    }
    case PM_SliderSpaceAvailable: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!slider)
            return 0;
        // This is the length along the groove minus the handle length. For a horizontal slider 200
        // pixels wide it is 200 minus PM_SliderLength, and it goes negative when the rect is
        // shorter than the handle.
        const int length = slider->orientation == Qt::Horizontal ? slider->rect.width() : slider->rect.height();
        return length - proxy()->pixelMetric(PM_SliderLength, option, widget);
    }
    case PM_DockWidgetHandleExtent:
        return scaled(DockWidget_HandleExtent);
    case PM_DockWidgetFrameWidth:
        // Returned without scaling, unlike its neighbours.
        return DockWidget_FrameWidth;
    case PM_TabBarTabOverlap: {
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option)) {
            // The rounded test comes first. Shapes that are neither rounded nor triangular, and
            // options that are not tabs, use TabBar_TabOverlap.
            if (TabShape::rounded(tab->shape))
                return scaled(TabBar_TabOverlapRounded);
            if (TabShape::triangular(tab->shape))
                return scaled(TabBar_TabOverlapTriangular);
        }
        return scaled(TabBar_TabOverlap);
    }
    case PM_TabBarTabHSpace: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        // Only a real tab option with empty text gets the narrower spacing; a null option takes
        // TabBar_TabHSpace.
        return scaled(tab && tab->text.isEmpty() ? TabBar_TabHSpaceEmpty : TabBar_TabHSpace);
    }
    case PM_TabBarTabVSpace: {
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option)) {
            if (TabShape::rounded(tab->shape))
                return scaled(TabBar_TabVSpaceRounded);
            if (TabShape::triangular(tab->shape))
                return scaled(TabBar_TabVSpaceTriangular);
        }
        return scaled(TabBar_TabVSpace);
    }
    case PM_TabBarBaseOverlap:
        return TabBar_BaseOverlap;
    case PM_DockWidgetTitleMargin:
        return DockWidget_TitleMargin;
    case PM_ProgressBarChunkWidth:
        return scaled(ProgressBar_ChunkWidth);
    case PM_MenuPanelWidth:
        return scaled(Menu_PanelWidth);
    case PM_MenuBarVMargin:
        return scaled(MenuBar_VMargin);
    case PM_TitleBarHeight: {
        // The widget's font wins over the option's. With neither, lineSpacing stays 0 and
        // TitleBar_MinHeight is used.
        int lineSpacing = 0;
        if (widget)
            lineSpacing = widget->fontMetrics().lineSpacing();
        else if (option)
            lineSpacing = option->fontMetrics.lineSpacing();
        // The max is taken before scaling, so a font line spacing of 18 that exceeds the minimum
        // is itself multiplied by the scale.
        return scaled(std::max(TitleBar_MinHeight, lineSpacing));
    }
    case PM_MenuBarItemSpacing:
        return scaled(MenuBar_ItemSpacing);
    case PM_HeaderMargin:
        return scaled(Header_Margin);
    case PM_ToolBarSeparatorExtent:
        return scaled(ToolBar_SeparatorExtent);
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight: {
        // The pictures are rendered at the scale already.
        const bool exclusive = metric == PM_ExclusiveIndicatorWidth || metric == PM_ExclusiveIndicatorHeight;
        QPixmap picture;
        // A picture that is missing or null falls back to the common style's indicator size.
        if (!getPixmap(exclusive ? SkinPictures::RadioButton : SkinPictures::CheckBox, picture) || picture.isNull())
            return QCommonStyle::pixelMetric(metric, option, widget);
        const bool width = metric == PM_IndicatorWidth || metric == PM_ExclusiveIndicatorWidth;
        // The width metrics read the picture's width and the height metrics read its height, so a
        // non-square picture gives a non-square indicator.
        return width ? picture.width() : picture.height();
    }
    case PM_MdiSubWindowFrameWidth:
        return scaled(MdiSubWindow_FrameWidth);
    case PM_TabBarScrollButtonWidth:
        return scaled(TabBar_ScrollButtonWidth);
    case PM_ToolBarFrameWidth:
        // Toolbars with the top-bar shape get no frame at all.
        return hasShape(widget, selvoShapeTopBar) ? 0 : scaled(ToolBar_FrameWidth);
    case PM_ToolBarHandleExtent:
        return scaled(ToolBar_HandleExtent);
    case PM_ToolBarExtensionExtent:
        return scaled(ToolBar_ExtensionExtent);
    case PM_ToolBarIconSize:
        return scaled(ToolBar_IconSize);
    case PM_SmallIconSize: {
        if (!widget)
            return QCommonStyle::pixelMetric(metric, option, widget);
        const QString shape = widgetShape(widget);
        if (shape == QLatin1String(selvoIconMenu))
            return scaled(SmallIcon_IconMenu);
        if (shape == QLatin1String(selvoShapeTool) || shape == QLatin1String(selvoShapeToolBtn))
            return scaled(SmallIcon_Tool);
        return scaled(SmallIcon_Size);
    }
    case PM_SizeGripSize: {
        // The picture is already at the scale: only its overhang is scaled.
        QPixmap picture;
        if (!getPixmap(SkinPictures::SizeGrip, picture) || picture.isNull())
            return QCommonStyle::pixelMetric(metric, option, widget);
        // The picture height minus the scaled overhang; a result of zero or less falls back to the
        // common style's grip size.
        const int grip = picture.height() - scaled(SizeGrip_Overhang);
        return grip > 0 ? grip : QCommonStyle::pixelMetric(metric, option, widget);
    }
    case PM_MessageBoxIconSize:
        return scaled(MessageBox_IconSize);
    case PM_LayoutLeftMargin:
    case PM_LayoutTopMargin:
    case PM_LayoutRightMargin:
    case PM_LayoutBottomMargin: {
        if (!option && !widget)
            return QCommonStyle::pixelMetric(metric, option, widget);
        // The option's State_Window flag is preferred. The widget is read only when the option is
        // null, and the check above makes it non-null then. The margins are returned unscaled.
        const bool window = option ? (option->state & State_Window) != 0 : widget->isWindow();
        return window ? Layout_WindowMargin : Layout_ChildMargin;
    }
    default:
        break;
    }

    // Custom metrics are offsets from PM_CustomBase: PM_CustomBase + 3 gives custom 3. Offset 0
    // and offsets at or above Custom_Count skip this block and go to QCommonStyle.
    const int custom = static_cast<int>(metric) - static_cast<int>(PM_CustomBase);
    if (custom >= 1 && custom < Custom_Count) {
        switch (custom) {
        case Custom_UpsideDown:
        case Custom_UpsideDownAlt:
        case Custom_Upright:
        case Custom_UprightAlt: {
            // Only a slider option has the flag; any other option is
            // smaller, so it is never read past its end.
            const auto* slider = isComplexOption(option) ? qstyleoption_cast<const QStyleOptionSlider*>(option)
                                                         : nullptr;
            if (!slider)
                return QCommonStyle::pixelMetric(metric, option, widget);
            // The Upright cases want upsideDown to be false, so a slider with upsideDown true
            // under Custom_Upright gives scaled(0), and under Custom_UpsideDown gives scaled(1).
            const bool wantUpsideDown = custom == Custom_UpsideDown || custom == Custom_UpsideDownAlt;
            return scaled(slider->upsideDown == wantUpsideDown ? 1 : 0);
        }
        case Custom_RepeatFirst:
        case Custom_RepeatSecond:
            // The same value as the entry repeated, scaled once.
            return scaled(Custom_Values[custom - Custom_RepeatDistance]);
        default:
            // Here custom lies in [1, Custom_Count) and indexes Custom_Values directly.
            return scaled(Custom_Values[custom]);
        }
    }
    return QCommonStyle::pixelMetric(metric, option, widget);
}

// The header case is handled first and needs no option. Every other case starts from
// QCommonStyle's size in base and overrides one or both sides from Metrics and the skin. A null
// option returns the common size untouched.
QSize SelvoStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                   const QWidget* widget) const
{
    using namespace Metrics;
    if (type == CT_HeaderSection) {
        // Header sections never make room for an icon.
        if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option)) {
            // A copy of the option with a null icon is passed on, so the common code measures only
            // text and margins.
            QStyleOptionHeader withoutIcon(*header);
            withoutIcon.icon = QIcon();
            return QCommonStyle::sizeFromContents(type, &withoutIcon, contentsSize, widget);
        }
        return QCommonStyle::sizeFromContents(type, option, contentsSize, widget);
    }
    // Every type the style sizes itself reads its option.
    if (!option)
        return QCommonStyle::sizeFromContents(type, option, contentsSize, widget);
    // Computed once; it is the fallback for every case below that cannot size itself.
    const QSize base = QCommonStyle::sizeFromContents(type, option, contentsSize, widget);

    switch (type) {
    case CT_PushButton: {
        const auto* button = qobject_cast<const QPushButton*>(widget);
        // Only a QPushButton with text gets the padding. It is kept as a double and truncated on
        // the next line: a width of 60 with 4.5 padding gives 64.
        const double padding = button && !button->text().isEmpty() ? m_scale * Button_TextPadding : 0.0;
        int width = static_cast<int>(contentsSize.width() + padding);
        // Each side gets its own margin, so a button shaped on the left only gets the shaped
        // margin there and the plain one on the right.
        width += scaled(hasShape(widget, selvoShapeLeft) ? Button_SideMarginShaped : Button_SideMargin);
        width += scaled(hasShape(widget, selvoShapeRight) ? Button_SideMarginShaped : Button_SideMargin);
        // The width is clamped up to Button_MinWidth. The height is fixed and does not depend on
        // the contents.
        return QSize(std::max(width, scaled(Button_MinWidth)), oddScaled(Button_Height));
    }
    case CT_ToolButton: {
        const QString shape = widgetShape(widget);
        // Only these shapes are sized to their icon; any other shape, or a widget that is not a
        // QAbstractButton, keeps base.
        const bool sizedToIcon = shape == QLatin1String(selvoShapeNone) || shape == QLatin1String(selvoShapeTool) ||
                                 shape == QLatin1String(selvoShapeToolBtn) || shape == QLatin1String(selvoShapeAbout);
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        if (!sizedToIcon || !button)
            return base;
        QSize size;
        if (!button->icon().isNull()) {
            // actualSize with a 512×512 bound gives the icon's own size up to that limit. An
            // invalid result falls back to iconSize().
            size = button->icon().actualSize(QSize(512, 512), QIcon::Normal, QIcon::Off);
            if (!size.isValid())
                size = button->iconSize();
        } else if (!button->text().isEmpty()) {
            // A text-only button keeps the common size. A button with neither icon nor text uses
            // iconSize(), and the result has no padding around the icon.
            return base;
        } else {
            size = button->iconSize();
        }
        const auto* tool = qobject_cast<const QToolButton*>(widget);
        // In MenuButtonPopup mode the arrow part needs room, so its indicator width is added to
        // the icon width.
        if (tool && tool->popupMode() == QToolButton::MenuButtonPopup)
            size.rwidth() += proxy()->pixelMetric(PM_MenuButtonIndicator, option, widget);
        return size;
    }
    case CT_ComboBox:
        // Keeps the common width but forces the skin's height.
        return QSize(base.width(), oddScaled(ComboBox_Height));
    case CT_Splitter: {
        int extent = proxy()->pixelMetric(PM_SplitterWidth, option, widget);
        // Square, and never below Splitter_MinExtent, which is not scaled. The minimum applies
        // after the scaled width from PM_SplitterWidth.
        extent = std::max(extent, Splitter_MinExtent);
        return QSize(extent, extent);
    }
    case CT_ProgressBar: {
        const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
        if (!bar)
            return base;
        // Truncates after adding 1. Were the constant 6 at scale 1.25, this would give int(8.5) =
        // 8.
        const int thickness = static_cast<int>(ProgressBar_Thickness * m_scale + 1);
        // The option's State_Horizontal flag, not a widget, chooses which side is replaced.
        if (bar->state & State_Horizontal)
            return QSize(base.width(), thickness);
        return QSize(thickness, base.height());
    }
    case CT_MenuItem: {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (!item)
            return base;
        // Plain menus pass Menu_SeparatorHeight for separators without text and no extra height
        // for separators with text.
        return menuItemSize(item, contentsSize, widget, Menu_SeparatorHeight, 0);
    }
    case CT_MenuBarItem:
        // Empty items, for example zero-size ones, get no padding, so they stay invisible.
        if (base.width() >= 1 && base.height() >= 1)
            return base + QSize(scaled(MenuBar_ItemHPadding), scaled(MenuBar_ItemVPadding));
        return base;
    case CT_Slider: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!slider)
            return base;
        const int offset = proxy()->pixelMetric(PM_SliderTickmarkOffset, option, widget);
        int thickness = proxy()->pixelMetric(PM_SliderThickness, option, widget);
        // TicksBothSides sets both bits, so both tests pass and the offset is added twice.
        if (slider->tickPosition & QSlider::TicksBelow)
            thickness += offset;
        if (slider->tickPosition & QSlider::TicksAbove)
            thickness += offset;
        if (slider->orientation == Qt::Horizontal)
            return QSize(base.width(), thickness);
        return QSize(thickness, base.height());
    }
    case CT_ScrollBar: {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!bar)
            return base;
        const int extent = proxy()->pixelMetric(PM_ScrollBarExtent, option, widget);
        // With an extent of 15 and a minimum handle of 21, a horizontal bar asks for 51×15.
        const int length = proxy()->pixelMetric(PM_ScrollBarSliderMin, option, widget) + 2 * extent;
        return bar->orientation == Qt::Horizontal ? QSize(length, extent) : QSize(extent, length);
    }
    case CT_SpinBox: {
        const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
        if (!spin)
            return base;
        // The contents width is passed on; spinBoxSize() works out the height and the minimum
        // width itself.
        return spinBoxSize(spin, contentsSize, widget);
    }
    case CT_SizeGrip: {
        QPixmap picture;
        if (!getPixmap(SkinPictures::SizeGrip, picture) || picture.isNull())
            return base;
        const QSize grip(picture.width(), picture.height() - scaled(SizeGrip_Overhang));
        // The grip is as wide as the picture and as tall as its height less the overhang; a
        // non-positive side keeps base.
        return grip.width() > 0 && grip.height() > 0 ? grip : base;
    }
    default:
        return base;
    }
}

// A separator with text is one line tall plus textSeparatorExtra; a separator without text is
// exactly separatorHeight.
QSize SelvoStyle::menuItemSize(const QStyleOptionMenuItem* item, const QSize& contentsSize, const QWidget* widget,
                               int separatorHeight, int textSeparatorExtra) const
{
    using namespace Metrics;
    const QFontMetrics& metrics = item->fontMetrics;
    int width = contentsSize.width();
    int height = 0;
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        height = item->text.isEmpty() ? separatorHeight : metrics.lineSpacing() + textSeparatorExtra;
    } else {
        // A normal item is the font height plus padding. An icon can only make it taller: the
        // icon's actual size at the small-icon side, plus padding above and below.
        height = metrics.height() + scaled(Menu_ItemVPadding);
        if (!item->icon.isNull()) {
            const int side = proxy()->pixelMetric(PM_SmallIconSize, item, widget);
            const int iconHeight = item->icon.actualSize(QSize(side, side)).height();
            height = std::max(height, iconHeight + 2 * scaled(Menu_IconPadding));
        }
    }

    const QString shape = widgetShape(widget);
    const bool iconColumn = shape == QLatin1String(selvoShapeTool) || shape == QLatin1String(selvoShapeToolBtn) ||
                            shape == QLatin1String(selvoIconMenu);
    const bool hasText = !item->text.isEmpty();
    // Text with a tab carries a shortcut column, so a fixed scaled gap is added.
    if (item->text.contains(QLatin1Char('\t')))
        width = static_cast<int>(width + Menu_TabWidth * m_scale);
    if (item->menuItemType == QStyleOptionMenuItem::DefaultItem) {
        QFont bold = item->font;
        bold.setWeight(QFont::Bold);
        // A default item is drawn bold, so only the extra advance of the bold text over the normal
        // text is added.
        width += QFontMetrics(bold).horizontalAdvance(item->text) - QFontMetrics(item->font).horizontalAdvance(item->text);
    }
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu || hasText)
        width += (height - Menu_ArrowReserveInset) / 2 + Menu_ArrowReserveBase;
    // Tool-shaped menus reserve an icon column no narrower than the small-icon size. Other menus
    // reserve at least a check column of Menu_CheckColumnMin.
    if (iconColumn) {
        width += std::max(item->maxIconWidth - scaled(Menu_IconColumnInset),
                          proxy()->pixelMetric(PM_SmallIconSize, item, widget));
    } else {
        width += std::max(item->maxIconWidth, scaled(Menu_CheckColumnMin));
    }
    if (hasText)
        width = static_cast<int>(width + Menu_TextPadding * m_scale);
    return QSize(width, height);
}

QSize SelvoStyle::spinBoxSize(const QStyleOptionSpinBox* spin, const QSize& contentsSize, const QWidget* widget) const
{
    using namespace Metrics;
    const int sample = spin->fontMetrics.horizontalAdvance(QLatin1String(SpinBox_SampleText));
    const int height = oddScaled(SpinBox_Height);

    // Lay out a spin box that holds the sample, then one whose edit field is
    // just the sample wide, and take the frame and buttons around it.
    QStyleOptionSpinBox probe(*spin);
    const int probeWidth = sample + SpinBox_SampleExtraWidth;
    const int probeHeight = height + SpinBox_SampleExtraHeight;
    probe.rect = QRect(spin->rect.topLeft(), QSize(probeWidth, probeHeight));
    const QRect field = proxy()->subControlRect(CC_SpinBox, &probe, SC_SpinBoxEditField, widget);
    // This is the width the layout gives to the frame and buttons, measured at the first probe
    // size.
    const int chromeWidth = probeWidth - field.width();
    // The second probe is chrome plus sample plus padding wide. Its height is adjusted so that the
    // edit field comes out as tall as the final height, if the chrome height does not change.
    probe.rect.setSize(QSize(chromeWidth + sample + SpinBox_EditPadding, probeHeight - field.height() + height));
    const int fieldWidth = proxy()->subControlRect(CC_SpinBox, &probe, SC_SpinBoxEditField, widget).width();

    const int frame = spin->frame ? proxy()->pixelMetric(PM_SpinBoxFrameWidth, spin, widget) : 0;
    // The second term equals the chrome plus sample plus padding, plus whatever the layout takes
    // from the field. With chrome 30, sample 40 and padding 4, a field of 44 gives 74, and a field
    // of 40 gives 78.
    const int width = std::max(contentsSize.width() + height + 2 * frame,
                               chromeWidth + 2 * (sample + SpinBox_EditPadding) - fieldWidth);
    return QSize(width, height);
}

int SelvoStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    switch (hint) {
    case SH_ScrollBar_MiddleClickAbsolutePosition:
    case SH_Slider_SnapToValue:
    case SH_PrintDialog_RightAlignButtons:
    case SH_FontDialog_SelectAssociatedText:
    case SH_Menu_AllowActiveAndDisabled:
    case SH_MenuBar_AltKeyNavigation:
    case SH_ComboBox_ListMouseTracking:
    case SH_Menu_MouseTracking:
    case SH_MenuBar_MouseTracking:
    case SH_ItemView_ChangeHighlightOnFocus:
    case SH_TitleBar_NoBorder:
    case SH_Slider_StopMouseOverSlider:
    case SH_ToolBox_SelectedPageTitleBold:
    case SH_TitleBar_AutoRaise:
    case SH_ItemView_ShowDecorationSelected:
    case SH_Slider_AbsoluteSetButtons:
    case SH_Slider_PageSetButtons:
    case SH_ItemView_ArrowKeysNavigateIntoChildren:
        // Each hint in this group is switched on.
        return 1;
    case SH_FormLayoutFieldGrowthPolicy:
        return QFormLayout::ExpandingFieldsGrow;
    case SH_MainWindow_SpaceBelowMenuBar:
    case SH_DialogButtonBox_ButtonsHaveIcons:
    case SH_FormLayoutWrapPolicy:
        return 0;
    case SH_ComboBox_Popup: {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        // Only a real combo-box option that is not editable gets the popup list; a null option
        // gives 0.
        return combo && !combo->editable ? 1 : 0;
    }
    case SH_DialogButtonLayout:
        return QDialogButtonBox::KdeLayout;
    case SH_FormLayoutLabelAlignment:
        return Qt::AlignRight;
    case SH_FormLayoutFormAlignment:
        return Qt::AlignLeft | Qt::AlignTop;
    case SH_MessageBox_TextInteractionFlags:
        return Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse;
    case SH_ToolButton_PopupDelay:
        return Metrics::ToolButton_PopupDelay;
    case SH_WindowFrame_Mask: {
        auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData);
        // The mask is filled only when returnData is a mask and an option exists. A complex option
        // gets an empty region. The hint returns 1 whether or not the mask was filled.
        if (mask && option)
            mask->region = isComplexOption(option) ? QRegion() : windowFrameMask(option->rect);
        return 1;
    }
    default:
        return QCommonStyle::styleHint(hint, option, widget, returnData);
    }
}

// The rules are tested in order and the first match wins, so a pair matching several rules gets
// the earliest one. The values are Metrics constants returned unscaled.
int SelvoStyle::layoutSpacing(QSizePolicy::ControlType control1, QSizePolicy::ControlType control2,
                              Qt::Orientation orientation, const QStyleOption*, const QWidget*) const
{
    using namespace Metrics;
    using Policy = QSizePolicy;
    const bool vertical = orientation == Qt::Vertical;
    // True when either control has any of the given types.
    const auto either = [&](QSizePolicy::ControlTypes types) { return (types & control1) || (types & control2); };

    // Anything placed before a button box takes this gap, ahead of the button rule on the next
    // line.
    if (control2 == Policy::ButtonBox)
        return Spacing_BeforeButtonBox;
    if (either(Policy::ButtonBox | Policy::PushButton))
        return vertical ? Spacing_ButtonsVertical : Spacing_ButtonsHorizontal;
    const QSizePolicy::ControlTypes afterLabel = Policy::DefaultType | Policy::CheckBox | Policy::ComboBox |
                                                 Policy::Label | Policy::LineEdit | Policy::RadioButton |
                                                 Policy::Slider | Policy::SpinBox | Policy::ToolButton;
    // A label counts only as the first control, followed by one of the listed types.
    if (control1 == Policy::Label && (afterLabel & control2))
        return Spacing_AfterLabel;
    if (vertical) {
        // Two radio buttons are tested before the general check-box and radio pair, so they get
        // their own vertical gap.
        if (control1 == Policy::RadioButton && control2 == Policy::RadioButton)
            return Spacing_RadioButtons;
        const QSizePolicy::ControlTypes indicators = Policy::CheckBox | Policy::RadioButton;
        if ((indicators & control1) && (indicators & control2))
            return Spacing_CheckBoxes;
    } else if (control2 == Policy::CheckBox || control2 == Policy::RadioButton) {
        return Spacing_BeforeIndicator;
    }
    // Frames, group boxes and tab widgets on either side win over the input types tested next.
    if (either(Policy::Frame | Policy::GroupBox | Policy::TabWidget))
        return Spacing_Containers;
    if (either(Policy::ComboBox | Policy::Line | Policy::LineEdit | Policy::Slider | Policy::SpinBox))
        return Spacing_Inputs;
    return Spacing_Default;
}

} // namespace Style
} // namespace Selvo

#pragma once

// Element numbers beyond Qt's own, for the library's own widgets: the
// skinned and the flat style answer the same numbers.

#include <QPalette>
#include <QPolygon>
#include <QRectF>
#include <QStyle>
#include <QStyleOption>

namespace Selvo {
namespace Style {

enum ExtendedPrimitive {
    PE_ItemPanel = QStyle::PE_CustomBase + 1,   // a QStyleOptionViewItem
    PE_NoticePanel = QStyle::PE_CustomBase + 2, // a QStyleOptionFrame
    PE_ButtonOutline = QStyle::PE_CustomBase + 3,   // a QStyleOptionToolButton
    PE_ButtonHighlight = QStyle::PE_CustomBase + 4, // a QStyleOptionToolButton
    PE_DropDownArrow = QStyle::PE_CustomBase + 5,   // a DropDownArrowOption
    PE_FloatingFrame = QStyle::PE_CustomBase + 6,   // a FloatingFrameOption
};

// Control elements; their options are in ExtendedOptions.h.
enum ExtendedControl {
    CE_HandlePanel = QStyle::CE_CustomBase + 1, // HandlePanelOption
    CE_PopupPanel = QStyle::CE_CustomBase + 2,  // any option; a QStyleOptionFrame also gets a menu frame
    CE_ColorButton = QStyle::CE_CustomBase + 3, // ColorButtonOption
    CE_TabButton = QStyle::CE_CustomBase + 4,   // TabButtonOption
    CE_PaletteCell = QStyle::CE_CustomBase + 5, // PaletteCellOption
    CE_MarkerFrame = QStyle::CE_CustomBase + 6, // MarkerFrameOption
};

// Complex controls; their options are in ExtendedOptions.h.
enum ExtendedComplexControl {
    CC_IconButton = QStyle::CC_CustomBase + 2,       // IconButtonOption
    CC_DockSeparators = QStyle::CC_CustomBase + 3,   // DockSeparatorsOption
    CC_DockAreaFrame = QStyle::CC_CustomBase + 4,    // DockAreaOption
    CC_InsetFrame = QStyle::CC_CustomBase + 5,       // any complex option
    CC_DockTitleBar = QStyle::CC_CustomBase + 6,     // DockTitleOption
    CC_ColorPair = QStyle::CC_CustomBase + 7,        // ColorPairOption
    CC_ColorPairCompact = QStyle::CC_CustomBase + 8, // ColorPairOption
    CC_ChannelSlider = QStyle::CC_CustomBase + 9,    // ChannelSliderOption
};

// Custom sub-elements of the colour pairs (swatches and the two squares).
enum ExtendedSubElement {
    SE_ColorPairForeground = QStyle::SE_CustomBase + 1,
    SE_ColorPairBackground = QStyle::SE_CustomBase + 2,
    SE_ColorPairBlack = QStyle::SE_CustomBase + 3,
    SE_ColorPairWhite = QStyle::SE_CustomBase + 4,
    SE_CompactPairForeground = QStyle::SE_CustomBase + 6,
    SE_CompactPairBackground = QStyle::SE_CustomBase + 7,
    SE_CompactPairBlack = QStyle::SE_CustomBase + 8,
    SE_CompactPairWhite = QStyle::SE_CustomBase + 9,
};

// A tool-button option that carries the arrow's polygon. Told apart from a
// plain tool-button option by its version.
struct DropDownArrowOption : QStyleOptionToolButton {
    enum StyleOptionVersion { Version = 0x100 };
    DropDownArrowOption() { version = Version; }
    QPolygon polygon;
};

// The floating panel's frame: the panel's size (only its width and height
// are read) and the panel's palette.
struct FloatingFrameOption : QStyleOption {
    enum StyleOptionType { Type = SO_CustomBase + 7 };
    enum StyleOptionVersion { Version = 1 };
    FloatingFrameOption() : QStyleOption(Version, Type) {}
    QRectF frameRect;
    QPalette panelPalette;
};

} // namespace Style
} // namespace Selvo

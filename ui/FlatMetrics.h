#pragma once

// Every length, spacing, hint value, widget property and picture name of the
// flat styles (ModernStyle and its grey variant DaraviZizo), in unscaled
// pixels (1.0 = 100 %), one place per area. Lengths the flat style scales
// are multiplied by its UI scale and truncated toward zero (Scaled::length,
// SkinMetrics.h); values marked "not scaled" are used as they stand.

namespace Selvo {
namespace Style {
namespace FlatMetrics {

// Push buttons.
constexpr int Button_TextPadding = 10;     // extra width of a push button with text
constexpr int Button_SideMargin = 10;      // left and right margin
constexpr int Button_SideMarginShaped = 1; // margin on the "PushLeft" / "PushRight" side
constexpr int Button_MinWidth = 76;
constexpr int Button_Height = 24;          // made odd after scaling

// Combo boxes.
constexpr int ComboBox_Height = 23;          // made odd after scaling
constexpr int ComboBox_TwinExtraWidth = 20;  // a "fixedWidthTwinCombo" is this much wider
constexpr int ComboBox_ArrowWidth = 16;      // rounded after scaling, as the next two
constexpr int ComboBox_ArrowInset = 1;       // above and below the arrow
constexpr int ComboBox_EditRightInset = ComboBox_ArrowWidth;

// Spin boxes: a plain field without buttons.
constexpr int SpinBox_FrameWidth = 2;        // not scaled
constexpr int SpinBox_NoFrameInset = 1;      // not scaled
constexpr int SpinBox_EditRaise = 2;         // the field reaches this far into the top frame, not scaled
constexpr int SpinBox_MinWidth = 48;
constexpr int SpinBox_Height = 22;           // made odd after scaling

// Scroll bars: no arrow buttons, a slider one pixel inside the groove.
constexpr int ScrollBar_ExtentBase = 6;      // not scaled, plus ...
constexpr int ScrollBar_ExtentScaled = 6;    // ... this, scaled
constexpr int ScrollBar_ExtentSmallBase = 4; // "ScrollMini" / "ScrollMidi": not scaled, plus ...
constexpr int ScrollBar_ExtentSmallScaled = 5;
constexpr int ScrollBar_SliderMin = 25;      // made odd after scaling
constexpr int ScrollBar_SliderInset = 1;     // not scaled
// A range wider than this always gets the minimum slider.
constexpr long long ScrollBar_HugeRange = 1073741823LL;

// Sliders.
constexpr int Slider_Thickness = 15;
constexpr int Slider_Length = Slider_Thickness;
constexpr int Slider_ControlThickness = 13;
constexpr int Slider_HandleInset = 1;        // not scaled

// Tab bars.
constexpr int TabBar_BaseOverlap = 2;        // not scaled
constexpr int TabBar_TabOverlap = 3;         // not scaled, as the next two
constexpr int TabBar_TabOverlapRounded = 2;
constexpr int TabBar_TabOverlapTriangular = 1;
constexpr int TabBar_TabHSpace = 24;         // not scaled
constexpr int TabBar_TabVSpaceRounded = 12;
constexpr int TabBar_TabVSpaceTriangular = 6;
constexpr int TabBar_TabVSpaceUnknown = -1;  // without a tab option
constexpr int TabBar_TabShiftHorizontal = 12; // not scaled
constexpr int TabBar_IconSize = 12;          // not scaled
constexpr int TabBar_LayoutMargin = 4;       // left and right of a tab's content
constexpr int TabBar_IconRaise = 1;          // icon drawn one pixel lower than centred, not scaled
constexpr int TabBar_TextMinMargin = 2;      // not scaled

// Dock widgets, tool bars, title bars, headers, splitters.
constexpr int DockWidget_SeparatorExtent = 6; // not scaled, as every value of this block
constexpr int DockWidget_HandleExtent = 20;
constexpr int DockWidget_FrameWidth = 1;
constexpr int ToolBar_HandleExtent = 6;
constexpr int ToolBar_ItemSpacing = 1;
constexpr int ToolBar_FrameWidth = 1;
constexpr int ToolBar_ExtensionExtent = 11;
constexpr int ToolBar_IconSize = 29;
constexpr int ToolBar_HandleInset = 1;
constexpr int TitleBar_MinHeight = 30;
constexpr int Header_Margin = 3;
constexpr int Header_Height = 16;            // scaled
constexpr int Header_LabelInset = 1;
constexpr int Header_NoDownBorderRaise = 4;
constexpr int CheckBox_LabelSpacing = 8;

// Menus and menu bars. Menu items share the skinned style's paddings and
// columns (SkinMetrics.h); only separators differ.
constexpr int Menu_SeparatorHeight = 3;      // not scaled
constexpr int Menu_TextSeparatorExtra = 1;   // a titled separator: line spacing plus this
constexpr int MenuBar_ItemPadding = 3;       // four of them across, two down

// Window frames: corners cut at 45 degrees.
constexpr int Window_CornerCut = 8;          // rounded after scaling

// Drawing of primitive elements: line widths and corner radii.
constexpr int Frame_Radius = 6;              // rounded frames, scaled and rounded
constexpr double Frame_PenWidth = 1.0;       // frames without focus (scaled and rounded for fields)
constexpr double Focus_PenWidth = 2.0;       // the keyboard-focus ring, not scaled
constexpr double LineEdit_Radius = 4.0;      // not scaled
constexpr double Field_Radius = 4.0;         // push buttons and spin boxes, scaled
constexpr double ToolPanel_Radius = 4.0;     // not scaled
constexpr double RadioFocus_GapWidth = 3.0;  // the window-coloured gap inside the ring
constexpr double RadioFocus_RingWidth = 1.75;
// Tool-button bodies: percent of the normal colour against the highlight.
constexpr int ToolPanel_Percent = 100;
constexpr int ToolPanel_OnPercent = 80;
constexpr int ToolPanel_SunkenLess = 15;
constexpr int ToolPanel_HoverLess = 10;

// Metrics above Qt's custom base, answered for other programs' widgets.
// Index n is the offset from QStyle::PM_CustomBase; -1 marks the one that
// is scaled (Custom_Scaled, of Custom_ScaledLength pixels).
constexpr int Custom_Count = 27;
constexpr int Custom_Values[Custom_Count] = {
    0,  20, 2,  2,  0,  0,  0,  1,  1,  1,  1,  3,  65, 65,
    35, 36, 233, 14, 22, -1, 64, 64, 70, 70, 48, 23, 20,
};
constexpr int Custom_Scaled = 19;
constexpr int Custom_ScaledLength = 40;

// Custom sub-elements of the colour-pair controls, placed relative to the
// control at the style's scale. Index n is the offset from
// QStyle::SE_CustomBase. Entries with a fixed size (in pixels, not scaled)
// give it as fixedWidth x fixedHeight; the others are squares of side.
struct CustomElement {
    int x;
    int y;
    int side;
    int fixedWidth;
    int fixedHeight;
};
constexpr int CustomElement_Count = 11;
constexpr CustomElement CustomElements[CustomElement_Count] = {
    {0, 0, 0, 0, 0},    {2, 3, 39, 0, 0},   {21, 23, 38, 0, 0}, {1, 48, 9, 0, 0},
    {7, 53, 8, 0, 0},   {42, 1, 0, 25, 22}, {2, 2, 19, 0, 0},   {16, 16, 18, 0, 0},
    {1, 24, 7, 0, 0},   {5, 28, 6, 0, 0},   {23, 0, 0, 14, 14},
};

} // namespace FlatMetrics

// Widget properties read by the flat style only (the shape values are those
// of BaseStyle.h).
namespace FlatProperties {
constexpr const char* UnBoldFont = "unBoldFont";
constexpr const char* LeftTabHeaderIcon = "leftTabHeaderIcon";   // on a tab bar's parent
constexpr const char* NoDownBorder = "noDownBorder";
constexpr const char* NoScrollLeftBorder = "noScrollLeftBorder";
constexpr const char* NoScrollRightBorder = "noScrollRightBorder";
constexpr const char* FixedWidthTwinCombo = "fixedWidthTwinCombo";
constexpr const char* LineEditModern = "qlineEditModernStyle";
constexpr const char* RawDialogTabs = "rawDialogTabs";
constexpr const char* RawDialogTabsIns = "rawDialogTabsIns";
constexpr const char* OffsetLeftTabBorder = "offsetLeftTabBorder";
} // namespace FlatProperties

// Pictures of the flat styles' folders, relative to the folder.
namespace FlatPictures {
constexpr const char* ArrowDownChecked = "components/arrow_down-checked.svg";
constexpr const char* ArrowDownNormal = "components/arrow_down-normal.svg";
} // namespace FlatPictures

// Font weights the flat polish gives (QFont's 0..99 scale).
namespace FlatFont {
constexpr int Bold = 75;
constexpr int Normal = 50;
} // namespace FlatFont

} // namespace Style
} // namespace Selvo

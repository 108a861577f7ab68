#pragma once

// Every number the skinned style's drawing works with: colour factors,
// insets and the sizes of drawn shapes, one place per element family (as
// metrics live in their own table). Lengths are unscaled pixels unless the
// name says otherwise; the drawing multiplies them by the UI scale.

namespace Selvo {
namespace Style {
namespace Draw {

// Colours every drawing derives from the option's palette.
constexpr int Border_DarkFactor = 178;       // border: Window darker by this
constexpr int Corner_MergePercent = 50;      // corner: background and border
constexpr int AlphaText_MergePercent = 50;   // alpha text: Window and Text
constexpr int GradientStart_LightFactor = 104;
constexpr int GradientStop_DarkFactor = 105;

// Hover and press feedback: QColor::lighter factors.
constexpr int Hover_LightFactor = 110;
constexpr int Press_LightFactor = 120;

// Tool-button panels.
constexpr int ToolPanel_Percent = 100;          // Window share of the flat face
constexpr int ToolPanel_OnSunkenPercent = 65;
constexpr int ToolPanel_OnPercent = 80;
constexpr int ToolPanel_SunkenPercent = 85;
constexpr int ToolPanel_HoverLess = 10;         // percent less when hovered
constexpr int ToolPanel_OnOutlinePercent = 40;  // outline of an "on" button
constexpr int ToolPanel_OnFillPercent = 85;     // fill of an "on" button
constexpr double ToolPanel_OnFillAlpha = 0.5;   // ... when enabled

// Arrows drawn as cached triangles.
constexpr const char* Arrow_CacheTag = "$selvo_ia";
constexpr int Arrow_MinSide = 2;        // smaller rectangles draw nothing
constexpr int Arrow_FootDivisor = 5;    // f = size / 5

// A tab's close button: the style's own line picture (name relative to the
// installed style's folder), cached per style, scale, mode and state.
constexpr const char* TabClose_Icon = "std/tab_close";
constexpr const char* TabClose_CacheTag = "$selvo_tc";

// Tree branches.
constexpr int Branch_BoxHalf = 3;       // half side of the expander box

// Menu check marks.
constexpr int CheckMark_DotRadius = 2;  // exclusive items: a dot
constexpr int CheckMark_Side = 7;       // tick width at most
constexpr int CheckMark_Stroke = 2;     // height of each tick stroke
constexpr int CheckMark_Drop = 3;       // tick moved down by

// Tool-bar handles: picture inset across the bar.
constexpr int Handle_InsetToolBar = 1;
constexpr int Handle_Inset = 3;
constexpr int Handle_BorderAlpha = 170;
constexpr int Handle_HighlightPercent = 50;

// Window frames: mixes of Highlight with black or Window.
constexpr int Window_OuterPercent = 50;
constexpr int Window_CornerPercent = 55;
constexpr int Window_InnerLeftPercent = 50;
constexpr int Window_InnerRightPercent = 57;
constexpr int Window_InactiveLeftDark = 120;
constexpr int Window_InactiveRightDark = 130;

// Push buttons.
constexpr double FlatButton_HoverAlpha = 0.4; // hovered flat button's fill
constexpr int PushLabel_IconGap = 4;          // between icon and text

// Tabs: widget property with the selected tab's colour.
constexpr const char* Tab_ActiveColorProperty = "ActiveTabColor";

// Menus.
constexpr int Menu_BackgroundLightFactor = 103;
constexpr int Menu_SeparatorMargin = 5;
constexpr int Menu_SeparatorLinePercent = 50;
constexpr int Menu_ToolIconLess = 4;   // icon column of tool menus: max icon width less this
constexpr int Menu_CheckColumn = 14;   // check column at least this wide
constexpr int Menu_CheckLeft = 2;      // check mark's left inset
constexpr int Menu_CheckHalf = 6;      // ... and half its side
constexpr int Menu_CheckSide = 12;     // side (plus one pixel)
constexpr int Menu_TextLeft = 3;       // text after the check column
constexpr int Menu_TextVertical = 2;   // text inset at top and bottom
constexpr int Menu_TextRight = 15;     // text ends this far before the shortcut column
constexpr int Menu_ArrowRight = 8;     // sub-menu arrow's distance from the right edge
constexpr int MenuBar_DownTopDark = 118;
constexpr int MenuBar_DownBottomDark = 114;
constexpr int MenuBar_BottomDark = 102;

// Combo-box label: gap after the icon.
constexpr int Combo_IconGap = 4;

// Progress bars.
constexpr int Progress_GroovePercent = 75;  // groove outline: midlight and window
constexpr int Progress_BusyBlock = 82;      // width of a busy bar's moving block
// A disabled bar's chunks and label: this share of their enabled colour,
// the rest the fill under them (never fainter than Contrast::Dimmed).
constexpr int Progress_DisabledPercent = 50;

// Scroll-bar parts: arrows and slider grips by shape (full, "ScrollMidi",
// "ScrollMini").
constexpr int ScrollArrow_Offset = 2;
constexpr int ScrollArrow_OffsetMini = 1;
constexpr int ScrollArrow_Rows = 4;
constexpr int ScrollArrow_RowsMidi = 3;
constexpr int ScrollArrow_RowsMini = 2;
constexpr int ScrollGrip_Inset = 2;
constexpr int ScrollGrip_InsetMidi = 1;
constexpr int ScrollGrip_InsetMini = 0;
constexpr int ScrollGrip_Spacing = 2;

// Header sections: sunken fills, Window darker by these.
constexpr int Header_SunkenFillDark = 110;
constexpr int Header_SunkenInnerDark = 114;

// Tool bars: the light edge line, Window lighter by this.
constexpr int ToolBar_LightFactor = 104;


// Splitter grips: 3 pixels thick, a third of the handle long.
constexpr int Splitter_GripThickness = 3;
constexpr int Splitter_GripDivisor = 3;
constexpr int Splitter_HoverAlpha = 128;

// Extended items.
constexpr int ButtonHighlight_Alpha = 128;

} // namespace Draw
} // namespace Style
} // namespace Selvo

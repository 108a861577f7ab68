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

// Extended items.
constexpr int ButtonHighlight_Alpha = 128;

} // namespace Draw
} // namespace Style
} // namespace Selvo

#pragma once

// Every number the flat style's control drawing works with: insets, radii,
// gaps and colour factors, one place per element family. Lengths are
// unscaled pixels; those marked "scaled" are multiplied by the UI scale
// where they are used, the others stand as they are.

namespace Selvo {
namespace Style {
namespace FlatDraw {

// Push-button labels.
constexpr int PushLabel_TextRaise = 1;   // the text sits this much higher than the button's centre
constexpr int PushLabel_IconGap = 4;     // between icon and text

// Tabs.
constexpr int TabShape_Radius = 4;          // scaled, the rounded corners away from the pane
constexpr int TabLabel_TextRaise = 3;       // the label sits this much higher than the tab's centre
constexpr const char* Tab_ActiveColorProperty = "ActiveTabColor";

// Menus.
constexpr int Menu_BackgroundLightFactor = 103; // window lighter by this
constexpr int Menu_SeparatorMargin = 5;         // scaled
constexpr int Menu_SeparatorLineReach = 2;      // the line ends this far right of the margin
constexpr int Menu_ToolIconLess = 4;            // scaled: icon column of tool menus, max icon width less this
constexpr int Menu_CheckColumn = 14;            // scaled: check column at least this wide
constexpr int Menu_CheckLeft = 2;               // scaled: check mark's left inset
constexpr int Menu_CheckSide = 12;              // scaled: its side (plus one pixel)
constexpr int Menu_CheckedIconFillPercent = 85; // window share of a checked icon's box
constexpr int Menu_CheckedIconLinePercent = 40; // ... and of its outline
constexpr double Menu_CheckedIconSelectedAlpha = 0.5;
constexpr int Menu_CheckedIconInset = 1;        // scaled
constexpr int Menu_TextLeft = 3;                // scaled, after the icon column
constexpr int Menu_TextVertical = 2;            // scaled, at top and bottom
constexpr int Menu_TextRight = 15;              // scaled, before the shortcut column
constexpr int Menu_ArrowPad = 4;                // the arrow's side is the item's height less this
constexpr int Menu_ArrowRight = 7;              // arrow's left edge: this far left of its half side
constexpr int Menu_ArrowRightEnd = 8;           // arrow's right edge from the item's right
constexpr int MenuBar_Radius = 4;               // scaled
constexpr int MenuBar_TextMargin = 5;           // scaled

// Header sections.
constexpr const char* Header_NoDownBorderProperty = "noDownBorder";

// Scroll-bar slider: a pill inside the groove.
constexpr int Slider_LengthInset = 3;      // at each end along the bar
constexpr int Slider_ThicknessInset = 2;   // at each side across the bar
constexpr int Slider_ThinInset = 1;        // ... on a side whose border the view removed
constexpr int Slider_EndRadius = 2;        // scaled, radius along the bar
constexpr int Slider_SideRadius = 90;      // scaled, across the bar: clipped to a half circle
constexpr int Slider_HoverLightFactor = 110;
constexpr int Slider_PressLightFactor = 120;
constexpr const char* Slider_NoLeftBorderProperty = "noScrollLeftBorder";
constexpr const char* Slider_NoRightBorderProperty = "noScrollRightBorder";

// Combo-box label.
constexpr int Combo_IconGap = 4;          // beside the icon
constexpr int Combo_MinTextWidth = 9;     // a narrower field shows no text
constexpr int Combo_TextShift = 1;        // centred text moves this far right
constexpr int Combo_LeftTextShift = 5;    // left-aligned text moves this far right
constexpr const char* Combo_LeftTextProperty = "leftTextAlign";

// Shaped frames.
constexpr int Frame_Radius = 6;           // scaled, rounded panels
constexpr const char* Frame_IgnoreScaleProperty = "IgnoreScale";
constexpr const char* Frame_NeedToHideProperty = "needToHide";
constexpr const char* Frame_CrutchProperty = "Crutch";

} // namespace FlatDraw
} // namespace Style
} // namespace Selvo

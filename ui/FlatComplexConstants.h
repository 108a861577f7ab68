#pragma once

// Every number of the flat styles' complex controls and of the kit's own
// elements in the flat look, in unscaled pixels unless marked otherwise;
// scaled values are multiplied by the style's UI scale where they are used.

namespace Selvo {
namespace Style {
namespace FlatComplex {

// Rounded fields (spin and combo boxes) and the focus ring of tool buttons
// take their radius and pen widths from FlatMetrics.h.
constexpr double Focus_Opacity = 0.5;       // tool-button focus ring
constexpr double Focus_Inset = 1;           // tool-button focus ring, not scaled

// The combo box's arrow picture: its centre left of and below the arrow
// part's centre.
constexpr double ComboArrow_Left = 3;       // scaled
constexpr double ComboArrow_Down = 1;       // scaled

// Sliders: a thin track, the part left of the handle coloured.
constexpr double Slider_TrackThickness = 3;  // scaled, truncated
constexpr int Slider_TrackDarkFactor = 120;  // the right part: WindowBase darker by this
constexpr int Slider_HandleFrameLight = 120; // the enabled handle's frame lighter by this
constexpr double Slider_HandlePenWidth = 1.0;

// Tab-bar scroll buttons.
constexpr double TabScroll_ArrowRows = 4;    // scaled, truncated
constexpr double TabScroll_ArrowOffset = 2;  // scaled, truncated
constexpr int TabScroll_PressLight = 120;
constexpr int TabScroll_HoverLight = 110;
constexpr int TabScroll_DisabledArrowMix = 50; // percent of the arrow colour
constexpr int TabScroll_Inset = 2;           // not scaled: the frame inside the button

// Shaped tool buttons.
constexpr int ToolButton_IconProbe = 512;       // icon size asked for
constexpr int LearnPanel_Fill = 155;            // grey levels
constexpr int LearnPanel_Frame = 130;
constexpr double ToolButton_AboutTextLift = 10; // scaled, truncated

// Glow around the text of a text-only "None" tool button under the mouse.
constexpr double Glow_Reach = 5;             // scaled, then rounded

// The kit's own elements. Lengths here are not scaled unless marked.
constexpr double NoticePanel_Radius = 12;
constexpr double ButtonOutline_PenWidth = 2.0;
constexpr double ButtonOutline_Inset = 1;
constexpr double ButtonOutline_Radius = 4;
constexpr int ButtonHighlight_Alpha = 128;
constexpr double ButtonHighlight_Inset = 2;
constexpr double ButtonHighlight_Radius = 4;
constexpr double DropDownArrow_Left = 5;     // times the application's scale
constexpr double DropDownArrow_Up = 3;       // times the application's scale
constexpr double FloatingFrame_Origin = 3;
constexpr double FloatingFrame_LineOrigin = 3.5;
constexpr double FloatingFrame_Radius = 8;   // times the application's scale, rounded
constexpr double HandlePanel_Radius = 4;
constexpr double HandlePanel_HeightCut = -5; // times the application's scale, truncated
constexpr int PopupPanel_ShadowWidth = 4;
constexpr int PopupPanel_ShadowRadius = 0;
constexpr double PopupPanel_ShadowOpacity = 0.3;
constexpr int PopupPanel_FrameCut = 6;       // frame ends this far inside the widget
constexpr int PopupPanel_ShadowCut = 5;
constexpr double ColorButton_Radius = 4;     // times the application's scale
constexpr double ColorButton_SwatchInset = 2;
constexpr double TabButton_CornerRadius = 5; // times the application's scale
constexpr int TabButton_BoldWeight = 75;
constexpr int TabButton_NormalWeight = 50;
constexpr int DockArea_SideLineRise = 4;     // side lines of top and bottom areas start above
constexpr double InsetFrame_Chamfer = 7;     // scaled, then rounded
constexpr int DockTitle_TextLeft = 11;
constexpr int DockTitle_TextRight = 10;
constexpr int DockTitle_TextBottom = 3;
constexpr int DockTitle_LineRaise = 2;       // the highlight line above the title's foot
constexpr int DockTitle_Weight = 75;
constexpr double ColorPair_Radius = 2;       // scaled, then rounded
constexpr double ColorPair_FocusPenWidth = 2.0;
constexpr double ChannelSlider_PenWidth = 1.1;

} // namespace FlatComplex
} // namespace Style
} // namespace Selvo

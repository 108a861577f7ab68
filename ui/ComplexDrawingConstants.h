#pragma once

// Every number of the skinned style's complex controls and of the library
// widgets' own elements: colour factors, arrow rows and offsets, insets.
// Lengths are unscaled pixels multiplied by the UI scale unless the name
// says otherwise.

#include <QtGlobal>

namespace Selvo {
namespace Style {
namespace Complex {

// Spin-box and combo-box buttons: QColor factors of the shadow colour.
constexpr int Button_DisabledDarkFactor = 120;
constexpr int Button_PressedLightFactor = 130;
constexpr int Button_HoverLightFactor = 110;
constexpr double SpinBox_ArrowRows = 3;      // rows of a spin-box arrow
constexpr double SpinBox_UpApexDrop = 1;     // up apex below the centre
constexpr double SpinBox_DownApexRise = 0.5; // down apex above the centre
constexpr double ComboBox_ArrowRows = 4;
constexpr double ComboBox_ApexDrop = 2;      // apex below the button's centre

// Slider tick wedge: ticks start this far from the groove.
constexpr double Tick_GrooveGap = 3;
constexpr int Tick_MinPixelStep = 2; // a single step this short ticks by page
constexpr int Tick_DefaultGrey = 179;

// Slider handle.
constexpr int Handle_DisabledFramePercent = 75; // frame mixed with Window
constexpr int Handle_FillLightFactor = 120;
constexpr int Handle_DisabledFillLightFactor = 105;
constexpr int Handle_HoverLightFactor = 110;
constexpr int Handle_PressLightFactor = 120;
constexpr double Handle_GripSpacing = 2; // between the three grip lines

// Tab-bar scroll buttons.
constexpr double TabScroll_ArrowRows = 4;
constexpr double TabScroll_ApexOffset = 2;
constexpr int TabScroll_HoverLightFactor = 110;
constexpr int TabScroll_PressLightFactor = 120;
constexpr int TabScroll_DisabledArrowPercent = 50;

// Tool buttons.
constexpr int ToolButton_IconProbe = 512;     // icon size asked for
constexpr double ToolButton_AboutTextLift = 10; // about text above the bottom
constexpr double ToolButton_RaisedTextLift = 1.4;
constexpr double ToolButton_MenuArrowInset = 6;

// Glow around the text of a text-only tool button under the mouse.
constexpr double Glow_Reach = 5;     // g: pixels the glow reaches out
constexpr int Glow_TextAlpha = 20;   // pixels above this alpha are text
constexpr int Glow_PeakAlpha = 128;
// Buttons larger than this (pixels of the glow image) get no glow: the
// search around every pixel would stall the painting for nothing a tool
// button ever needs.
constexpr qint64 Glow_MaxPixels = qint64(1) << 20;

// Group-box title.
constexpr int GroupBox_TitleWeight = 75;
constexpr int GroupBox_CheckWiden = 4; // unscaled pixels

// Extended elements.
constexpr int Grey_RedWeight = 11;   // inactive palette cells: weighted grey
constexpr int Grey_GreenWeight = 16;
constexpr int Grey_BlueWeight = 5;
constexpr int Grey_Divisor = 32;
constexpr double ColorButton_Radius = 4; // times the application's scale
constexpr int ColorButton_SwatchInset = 2; // unscaled
constexpr int TabButton_BoldWeight = 75;
constexpr int TabButton_NormalWeight = 50;
constexpr int DockTitle_TextLeft = 11;  // unscaled
constexpr int DockTitle_TextRight = 10; // unscaled
constexpr int DockTitle_Weight = 75;
constexpr double ChannelSlider_PenWidth = 1.1;

} // namespace Complex
} // namespace Style
} // namespace Selvo

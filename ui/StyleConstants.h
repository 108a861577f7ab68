#pragma once

// Every number and folder name the style library's foundation works with,
// kept in one place so that metrics never hide inside drawing code.

namespace Selvo {
namespace Style {

// Resource folders of the skinned styles. Every skin picture, icon and
// palette document a style reads is looked up below its folder.
namespace Folders {
constexpr const char* SelvoStyle = ":/Styles/SelvoStyle/";
constexpr const char* DarkStyle = ":/Styles/DarkStyle/";
constexpr const char* MidStyle = ":/Styles/MidStyle/";
// The flat style and its grey variant.
constexpr const char* ModernStyle = ":/Styles/ModernStyle/";
constexpr const char* DaraviZizo = ":/Styles/DaraviZizo/";
// Prefix of relative names while the skinned styles are switched off.
constexpr const char* PlainStyle = ":/style/";
} // namespace Folders

// Object names of the styles that the style manager can create.
namespace Names {
constexpr const char* SelvoStyle = "SelvoStyle";
constexpr const char* MidStyle = "MidStyle";
constexpr const char* DarkStyle = "DarkStyle";
constexpr const char* SelvoOldStyle = "SelvoOldStyle";
constexpr const char* ModernStyle = "ModernStyle";
constexpr const char* DaraviZizo = "DaraviZizo";
} // namespace Names

// Palette documents inside a style folder.
namespace Files {
constexpr const char* StandardPalette = "Standard.palette";
constexpr const char* ExtendedPalette = "Extended.palette";
// Three-colour stud tiled over splitter grips with gaps between copies.
constexpr const char* ToolBarHandleSimple = "skin/toolbar-handle-simple.png";
// Three-colour grip tile stacked without gaps over tool-bar handles.
constexpr const char* ToolBarHandle = "skin/toolbar-handle.png";
} // namespace Files

// Style families answered by BaseStyle::GetStyleFamily.
namespace Family {
constexpr int Skinned = 0;
constexpr int Flat = 1;
} // namespace Family

// UI scale: 1.0 is 100 %.
namespace Scale {
constexpr double Unscaled = 1.0;
constexpr double Min = 1.0;  // lowest scale a screen proposes
constexpr double Max = 3.0;  // highest scale a screen allows
// Up to CoarseAbove the grid is FineStep, above it CoarseStep.
constexpr double FineStep = 0.25;
constexpr double CoarseStep = 0.5;
constexpr double CoarseAbove = 2.0;
// A screen of this many pixels per side supports scale 1.0.
constexpr double ReferenceHeight = 500.0;
constexpr double ReferenceWidth = 900.0;
// Dots per inch at which the native scale is 1.0.
constexpr double PointsPerInch = 72.0;
// Not computed yet.
constexpr double NoNativeScale = -1.0;
// Pixel size of the application font at scale 1.0.
constexpr int BaseFontPixelSize = 12;
} // namespace Scale

// Qt's largest widget extent (QWIDGETSIZE_MAX).
constexpr int MaxWidgetExtent = 16777215;

// Tool-bar handle tiling.
namespace Handle {
constexpr int Gap = 2;                // pixels between two handle copies
constexpr int BorderDarkFactor = 178; // QColor::darker factor of the border
constexpr int BorderMergePercent = 50;
constexpr int BorderAlpha = 170;
constexpr int HighlightMergePercent = 50;
// Colour-table entries of the handle picture.
constexpr int BorderIndex = 1;
constexpr int HighlightIndex = 2;
constexpr int LightIndex = 3;
} // namespace Handle

// How far a glyph or text must stand out from the colour under it, as a
// WCAG 2 contrast ratio (1 to 21).
namespace Contrast {
constexpr double Readable = 3.0; // enabled glyphs and text
constexpr double Dimmed = 1.5;   // disabled text: dimmed, yet visible
// Disabled text that would vanish is faded from the enabled colour towards
// the fill in steps of this many percent, no further than Dimmed allows.
constexpr int FadeStep = 5;
} // namespace Contrast

// Icons.
namespace Icon {
// Opacity of a disabled picture that an SVG family does not draw itself.
constexpr double DisabledOpacity = 0.25;
} // namespace Icon

} // namespace Style
} // namespace Selvo

#pragma once

// Every number and name of the skinned style's widget polish, busy
// animation, standard icons and item text, and of the old slider style, kept
// in one place so that none hides inside the code that uses it.

#include <QStyle>

namespace Selvo {
namespace Style {

// Widget polish.
namespace Polish {
// Widget classes that get hover events although Qt does not export them;
// recognised by their meta-object names.
constexpr const char* HoverClassNames[] = {"QWorkspaceTitleBar", "QDockSeparator", "QDockWidgetSeparator",
                                           "Q3DockWindowResizeHandle"};
// The GUI kit's main window: its geometry is its own business, so the
// resize bookkeeping leaves it alone like any other QMainWindow.
constexpr const char* KitMainWindowClass = "Selvo::GUI::SelvoMainWindow";
// Properties written on a resized top-level window.
constexpr const char* LastWindowScaleProperty = "LastWindowScale";
constexpr const char* LastWindowRectProperty = "LastWindowRect";
// Square size asked of an icon to learn the largest size its artwork gives.
constexpr int IconProbeSize = 512;
} // namespace Polish

// Busy progress bars (minimum and maximum both 0).
namespace Busy {
// Period of the animation timer; the animation step counts these.
constexpr int FrameMs = 40;
} // namespace Busy

// Item text.
namespace ItemText {
// The text is drawn this many pixels higher than the rectangle's top.
constexpr int Raise = 1;
// Grey value of a colour, 11 r + 16 g + 5 b (weights summing to 32); below
// DarkBelow (a grey of 141 on the 0..255 scale) the colour counts as dark.
constexpr int RedWeight = 11;
constexpr int GreenWeight = 16;
constexpr int BlueWeight = 5;
constexpr int DarkBelow = 4512;
// Etch colour behind light disabled text.
constexpr int EtchGrey = 180;
// The etch is offset right and down by (scale - 1) * EtchScaleFactor +
// EtchBaseOffset pixels.
constexpr double EtchScaleFactor = 0.5;
constexpr double EtchBaseOffset = 1.0;
} // namespace ItemText

// Standard pixmaps that the skinned styles draw from their own artwork
// (style icon names, resolved in the installed style's folder).
namespace StandardIcons {
struct Entry {
    QStyle::StandardPixmap pixmap;
    const char* name;
};
constexpr Entry Table[] = {
    {QStyle::SP_MessageBoxInformation, "std/MessageBoxInformation"},
    {QStyle::SP_MessageBoxWarning, "std/MessageBoxWarning"},
    {QStyle::SP_MessageBoxCritical, "std/MessageBoxCritical"},
    {QStyle::SP_MessageBoxQuestion, "std/MessageBoxQuestion"},
    {QStyle::SP_FileDialogToParent, "std/to_parent"},
    {QStyle::SP_FileDialogNewFolder, "std/new_folder"},
    {QStyle::SP_FileDialogDetailedView, "std/view_detail"},
    {QStyle::SP_FileDialogContentsView, "std/view_thumb"},
    {QStyle::SP_FileDialogListView, "std/view_list"},
    {QStyle::SP_ArrowBack, "std/arrow_back"},
    {QStyle::SP_ArrowForward, "std/arrow_forward"},
    // The title-bar buttons of panels: every style has its own, in inks
    // that stand out on its window and on its tool highlight (Qt's
    // built-in pictures are dark and vanish on the dark skins).
    {QStyle::SP_TitleBarCloseButton, "std/titlebar_close"},
    {QStyle::SP_TitleBarShadeButton, "std/titlebar_shade"},
    {QStyle::SP_TitleBarNormalButton, "std/titlebar_float"},
};
} // namespace StandardIcons

// The old slider style: a proxy over the platform's style that draws
// horizontal sliders from five pictures. The pictures are drawn unscaled;
// their sizes are its slider metrics (see the pictures' folder for them).
namespace OldSlider {
constexpr const char* ObjectName = "SelvoOldStyle";
constexpr const char* Folder = ":/OldStyle/";
// Groove left of the handle, stretched.
constexpr const char* FilledGroove = "skin/slider_blue_brush.png";
// Groove right of the handle, stretched; its height is the control thickness.
constexpr const char* EmptyGroove = "skin/slider_grey_brush.png";
// End caps of the groove, at their own size.
constexpr const char* LeftCap = "skin/slider_left_brush.png";
constexpr const char* RightCap = "skin/slider_right_brush.png";
// The handle: its width is the slider length, its height the thickness.
constexpr const char* Handle = "skin/slider_brush.png";
// Opacity of the pictures of a disabled slider.
constexpr double DisabledOpacity = 0.45;
// The right cap starts this many pixels left of the groove's last column.
constexpr int RightCapInset = 1;
// Oldest slider option the drawing and metrics read.
constexpr int MinOptionVersion = 1;
// Qt's answer for "not set" among pixel metrics.
constexpr int UnknownMetric = -1;
} // namespace OldSlider

} // namespace Style
} // namespace Selvo

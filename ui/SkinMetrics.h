#pragma once

// Every length, spacing and hint value of the skinned style's metrics and
// geometry, in unscaled pixels (1.0 = 100 %), one place per area. A value
// used by several metrics is named once per widget and meaning; values that
// follow from others are written from them. The style multiplies most of them
// by its UI scale and truncates toward zero (see Scaled below); the ones
// marked "not scaled" are used as they stand.

#include "BaseStyle.h"

#include <QString>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

namespace Selvo {
namespace Style {
namespace Metrics {

// Push buttons.
constexpr int Button_Margin = 6;
constexpr int Button_TextPadding = 10;     // extra width of a push button with text
constexpr int Button_SideMargin = 10;      // left and right margin
constexpr int Button_SideMarginShaped = 1; // margin on the "PushLeft" / "PushRight" side
constexpr int Button_MinWidth = 50;
constexpr int Button_Height = 18;          // made odd after scaling
constexpr int MenuButton_Indicator = 12;

// Frames.
constexpr int Frame_Width = 2;
constexpr int Frame_MenuWidth = 1;
constexpr int SpinBox_FrameWidth = 1;
constexpr int SpinBox_ButtonWidth = 18; // made odd after scaling
constexpr int SpinBox_Height = 18;      // made odd after scaling
// The content size of a spin box makes room for this text in its font.
constexpr const char* SpinBox_SampleText = "1000";
constexpr int SpinBox_SampleExtraWidth = 37;
constexpr int SpinBox_SampleExtraHeight = 6;
constexpr int SpinBox_EditPadding = 2;
// Frame width of a spin box without frame, in pixels (not scaled).
constexpr int SpinBox_NoFrameInset = 1;

// Combo boxes.
constexpr int ComboBox_Height = 19;     // made odd after scaling
constexpr int ComboBox_ArrowWidth = ComboBox_Height;

// Scroll bars (extent made odd after scaling).
constexpr int ScrollBar_Extent = 14;
constexpr int ScrollBar_ExtentMini = 6;
constexpr int ScrollBar_ExtentMidi = 10;
constexpr int ScrollBar_SliderMin = 18; // made odd after scaling
// A range this large always gets the minimum slider.
constexpr long long ScrollBar_HugeRange = 1LL << 30;

// Sliders.
constexpr int Slider_ControlThickness = 6;
constexpr int Slider_Length = 26;
constexpr int Slider_TickmarkOffset = 12;

// Dock widgets.
constexpr int DockWidget_SeparatorExtent = 6;
constexpr int DockWidget_HandleExtent = 20;
constexpr int DockWidget_FrameWidth = 1;  // not scaled
constexpr int DockWidget_TitleMargin = 2; // not scaled

// Tab bars.
constexpr int TabBar_IconSize = 12;
constexpr int TabBar_TabOverlap = 3;
constexpr int TabBar_TabOverlapRounded = 2;
constexpr int TabBar_TabOverlapTriangular = 1;
constexpr int TabBar_TabHSpace = 24;
constexpr int TabBar_TabHSpaceEmpty = 6;  // tab without text
constexpr int TabBar_TabVSpace = 2;
constexpr int TabBar_TabVSpaceRounded = 6;
constexpr int TabBar_TabVSpaceTriangular = 7;
constexpr int TabBar_BaseOverlap = 2;     // not scaled
constexpr int TabBar_ScrollButtonWidth = 16;
constexpr int TabBar_TriangularPadding = 2; // text padding of triangular tabs, not scaled
constexpr int TabBar_ButtonPadding = 4;   // around tab buttons and icons, in the installed scale

// Splitters, progress bars, menus and menu bars.
constexpr int Splitter_Width = 1;
constexpr int Splitter_MinExtent = 3;     // not scaled
constexpr int ProgressBar_ChunkWidth = 2;
constexpr int ProgressBar_Thickness = 18; // one pixel more is added after scaling
constexpr int Menu_PanelWidth = 2;
constexpr int Menu_ItemVPadding = 6;
constexpr int Menu_IconPadding = 2;       // above and below an item's icon
constexpr int Menu_TabWidth = 12;         // room for the shortcut column
constexpr int Menu_ArrowReserveBase = 8;  // pixels, not scaled
constexpr int Menu_ArrowReserveInset = 4; // pixels, not scaled
constexpr int Menu_IconColumnInset = 4;
constexpr int Menu_CheckColumnMin = 14;
constexpr int Menu_TextPadding = 3;
constexpr int Menu_SeparatorHeight = 2;   // not scaled
constexpr int MenuBar_PanelWidth = 1;
constexpr int MenuBar_VMargin = 2;
constexpr int MenuBar_ItemSpacing = 3;
constexpr int MenuBar_ItemHPadding = 12;
constexpr int MenuBar_ItemVPadding = 6;

// Title bars, headers, tool bars, windows.
constexpr int TitleBar_MinHeight = 30;
constexpr int Header_Margin = 3;
constexpr int Header_LabelInset = 1;      // not scaled
constexpr int ToolBar_ItemSpacing = 1;
constexpr int ToolBar_SeparatorExtent = 3;
constexpr int ToolBar_FrameWidth = 2;
constexpr int ToolBar_HandleExtent = 9;
constexpr int ToolBar_ExtensionExtent = 11;
constexpr int ToolBar_IconSize = 29;
constexpr int MdiSubWindow_FrameWidth = 4;
constexpr int MessageBox_IconSize = 32;
constexpr int Layout_WindowMargin = 11;   // not scaled
constexpr int Layout_ChildMargin = 9;     // not scaled

// Small icons by widget shape.
constexpr int SmallIcon_Size = 16;
constexpr int SmallIcon_IconMenu = 21;
constexpr int SmallIcon_Tool = ToolBar_IconSize;

// Size grips: the picture reaches this many rows above the grip.
constexpr int SizeGrip_Overhang = 5;

// Group boxes and tab widgets.
constexpr int GroupBox_TitleInset = 8;
constexpr int GroupBox_LayoutTopInset = 2;  // not scaled
constexpr int TabWidget_ContentsInset = 2;  // not scaled

// Tool-button popup delay in milliseconds.
constexpr int ToolButton_PopupDelay = 400;

// Layout spacing between two controls, in pixels (not scaled).
constexpr int Spacing_BeforeButtonBox = 11;
constexpr int Spacing_ButtonsHorizontal = 10;
constexpr int Spacing_ButtonsVertical = 9;
constexpr int Spacing_AfterLabel = 5;
constexpr int Spacing_CheckBoxes = 2;
constexpr int Spacing_RadioButtons = 1;
constexpr int Spacing_BeforeIndicator = 8;
constexpr int Spacing_Containers = 11;
constexpr int Spacing_Inputs = 7;
constexpr int Spacing_Default = 6;

// Metrics above Qt's custom base, answered for other programs' widgets.
// Index n is the offset from QStyle::PM_CustomBase; -1 marks the ones
// computed from the option (upside-down flags) or from other entries.
constexpr int Custom_Count = 27;
constexpr int Custom_Values[Custom_Count] = {
    0,  20, 0,  0,  -1, -1, -1, -1, 2,  1,  2,  1,  65, 65,
    35, 36, 133, 12, 16, 50, 71, 64, -1, -1, 54, 22, 20,
};
// Flags of a slider option: these offsets answer 1 for an upside-down
// slider, the next ones 1 for an upright slider.
constexpr int Custom_UpsideDown = 4;
constexpr int Custom_UpsideDownAlt = 6;
constexpr int Custom_Upright = 5;
constexpr int Custom_UprightAlt = 7;
// These two repeat the values at the offsets they name.
constexpr int Custom_RepeatFirst = 22;  // repeats 20
constexpr int Custom_RepeatSecond = 23; // repeats 21
constexpr int Custom_RepeatDistance = 2;

// Custom sub-elements of the colour-pair controls, placed relative to the
// control in units of the installed scale. Index n is the offset from
// QStyle::SE_CustomBase; side -1 marks the two of fixed pixel size.
struct CustomElement {
    int x;
    int y;
    int side;
};
constexpr int CustomElement_Count = 11;
constexpr CustomElement CustomElements[CustomElement_Count] = {
    {0, 0, 0},  {2, 3, 39},  {21, 23, 38}, {1, 48, 9},  {7, 53, 8},   {42, 1, -1},
    {2, 2, 19}, {16, 16, 18}, {1, 24, 7},  {5, 28, 6},  {24, 0, -1},
};
constexpr int CustomElement_SwapWidth = 25;  // n = 5, pixels
constexpr int CustomElement_SwapHeight = 22;
constexpr int CustomElement_ResetSide = 14;  // n = 10, pixels
constexpr int CustomElement_Swap = 5;
constexpr int CustomElement_Reset = 10;

} // namespace Metrics

// Skin pictures that set metrics. Their unscaled sizes are written down
// beside the artwork (resources/ui/styles/SelvoStyle/skin/SIZES.md).
namespace SkinPictures {
constexpr const char* CheckBox = "skin/checkbox-normal.svg";
constexpr const char* RadioButton = "skin/radiobutton-normal.svg";
constexpr const char* SizeGrip = "skin/statusbar-resizeico.png";
} // namespace SkinPictures

// Lengths at a UI scale: n × s truncated toward zero, and the odd variant
// whose lowest bit is then set.
namespace Scaled {
inline int length(double n, double scale)
{
    return static_cast<int>(n * scale);
}
inline int odd(double n, double scale)
{
    return length(n, scale) | 1;
}
} // namespace Scaled

// The widget's "selvoShape" value; empty without a widget or property.
inline QString widgetShape(const QWidget* widget)
{
    return widget ? widget->property(selvoShapeProperty).toString() : QString();
}
inline bool hasShape(const QWidget* widget, const char* shape)
{
    return widgetShape(widget) == QLatin1String(shape);
}

// An option of a complex control: version above 0, type at or above
// SO_Complex. Which complex option it is still needs qstyleoption_cast.
inline bool isComplexOption(const QStyleOption* option)
{
    return option && option->version > 0 && option->type >= QStyleOption::SO_Complex;
}

// QStyle::sliderPositionFromValue, which computes the range in int and
// fails (an arithmetic fault) for ranges wider than int holds; those are
// placed here in 64 bits.
inline int positionFromValue(int minimum, int maximum, int value, int span, bool upsideDown)
{
    const long long range = static_cast<long long>(maximum) - minimum;
    if (range <= std::numeric_limits<int>::max())
        return QStyle::sliderPositionFromValue(minimum, maximum, value, span, upsideDown);
    if (span <= 0)
        return 0;
    const long long clamped = std::min<long long>(std::max(value, minimum), maximum);
    const long long offset = upsideDown ? maximum - clamped : clamped - minimum;
    return static_cast<int>(static_cast<double>(offset) * span / static_cast<double>(range));
}

// Tab shapes by family and side.
namespace TabShape {
// Whether an option's stored shape is one of Qt's eight. A caller may store
// any number there; it is read as the number it is, because reading a
// value past the last shape as a Shape is undefined.
inline bool known(const QTabBar::Shape& stored)
{
    std::underlying_type_t<QTabBar::Shape> raw;
    std::memcpy(&raw, &stored, sizeof raw);
    const qint64 value = raw;
    return value >= qint64(QTabBar::RoundedNorth) && value <= qint64(QTabBar::TriangularEast);
}
inline bool triangular(QTabBar::Shape shape)
{
    return shape == QTabBar::TriangularNorth || shape == QTabBar::TriangularSouth ||
           shape == QTabBar::TriangularWest || shape == QTabBar::TriangularEast;
}
inline bool rounded(QTabBar::Shape shape)
{
    return shape == QTabBar::RoundedNorth || shape == QTabBar::RoundedSouth || shape == QTabBar::RoundedWest ||
           shape == QTabBar::RoundedEast;
}
inline bool vertical(QTabBar::Shape shape)
{
    return shape == QTabBar::RoundedWest || shape == QTabBar::RoundedEast || shape == QTabBar::TriangularWest ||
           shape == QTabBar::TriangularEast;
}
inline bool west(QTabBar::Shape shape)
{
    return shape == QTabBar::RoundedWest || shape == QTabBar::TriangularWest;
}
inline bool south(QTabBar::Shape shape)
{
    return shape == QTabBar::RoundedSouth || shape == QTabBar::TriangularSouth;
}
inline bool east(QTabBar::Shape shape)
{
    return shape == QTabBar::RoundedEast || shape == QTabBar::TriangularEast;
}
} // namespace TabShape

} // namespace Style
} // namespace Selvo

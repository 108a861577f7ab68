#pragma once

// Shared by the skinned style's control drawing files; not part of the
// library's interface.

#include <QColor>
#include <QString>
#include <QStyle>

class QPainter;
class QPalette;
class QStyleOption;
class QStyleOptionFrame;
class QStyleOptionHeader;
class QStyleOptionProgressBar;
class QStyleOptionSlider;
class QStyleOptionToolBar;
class QStyleOptionToolBox;
class QWidget;

namespace Selvo {
namespace Style {

class SelvoStyle;

// The colours every control element derives from the option's palette
// (its current colour group) before it draws.
struct WorkingColours {
    QColor border;        // Window darker by 178
    QColor alphaCorner;   // the background role's colour and border, half and half
    QColor gradientStart; // Button lighter by 104
    QColor gradientStop;  // Button darker by 105

    WorkingColours(const QStyleOption& option, const QWidget* widget);
};

// The widget's "selvoShape"; empty without a widget.
QString widgetShape(const QWidget* widget);
// Whether a shape is the value named (shape values compare case-sensitively).
bool isShape(const QString& shape, const char* value);

// The fill under a menu item: the menu highlight when lit (selected and
// enabled), else the menu's plain colour, the window a little lighter.
QColor menuItemFill(const SelvoStyle& style, const QPalette& palette, bool lit);

// What a tool button's panel shows where its glyphs stand: the flat face of
// a "ToolButton" or "None" button, else the tool highlight under a hovered or
// checked button (a checked one's face laid over it) and the window under
// any other.
QColor toolBody(const SelvoStyle& style, const QStyleOption& option, const QWidget* widget);

// Progress-bar groove, contents and label at the style's scale;
// animationStep places a busy bar's moving block.
void drawProgressBarPart(QStyle::ControlElement element, const QStyleOptionProgressBar& bar, QPainter* painter,
                         double scale, int animationStep);
// Scroll-bar buttons, pages and slider.
void drawScrollBarPart(const SelvoStyle& style, QStyle::ControlElement element, const QStyleOptionSlider& bar,
                       QPainter* painter, const QWidget* widget);
void drawHeaderSection(const QStyleOptionHeader& header, const WorkingColours& colours, QPainter* painter);
// The fill inside a header section's border: the light gradient colour, or
// the window darkened while an enabled section is pressed.
QColor headerSectionFill(const QStyleOptionHeader& header, const WorkingColours& colours);
void drawToolBar(const QStyleOptionToolBar& bar, const WorkingColours& colours, QPainter* painter,
                 const QWidget* widget);
void drawToolBoxTabShape(const QStyleOptionToolBox& box, const WorkingColours& colours, QPainter* painter);
void drawSizeGrip(const SelvoStyle& style, const QStyleOption& option, QPainter* painter);
void drawSplitter(const SelvoStyle& style, const QStyleOption& option, QPainter* painter, const QWidget* widget);
void drawShapedFrame(const SelvoStyle& style, const QStyleOptionFrame& frame, QPainter* painter,
                     const QWidget* widget);

} // namespace Style
} // namespace Selvo

#pragma once

// Shared by the skinned style's complex-control and extended-element
// drawing, and open to tests; not part of the library's interface.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStyle>

#include <vector>

class QPainter;
class QStyleOption;
class QStyleOptionComplex;
class QStyleOptionSlider;
class QStyleOptionToolButton;
class QToolButton;
class QWidget;

namespace Selvo {
namespace Style {

class SelvoStyle;

// The value step between a slider's ticks: the option's tick interval, or
// without one the single step, or the page step when a single step moves
// the handle 2 pixels or less; at least 1.
int sliderTickInterval(const QStyleOptionSlider& slider, int available);

// One tick of a slider's wedge: its position in the slider's space and the
// length it lacks (in pixels, fraction kept) compared with the tick at the
// maximum.
struct SliderTick {
    int position = 0;
    double extra = 0;
};
// The ticks from the minimum to the maximum (64-bit arithmetic, so the top
// of the int range neither overflows nor loops forever). wedge is the
// length of the tick at the maximum; a slider of one value gets one dot.
// Ticks denser than the pixels of available give one tick to every column
// from the first tick's to the last one's: the first tick in that column.
std::vector<SliderTick> sliderTicks(const QStyleOptionSlider& slider, int available, int interval, double wedge);

// Where a tool button's menu arrow goes when the menu part is not a
// sub-control of its own: the bottom-right corner of rect, less the inset.
QRect toolButtonMenuArrowRect(const QRect& rect, int indicator, double scale);

// The scroll buttons Qt puts on a tab bar; null for any other widget.
const QToolButton* tabScrollButton(const QWidget* widget);

// A tool button of no shape of the library's own, drawn by the common style
// with the hovered text (and, on a top bar or a hovered tool bar, the menu
// arrow) in the highlighted-text colour, unless highlightText is false.
void drawCommonToolButton(const SelvoStyle& style, const QStyleOptionToolButton& button, QPainter* painter,
                          const QWidget* widget, bool highlightText = true);

// A shaped tool button's menu arrow: on the menu part with its own panel
// when that part is requested, else in the button's bottom-right corner
// (not for shape "None").
void drawMenuArrow(const SelvoStyle& style, const QStyleOptionToolButton& button, QPainter* painter,
                   const QWidget* widget, const QString& shape);

// The glow around text: for every pixel that is not text (alpha above 20),
// a ring alpha from its squared distance to the nearest text pixel within
// reach pixels across and down; colour gives the glow's colour.
QImage textGlow(const QImage& text, int reach, const QColor& colour);

// The library widgets' own elements (SelvoStyleExtended.cpp). Each returns
// false when the element is none of those it answers, and draws nothing
// when the option is not of the element's own class.
bool drawExtendedControl(const SelvoStyle& style, QStyle::ControlElement element, const QStyleOption* option,
                         QPainter* painter, const QWidget* widget);
bool drawExtendedComplexControl(const SelvoStyle& style, QStyle::ComplexControl control,
                                const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget);

} // namespace Style
} // namespace Selvo

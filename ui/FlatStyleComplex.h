#pragma once

// Shared by the flat style's complex-control and extended-element drawing,
// and open to tests; not part of the library's interface.

#include "Palette.h"

#include <QImage>
#include <QStyle>

class QColor;
class QPainter;
class QStyleOption;
class QStyleOptionComplex;
class QStyleOptionToolButton;
class QWidget;

namespace Selvo {
namespace Style {

class ModernStyle;

// The glow a hovered text-only "None" tool button shows around its text:
// the text drawn alone on a transparent image of the button's size, and the
// halo around it in colour (strongest at half the reach). Pixels that have
// no text within reach stay clear, however large the reach.
QImage flatTextGlow(const ModernStyle& style, const QStyleOptionToolButton& button, const QWidget* widget,
                    const QColor& colour);

// The extended colour of a flat push button's body in this state: the
// normal colour, or the hovered, checked or pressed one of an enabled
// button (in that order of precedence).
Skin::ColorId flatButtonBody(QStyle::State state);

// The colour a flat tool button's panel shows where its glyphs stand: the
// face of a "ToolButton" or "None" button, else the tool highlight of a
// hovered or checked button and the plain body of any other.
QColor flatToolBody(const ModernStyle& style, const QStyleOption& option, const QWidget* widget);

// The fill under a flat menu item: the menu highlight when lit (selected
// and enabled), else the menu's plain colour, the window a little lighter.
QColor flatMenuItemFill(const ModernStyle& style, const QPalette& palette, bool lit);

// The fill of a flat header section, whatever its state.
QColor flatHeaderFill(const ModernStyle& style);

// The kit's own elements in the flat look (FlatExtendedElements.cpp). Each
// returns false when the element is none of those it answers, and draws
// nothing when the option is not of the element's own class or a widget it
// needs is missing.
bool drawFlatExtendedPrimitive(const ModernStyle& style, QStyle::PrimitiveElement element,
                               const QStyleOption* option, QPainter* painter, const QWidget* widget);
bool drawFlatExtendedControl(const ModernStyle& style, QStyle::ControlElement element, const QStyleOption* option,
                             QPainter* painter, const QWidget* widget);
bool drawFlatExtendedComplexControl(const ModernStyle& style, QStyle::ComplexControl control,
                                    const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget);

} // namespace Style
} // namespace Selvo

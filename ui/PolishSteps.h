#pragma once

// Steps of widget polish shared by the skinned and the flat styles
// (defined in SelvoStylePolish.cpp).

#include <QString>

class QAbstractButton;
class QWidget;

namespace Selvo {
namespace Style {

class ExtendedPalette;

namespace PolishSteps {

// Widgets that show hover feedback (the hover classes of PolishConstants.h
// among them); tool buttons only when withToolButtons is true.
bool showsHover(const QWidget* widget, bool withToolButtons);
// A tool bar, or a widget whose parent is one.
bool isToolBarOrChild(const QWidget* widget);
// A top bar: no margins, no frame, the top-bar colour behind white text.
void polishTopBar(QWidget* widget, const ExtendedPalette& colours);
// Gives a button its style icon when it has none, and sizes shaped buttons
// to the icon's artwork.
void polishButtonIcon(QAbstractButton* button, const QString& shape);

} // namespace PolishSteps
} // namespace Style
} // namespace Selvo

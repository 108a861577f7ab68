#pragma once

#include <QString>

// Geometry page of the style gallery: every complex control the skinned
// style places itself (spin box, combo box, scroll bars, sliders, group box)
// and a tab's sub-elements, drawn through the installed application style
// with each sub-control's rectangle outlined in its own colour, left to
// right and right to left, so that a person can check the places by eye.
//
// Writes "<style>-<percent>-geometry.png" into folder and prints its name;
// returns 1 when the page could not be written, else 0.
int writeGeometryPage(const QString& folder, const QString& styleName, double scale);

#pragma once

#include <QString>

// State grids of the style gallery: for each group of elements, one page
// with a row per element and a column per state (normal, hovered, pressed,
// on, disabled, focused, fake-disabled), drawn straight through the
// installed application style with hand-made options, so that states a
// grabbed window never shows (hover, pressed) are seen too.
//
// Writes "<style>-<percent>-states-<group>.png" into folder and prints each
// file's name; returns the number of pages that could not be written.
int writeStateGrids(const QString& folder, const QString& styleName, double scale);

#pragma once

#include <QString>

// The kit page of the style gallery: a line of dock tab groups with its
// scroll bar and a lit drop zone, the kit's spin boxes, and drop shadows,
// as the installed style draws them.
//
// Writes "<style>-<percent>-kit.png" into folder and prints the file's name;
// returns 1 when the page could not be written, else 0.
int writeKitPage(const QString& folder, const QString& styleName, double scale);

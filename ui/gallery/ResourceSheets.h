#pragma once

#include <QString>

// Writes one contact sheet per picture folder of the library's "SelvoLib"
// resource tree into the folder given ("resources-<folder>.png"): every
// picture with its name and size under it, on a light and on a dark
// background. Returns the number of sheets that could not be written.
int writeResourceSheets(const QString& folder);

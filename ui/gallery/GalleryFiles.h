#pragma once

// The gallery's pictures are kept and compared by people: one is replaced
// only when the new one reached the disk whole, and a picture that cannot be
// written says why.

#include "WholeFile.h"

#include <QImage>

#include <cstdio>

// Writes `image` as the PNG `file` and prints its name and size; on failure
// prints the reason on stderr and returns false, leaving an earlier picture
// of that name as it was.
inline bool writeGalleryPng(const QImage& image, const QString& file)
{
    const QString reason =
        image.isNull() ? QStringLiteral("nothing was drawn")
                       : Selvo::replaceFileWithEncoded(
                             file, [&](QIODevice* device) { return image.save(device, "PNG"); },
                             QStringLiteral("the picture cannot be encoded as PNG"));
    if (!reason.isEmpty()) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(file), qPrintable(reason));
        return false;
    }
    std::printf("%s (%d x %d)\n", qPrintable(file), image.width(), image.height());
    return true;
}

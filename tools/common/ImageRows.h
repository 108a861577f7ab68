// Converting a picture's pixel format without Qt's thread pool.
//
// Qt splits the conversion of a large image over its global thread pool and
// waits for the pieces. When a pool thread cannot be started (no memory for
// its stack under a memory limit, a limit on threads), its piece is never
// converted and the wait never ends: no stop signal gets past it, and the
// pool waits for it again when the program exits. A piece of at most
// kPieceWidth pixels of one row is converted inline, on the calling thread,
// so the painting tools convert their frames piece by piece.
#pragma once

#include <QImage>

#include <algorithm>
#include <cstring>
#include <new>

namespace Selvo {
namespace Tools {

// Wide enough that the pieces cost little, narrow enough that Qt never
// splits one (it hands out work only for images of 64 KB and more).
constexpr int kPieceWidth = 2048;

// `image` in `format`, converted on the calling thread. Throws std::bad_alloc
// when there is no memory for the result.
inline QImage convertedInline(const QImage &image, QImage::Format format)
{
    if (image.isNull() || image.format() == format)
        return image;
    QImage out(image.size(), format);
    if (out.isNull())
        throw std::bad_alloc();
    const int bytesPerPixel = out.depth() / 8;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); x += kPieceWidth) {
            const int width = std::min(kPieceWidth, image.width() - x);
            const QImage piece = image.copy(x, y, width, 1).convertToFormat(format);
            if (piece.isNull() || piece.width() != width)
                throw std::bad_alloc();
            std::memcpy(out.scanLine(y) + static_cast<std::size_t>(x) * bytesPerPixel, piece.constScanLine(0),
                        static_cast<std::size_t>(width) * bytesPerPixel);
        }
    }
    return out;
}

} // namespace Tools
} // namespace Selvo

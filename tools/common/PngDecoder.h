// PNG frames decoded with libpng, every kind as the PNG standard says.
//
// Qt's own PNG reader gets a kind wrong: a 16-bit RGB image with a
// transparent colour (a tRNS chunk, as ImageMagick and PNG optimisers
// write) is given a four-channel 16-bit image but decoded with three
// channels, so its channels slide and the end of every row keeps whatever
// memory was there. Here every kind is expanded by one set of rules: a
// palette to its colours, gray to RGB, gray of 1, 2 and 4 bits to 8 bits
// (bits repeated, so the brightest value is 255), and the tRNS colour or
// the palette's tRNS entries to alpha (the colour stays; only its alpha is
// 0), everything else opaque. Nothing of the image is left as it was
// allocated: it is filled before the decode, and the decoder writes every
// pixel.
#pragma once

#include <QImage>
#include <QSize>

class QIODevice;

namespace Selvo {
namespace Tools {

class PngDecoder {
public:
    // Reads from `source`, which stands at the start of the file.
    explicit PngDecoder(QIODevice &source);
    ~PngDecoder();
    PngDecoder(const PngDecoder &) = delete;
    PngDecoder &operator=(const PngDecoder &) = delete;

    // Reads the signature and every chunk before the pixels; false when
    // they are not those of a PNG image (or a read failed).
    bool readHeader();

    // After readHeader(): the image's size, and the format read() gives:
    // a 16-bit image stays at 16 bits (Format_RGBA64, or Format_RGBX64 when
    // no pixel can be transparent), any other is 8 bits (Format_ARGB32 or
    // Format_RGB32). An image whose only transparency is a palette's tRNS
    // entries that are all 255 is opaque.
    QSize size() const { return size_; }
    QImage::Format format() const { return format_; }

    enum class Result {
        Decoded,     // `image` holds every pixel, and the file was read to its end
        Unreadable,  // the data is damaged or cut off, or a read failed
        OutOfMemory, // there is no memory for an image of this size
    };
    // After a successful readHeader(), once: decodes the pixels into a new
    // image of format() and reads the rest of the file through its end
    // chunk. The image is filled with `fill` before the decode (a byte the
    // decoder did not write would show as that); `image` is null unless
    // the result is Decoded.
    Result read(QImage *image, unsigned char fill = 0);

private:
    QIODevice &source_;
    void *png_ = nullptr;
    void *info_ = nullptr;
    QSize size_;
    QImage::Format format_ = QImage::Format_Invalid;
    bool sixteenBits_ = false;
    bool grayInput_ = false;
    bool transparentColour_ = false; // a tRNS chunk, expanded to alpha
    bool alphaInput_ = false;        // an alpha channel in the file
    bool spent_ = false;             // read() was called
};

} // namespace Tools
} // namespace Selvo

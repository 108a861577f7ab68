#include "PngDecoder.h"

#include <QIODevice>
#include <QSysInfo>

#include <png.h>

#include <climits>
#include <cstddef>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

// libpng reports a problem by calling these from its C code; an error ends
// in a long jump back to the setjmp of the guarded call that was running.
// None of them holds anything that would need destroying on the way out.
extern "C" {

static void velmoraPngFails(png_structp png, png_const_charp)
{
    // The caller says why in its own words; libpng's are not shown.
    png_longjmp(png, 1);
}

static void velmoraPngWarns(png_structp, png_const_charp)
{
}

// The frame's bytes, read from the device through the reads its own
// class makes (hashing them, ending at a stop).
static void velmoraPngReads(png_structp png, png_bytep data, size_t length)
{
    QIODevice *device = static_cast<QIODevice *>(png_get_io_ptr(png));
    while (length > 0) {
        const qint64 n = device->read(reinterpret_cast<char *>(data), static_cast<qint64>(length));
        if (n <= 0)
            break;
        data += n;
        length -= static_cast<size_t>(n);
    }
    if (length > 0)
        png_error(png, "read failed");
}

} // extern "C"

namespace Selvo {
namespace Tools {

namespace {

// How libpng is to hand over the rows of an image of `format`.
struct Transforms {
    bool gray;         // gray (with or without alpha) in the file, given as RGB
    bool alphaComing;  // the expansion gives an alpha channel (from the file's or from tRNS)
    bool sixteenBits;  // 16 bits a channel, kept
    png_size_t rowBytes; // of a row of the image
};

// A call into libpng whose errors come back here as `false`. The setjmp
// stands in a function of its own whose locals need no destroying, so the
// jump skips nothing of C++'s.
bool readInfoGuarded(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    return true;
}

bool readPixelsGuarded(png_structp png, png_infop info, png_bytepp rows, const Transforms &t)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // Palette to colours, gray of fewer than 8 bits to 8 (bits repeated),
    // the tRNS colour or entries to an alpha channel; then gray to RGB.
    png_set_expand(png);
    if (t.gray)
        png_set_gray_to_rgb(png);
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if (t.sixteenBits) {
        // R, G, B, A in native 16-bit words.
        if (!t.alphaComing)
            png_set_filler(png, 0xffff, PNG_FILLER_AFTER);
        if (littleEndian)
            png_set_swap(png);
    } else {
        // A 32-bit 0xAARRGGBB word: B, G, R, A in memory on a
        // little-endian machine, A, R, G, B on a big-endian one.
        if (!t.alphaComing)
            png_set_filler(png, 0xff, littleEndian ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
        if (littleEndian)
            png_set_bgr(png);
        else
            png_set_swap_alpha(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Rows of exactly the image's layout, or nothing is decoded: no part of
    // a row may be left unwritten.
    if (png_get_channels(png, info) != 4 || png_get_bit_depth(png, info) != (t.sixteenBits ? 16 : 8) ||
        png_get_rowbytes(png, info) != t.rowBytes)
        return false;
    png_read_image(png, rows);
    // Through the end chunk: a file cut off after its pixels is no whole
    // frame either.
    png_read_end(png, info);
    return true;
}

} // namespace

PngDecoder::PngDecoder(QIODevice &source) : source_(source) {}

PngDecoder::~PngDecoder()
{
    png_structp png = static_cast<png_structp>(png_);
    png_infop info = static_cast<png_infop>(info_);
    if (png)
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
}

bool PngDecoder::readHeader()
{
    if (png_)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, velmoraPngFails, velmoraPngWarns);
    if (!png)
        return false;
    png_ = png;
    png_infop info = png_create_info_struct(png);
    if (!info)
        return false;
    info_ = info;
#if defined(PNG_SET_OPTION_SUPPORTED) && defined(PNG_MAXIMUM_INFLATE_WINDOW)
    // Files whose deflate stream claims a smaller window than it uses
    // (written by some encoders) still decode, as Qt's reader takes them.
    png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
#endif
    png_set_read_fn(png, &source_, velmoraPngReads);
    if (!readInfoGuarded(png, info))
        return false;
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0;
    if (!png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr) || width == 0 ||
        height == 0 || width > INT_MAX || height > INT_MAX)
        return false;
    size_ = QSize(static_cast<int>(width), static_cast<int>(height));
    sixteenBits_ = depth == 16;
    grayInput_ = (colour & PNG_COLOR_MASK_COLOR) == 0;
    alphaInput_ = (colour & PNG_COLOR_MASK_ALPHA) != 0;
    transparentColour_ = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Gray or RGB with a tRNS colour may have transparent pixels; a palette
    // only when one of its tRNS entries is below 255.
    bool mayBeTransparent = alphaInput_ || transparentColour_;
    if (transparentColour_ && colour == PNG_COLOR_TYPE_PALETTE) {
        png_bytep alphas = nullptr;
        int count = 0;
        mayBeTransparent = false;
        if (png_get_tRNS(png, info, &alphas, &count, nullptr) && alphas)
            for (int i = 0; i < count; ++i)
                mayBeTransparent = mayBeTransparent || alphas[i] < 255;
    }
    if (sixteenBits_)
        format_ = mayBeTransparent ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
    else
        format_ = mayBeTransparent ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    return true;
}

PngDecoder::Result PngDecoder::read(QImage *image, unsigned char fill)
{
    *image = QImage();
    png_structp png = static_cast<png_structp>(png_);
    png_infop info = static_cast<png_infop>(info_);
    if (!png || !info || format_ == QImage::Format_Invalid || spent_)
        return Result::Unreadable;
    QImage out(size_, format_);
    if (out.isNull())
        return Result::OutOfMemory;
    std::vector<png_bytep> rows;
    try {
        rows.resize(static_cast<std::size_t>(size_.height()));
    } catch (const std::bad_alloc &) {
        return Result::OutOfMemory;
    }
    std::memset(out.bits(), fill, static_cast<std::size_t>(out.sizeInBytes()));
    for (int y = 0; y < size_.height(); ++y)
        rows[static_cast<std::size_t>(y)] = out.scanLine(y);
    const Transforms t{grayInput_, alphaInput_ || transparentColour_, sixteenBits_,
                       static_cast<png_size_t>(size_.width()) * (sixteenBits_ ? 8u : 4u)};
    // One decode a reader: libpng's state is spent after it.
    spent_ = true;
    if (!readPixelsGuarded(png, info, rows.data(), t))
        return Result::Unreadable;
    *image = std::move(out);
    return Result::Decoded;
}

} // namespace Tools
} // namespace Selvo

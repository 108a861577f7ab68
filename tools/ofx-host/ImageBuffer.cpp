/*
 * Builds test images on the host side and reads or writes their raw component values. The
 * constructor lays the rows out inside one 8-byte-aligned block, fills all of it with a guard
 * pattern and then zeroes only the pixel bytes. pixelAddress turns image coordinates into
 * addresses through the signed row bytes, and get, set and fill all go through it, so every pixel
 * access is bounds-checked. guardsIntact later compares the bytes that were not pixels with the
 * pattern, to catch writes by a plug-in outside the image.
 */
#include "ImageBuffer.h"

#include <cstring>
#include <stdexcept>

namespace Selvo::OFX::Harness {

namespace {
// Bytes of guard pattern before the first stored row and again after the last one.
constexpr std::size_t kGuard = 64;
// Written to every byte outside the pixels; guardsIntact expects to find it unchanged.
constexpr unsigned char kGuardByte = 0xA5;
} // namespace

// Falls back to the "none" depth name only for a value outside the three enumerators.
const char *depthName(Depth d)
{
    switch (d) {
    case Depth::Byte:
        return kOfxBitDepthByte;
    case Depth::Short:
        return kOfxBitDepthShort;
    case Depth::Float:
        return kOfxBitDepthFloat;
    }
    return kOfxBitDepthNone;
}

const char *componentsName(Components c)
{
    return c == Components::RGBA ? kOfxImageComponentRGBA : kOfxImageComponentRGB;
}

// Example: Short gives 2, so an RGB short pixel takes 3 × 2 = 6 bytes.
int bytesPerComponent(Depth d)
{
    return d == Depth::Byte ? 1 : d == Depth::Short ? 2 : 4;
}

int componentCount(Components c)
{
    return c == Components::RGBA ? 4 : 3;
}

// The largest raw value at each depth; copies between depths scale by the ratio of two of these.
double depthMax(Depth d)
{
    return d == Depth::Byte ? 255.0 : d == Depth::Short ? 65535.0 : 1.0;
}

// Reads through memcpy, so a component at an unaligned address is read correctly, in the machine's
// byte order.
double componentAt(const unsigned char *p, Depth d)
{
    switch (d) {
    case Depth::Byte:
        return *p;
    case Depth::Short: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case Depth::Float: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
    return 0;
}

// Converts by a plain cast with no rounding: 200.7 stored at Byte depth becomes 200.
void storeComponent(unsigned char *p, Depth d, double v)
{
    switch (d) {
    case Depth::Byte:
        *p = static_cast<unsigned char>(v);
        break;
    case Depth::Short: {
        const auto s = static_cast<std::uint16_t>(v);
        std::memcpy(p, &s, 2);
        break;
    }
    case Depth::Float: {
        const auto f = static_cast<float>(v);
        std::memcpy(p, &f, 4);
        break;
    }
    }
}

ImageBuffer::ImageBuffer(const ImageDesc &desc) : desc_(desc)
{
    if (desc.bounds.x2 < desc.bounds.x1 || desc.bounds.y2 < desc.bounds.y1)
        throw std::invalid_argument("image bounds are inverted");
    if (desc.padding < 0)
        throw std::invalid_argument("negative row padding");
    // Example: 10 pixels wide in RGBA float gives 4 × 4 = 16 bytes a pixel and 160 packed bytes;
    // with the default padding of 12, a padded or negative stride is 172.
    const int packed = width() * pixelBytes();
    const int stride = desc.layout == RowLayout::Packed ? packed : packed + desc.padding;
    // The negative layout keeps the same stride as a negative step, so moving up one row moves
    // back in memory.
    rowBytes_ = desc.layout == RowLayout::Negative ? -stride : stride;
    // Bytes from the first stored row to the end of the last one, padding included; guardsIntact
    // finds the trailing guard right after them.
    span_ = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height());
    const std::size_t total = kGuard + span_ + kGuard;
    // Counted in 8-byte words and rounded up: 64 + 344 + 64 = 472 bytes gives 59 words.
    storage_.assign((total + 7) / 8, 0);
    // The guard pattern goes across the whole block first; the loop below then zeroes only the
    // packed pixel bytes of each row.
    std::memset(bytes(), kGuardByte, storage_.size() * 8);
    base_ = kGuard;
    // Pixels start zeroed; padding and guards keep the guard pattern.
    for (int r = 0; r < height(); ++r)
        std::memset(bytes() + base_ + static_cast<std::size_t>(r) * stride, 0, packed);
    // Example for negative rows: with height 3 and stride 16, row y1 sits at base + 32, row y1 + 1
    // at base + 16 and the last row at base, so data_ points at row y1 and each row up steps back
    // by 16.
    if (desc.layout == RowLayout::Negative)
        data_ = bytes() + base_ + static_cast<std::size_t>(height() > 0 ? height() - 1 : 0) * stride;
    else
        data_ = bytes() + base_;
}

int ImageBuffer::width() const
{
    return desc_.bounds.x2 - desc_.bounds.x1;
}

int ImageBuffer::height() const
{
    return desc_.bounds.y2 - desc_.bounds.y1;
}

int ImageBuffer::pixelBytes() const
{
    return componentCount(desc_.components) * bytesPerComponent(desc_.depth);
}

unsigned char *ImageBuffer::pixelAddress(int x, int y)
{
    return const_cast<unsigned char *>(static_cast<const ImageBuffer *>(this)->pixelAddress(x, y));
}

const unsigned char *ImageBuffer::pixelAddress(int x, int y) const
{
    // Bounds are half-open: x2 and y2 themselves lie outside and throw.
    if (x < desc_.bounds.x1 || x >= desc_.bounds.x2 || y < desc_.bounds.y1 || y >= desc_.bounds.y2)
        throw std::out_of_range("pixel outside the image bounds");
    // Example: bounds starting at (100, 50), 4-byte pixels and row bytes 40 put (102, 51) at data_
    // + 1 × 40 + 2 × 4 = data_ + 48.
    return data_ + static_cast<std::ptrdiff_t>(y - desc_.bounds.y1) * rowBytes_ +
           static_cast<std::ptrdiff_t>(x - desc_.bounds.x1) * pixelBytes();
}

double ImageBuffer::get(int x, int y, int c) const
{
    return componentAt(pixelAddress(x, y) + c * bytesPerComponent(desc_.depth), desc_.depth);
}

void ImageBuffer::set(int x, int y, int c, double v)
{
    // A component index past the pixel's components would reach into the next pixel, so it throws
    // before the store.
    if (c < 0 || c >= componentCount(desc_.components))
        throw std::out_of_range("component index");
    storeComponent(pixelAddress(x, y) + c * bytesPerComponent(desc_.depth), desc_.depth, v);
}

void ImageBuffer::fill(const std::function<double(int, int, int)> &f)
{
    // Visits every pixel and component once, rows from y1 upward, and writes f's answer through
    // set, so each write is bounds-checked.
    for (int y = desc_.bounds.y1; y < desc_.bounds.y2; ++y)
        for (int x = desc_.bounds.x1; x < desc_.bounds.x2; ++x)
            for (int c = 0; c < componentCount(desc_.components); ++c)
                set(x, y, c, f(x, y, c));
}

void ImageBuffer::fillConstant(double v)
{
    fill([v](int, int, int) { return v; });
}

// Checks three areas: the kGuard bytes before the rows, the kGuard bytes right after span_, and
// the padding of every row between its packed bytes and the stride.
bool ImageBuffer::guardsIntact() const
{
    const unsigned char *b = bytes();
    for (std::size_t k = 0; k < kGuard; ++k)
        if (b[k] != kGuardByte || b[base_ + span_ + k] != kGuardByte)
            return false;
    const int packed = width() * pixelBytes();
    // The stored row bytes are negative in the negative layout; the memory stride is their
    // magnitude.
    const int stride = rowBytes_ < 0 ? -rowBytes_ : rowBytes_;
    for (int r = 0; r < height(); ++r)
        for (int k = packed; k < stride; ++k)
            if (b[base_ + static_cast<std::size_t>(r) * stride + k] != kGuardByte)
                return false;
    return true;
}

} // namespace Selvo::OFX::Harness

// A host image of the OpenFX harness, laid out as the standard allows:
// 8-bit, 16-bit or float components, RGBA or RGB, bounds anywhere (not only
// from 0), rows upward from the data pointer at (x1, y1) with packed,
// padded or negative row bytes. Guard bytes around the pixels and in the
// row padding reveal writes outside the image.
#pragma once

#include "ofx/OfxApi.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Selvo::OFX::Harness {

enum class Depth { Byte, Short, Float };
enum class Components { RGBA, RGB };
enum class RowLayout {
    Packed,   // row bytes = width × pixel size
    Padded,   // row bytes = width × pixel size + padding
    Negative, // row bytes = −(width × pixel size + padding): the top row comes first in memory
};

struct ImageDesc {
    Depth depth = Depth::Byte;
    Components components = Components::RGBA;
    OfxRectI bounds{0, 0, 0, 0};
    RowLayout layout = RowLayout::Packed;
    int padding = 12; // bytes added to each row when padded or negative
};

const char *depthName(Depth d);          // "OfxBitDepthByte", ...
const char *componentsName(Components c); // "OfxImageComponentRGBA", ...
int bytesPerComponent(Depth d);
int componentCount(Components c);
double depthMax(Depth d); // 255, 65535, 1.0

// One raw component value at `p` (0..255, 0..65535, or the float itself),
// read or written at depth `d`: what get() and set() do at a pixel, for code
// that walks a row itself.
double componentAt(const unsigned char *p, Depth d);
void storeComponent(unsigned char *p, Depth d, double v);

class ImageBuffer {
public:
    explicit ImageBuffer(const ImageDesc &desc);

    const ImageDesc &desc() const { return desc_; }
    const OfxRectI &bounds() const { return desc_.bounds; }
    int width() const;
    int height() const;
    int pixelBytes() const;
    int rowBytes() const { return rowBytes_; } // signed
    // Address of the pixel at the bounds' lower-left corner.
    void *data() { return data_; }
    const void *data() const { return data_; }
    unsigned char *pixelAddress(int x, int y);
    const unsigned char *pixelAddress(int x, int y) const;

    // Raw component values: 0..255, 0..65535, or the float itself.
    double get(int x, int y, int c) const;
    void set(int x, int y, int c, double v);
    void fill(const std::function<double(int x, int y, int c)> &f);
    void fillConstant(double v);

    // True when no byte outside the pixels of the bounds was written.
    bool guardsIntact() const;

private:
    ImageDesc desc_;
    int rowBytes_ = 0;
    std::vector<std::uint64_t> storage_; // 8-byte aligned
    std::size_t base_ = 0;               // byte offset of the first stored row
    std::size_t span_ = 0;               // bytes of all rows
    unsigned char *data_ = nullptr;
    unsigned char *bytes() { return reinterpret_cast<unsigned char *>(storage_.data()); }
    const unsigned char *bytes() const { return reinterpret_cast<const unsigned char *>(storage_.data()); }
};

} // namespace Selvo::OFX::Harness

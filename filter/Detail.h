#pragma once

namespace Selvo {
namespace Detail {

// A frame size. The engine uses SizeT<int>.
template <typename T>
struct SizeT {
    T width;
    T height;
};

// A rectangle by two corners; x1 and y1 are exclusive, so the rectangle
// covers (x1 - x0) x (y1 - y0) pixels.
template <typename T>
struct RectT {
    T x0;
    T y0;
    T x1;
    T y1;
};

} // namespace Detail
} // namespace Selvo

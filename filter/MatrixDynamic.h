#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace Selvo {

// A row-major two-dimensional plane: element (x, y) lives at y * width + x.
// `data` always points at the first element of `storage`; it is refreshed on
// every resize and move, and copying is refused so that no copy can keep a
// pointer into another object's storage.
template <typename T>
class MatrixDynamic {
public:
    int width = 0;
    int height = 0;
    T* data = nullptr;
    std::vector<T> storage;

    MatrixDynamic() = default;
    MatrixDynamic(int w, int h) { resize(w, h); }
    virtual ~MatrixDynamic() = default;

    MatrixDynamic(const MatrixDynamic&) = delete;
    MatrixDynamic& operator=(const MatrixDynamic&) = delete;

    MatrixDynamic(MatrixDynamic&& other) noexcept
        : width(other.width), height(other.height), storage(std::move(other.storage))
    {
        data = storage.data();
        other.width = other.height = 0;
        other.data = other.storage.data();
    }
    MatrixDynamic& operator=(MatrixDynamic&& other) noexcept
    {
        if (this != &other) {
            width = other.width;
            height = other.height;
            storage = std::move(other.storage);
            data = storage.data();
            other.width = other.height = 0;
            other.storage.clear();
            other.data = other.storage.data();
        }
        return *this;
    }

    // Keeps the storage it has, zero-fills added elements. Negative sizes
    // count as zero so that a hostile size can never index out of bounds.
    void resize(int w, int h)
    {
        width = w > 0 ? w : 0;
        height = h > 0 ? h : 0;
        storage.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), T());
        data = storage.data();
    }

    T& at(int x, int y) { return data[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
    const T& at(int x, int y) const { return data[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
    T* row(int y) { return data + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
    const T* row(int y) const { return data + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
    std::size_t size() const { return storage.size(); }
};

} // namespace Selvo

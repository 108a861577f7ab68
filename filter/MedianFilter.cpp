#include "MedianFilter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ParallelRows.h"

namespace Selvo {

namespace {

using Count = std::int64_t;

// A 256-bin histogram of the values in the current window, with the median
// tracked incrementally: `below` is the count of values under `median`, and
// below < rank <= below + bins[median] holds after settle().
struct SlidingMedian {
    Count bins[256];
    int median = 0;
    Count below = 0;
    Count rank = 1;

    void reset(Count r)
    {
        std::memset(bins, 0, sizeof bins);
        median = 0;
        below = 0;
        rank = r;
    }
    // The first window: walk the bins from 0 to the first whose cumulative
    // count reaches the rank.
    void findFromZero()
    {
        Count cum = 0;
        int v = 0;
        while (cum + bins[v] < rank) {
            cum += bins[v];
            ++v;
        }
        median = v;
        below = cum;
    }
    void add(int v, Count n)
    {
        bins[v] += n;
        if (v < median)
            below += n;
    }
    // One value leaves the window and another enters. Branch-free: when they
    // are equal the updates cancel.
    void replace(int out, int in, Count n)
    {
        bins[out] -= n;
        bins[in] += n;
        below += n * (static_cast<Count>(in < median) - static_cast<Count>(out < median));
    }
    void settle()
    {
        while (below >= rank) {
            --median;
            below -= bins[median];
        }
        while (below + bins[median] < rank) {
            below += bins[median];
            ++median;
        }
    }
};

inline long long clampCoord(long long t, int size)
{
    return t < 0 ? 0 : (t >= size ? size - 1 : t);
}

// Edge replication as multiplicities: the window [a, b] of unclamped
// coordinates holds source coordinate s (0..size-1) this many times. The
// first and last coordinate absorb everything beyond the edges, so a radius
// of any size costs no more than the frame's own extent.
struct Span {
    int index;
    Count weight;
};

void spansOf(long long a, long long b, int size, std::vector<Span>& out)
{
    out.clear();
    const long long first = clampCoord(a, size);
    const long long last = clampCoord(b, size);
    for (long long s = first; s <= last; ++s) {
        const long long lo = s == 0 ? a : std::max(a, s);
        const long long hi = s == size - 1 ? b : std::min(b, s);
        if (hi >= lo)
            out.push_back({static_cast<int>(s), static_cast<Count>(hi - lo + 1)});
    }
}

// One channel of the frame as a contiguous byte plane.
struct Plane {
    const unsigned char* bytes;
    int width;

    const unsigned char* row(int y) const { return bytes + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
};

// Medians of output rows [y0, y1) of one channel, written to float `channel`
// of each 4-float pixel. The pixels are visited in a serpentine order (along
// a row, one step down, back along the next row), so that each step changes
// the window by one column or one row of the clamped frame.
void medianRows(const Plane& src, int width, int height, long long rx, long long ry, int channel, float* dst, int y0,
                int y1)
{
    const Count n = static_cast<Count>(2 * rx + 1) * static_cast<Count>(2 * ry + 1);
    SlidingMedian hist;
    hist.reset((n + 1) / 2);

    std::vector<Span> rows, cols;
    rows.reserve(static_cast<std::size_t>(std::min<long long>(2 * ry + 1, height)));
    cols.reserve(static_cast<std::size_t>(std::min<long long>(2 * rx + 1, width)));
    std::vector<const unsigned char*> rowPtr;
    rowPtr.reserve(rows.capacity());
    auto setRows = [&](int y) {
        spansOf(y - ry, y + ry, height, rows);
        rowPtr.clear();
        for (const Span& r : rows)
            rowPtr.push_back(src.row(r.index));
    };

    int x = 0;
    setRows(y0);
    spansOf(-rx, rx, width, cols);
    for (std::size_t k = 0; k < rows.size(); ++k)
        for (const Span& c : cols)
            hist.add(rowPtr[k][c.index], rows[k].weight * c.weight);
    hist.findFromZero();

    auto store = [&](int px, int py) {
        dst[(static_cast<std::size_t>(py) * static_cast<std::size_t>(width) + static_cast<std::size_t>(px)) * 4u
            + static_cast<std::size_t>(channel)] = static_cast<float>(hist.median);
    };

    for (int y = y0; y < y1; ++y) {
        if (y > y0) {
            // One step down: unclamped row y-1-ry leaves, row y+ry enters.
            const long long leave = clampCoord(y - 1 - ry, height);
            const long long enter = clampCoord(y + ry, height);
            if (leave != enter) {
                spansOf(x - rx, x + rx, width, cols);
                const unsigned char* po = src.row(static_cast<int>(leave));
                const unsigned char* pi = src.row(static_cast<int>(enter));
                for (const Span& c : cols)
                    hist.replace(po[c.index], pi[c.index], c.weight);
                hist.settle();
            }
            setRows(y);
        }
        store(x, y);
        const bool rightward = ((y - y0) & 1) == 0;
        const std::size_t nrows = rows.size();
        for (int step = 1; step < width; ++step) {
            long long leave, enter;
            if (rightward) {
                leave = clampCoord(x - rx, width);
                enter = clampCoord(x + 1 + rx, width);
                ++x;
            } else {
                leave = clampCoord(x + rx, width);
                enter = clampCoord(x - 1 - rx, width);
                --x;
            }
            if (leave != enter) {
                for (std::size_t k = 0; k < nrows; ++k)
                    hist.replace(rowPtr[k][leave], rowPtr[k][enter], rows[k].weight);
                hist.settle();
            }
            store(x, y);
        }
    }
}

} // namespace

void MedianRectangleFilter(int width, int height, int radiusX, int radiusY, const DataStorage::PixelFormat& format,
                           const unsigned char* src, float* dst)
{
    if (width <= 0 || height <= 0 || src == nullptr || dst == nullptr)
        return;
    // Window counts are kept in 64 bits; radii beyond 2^29 (windows that dwarf
    // any frame) are held there so that no count can overflow.
    constexpr int kMaxRadius = 1 << 29;
    const long long rx = std::min(std::max(radiusX, 0), kMaxRadius);
    const long long ry = std::min(std::max(radiusY, 0), kMaxRadius);

    // Pixels are packed at the format's size and a channel's byte is its
    // entry's offset; for the one-byte formats the filter is given, these
    // are the entry count and the entry index.
    const std::size_t stride = static_cast<std::size_t>(format.pixelBytes);
    const DataStorage::Channel channels[3] = {DataStorage::kChannelRed, DataStorage::kChannelGreen,
                                              DataStorage::kChannelBlue};
    int position[3];
    for (int c = 0; c < 3; ++c) {
        const int entry = format.indexOf[channels[c]];
        position[c] = entry >= 0 ? format.offset[entry] : -1;
    }

    // Each channel as a plane of its own, so that the windows read
    // contiguous bytes.
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<unsigned char> planes(3 * pixels);
    Detail::parallelRows(0, height, [&](int y0, int y1) {
        for (int c = 0; c < 3; ++c) {
            if (position[c] < 0)
                continue;
            unsigned char* out = planes.data() + static_cast<std::size_t>(c) * pixels;
            for (std::size_t k = static_cast<std::size_t>(y0) * static_cast<std::size_t>(width),
                             end = static_cast<std::size_t>(y1) * static_cast<std::size_t>(width);
                 k < end; ++k)
                out[k] = src[k * stride + static_cast<std::size_t>(position[c])];
        }
    });

    Detail::parallelRows(0, height, [&](int y0, int y1) {
        for (int c = 0; c < 3; ++c) {
            if (position[c] >= 0) {
                const Plane plane{planes.data() + static_cast<std::size_t>(c) * pixels, width};
                medianRows(plane, width, height, rx, ry, c, dst, y0, y1);
            } else {
                // A channel the format lacks has no value to smooth.
                for (int y = y0; y < y1; ++y)
                    for (int x = 0; x < width; ++x)
                        dst[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4u
                            + static_cast<std::size_t>(c)] = 0.0f;
            }
        }
    });
}

} // namespace Selvo

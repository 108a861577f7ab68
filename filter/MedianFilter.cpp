#include "MedianFilter.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ParallelRows.h"

namespace Selvo {

namespace {

// A 256-bin histogram of the values in the current window, with the median
// tracked incrementally: `below` is the count of values under `median`, and
// below < rank <= below + bins[median] holds after settle(). Counts are 32
// bits wherever the window's size allows (a smaller, faster histogram) and
// 64 bits for the windows that need them.
template <typename Count>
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
template <typename Count>
struct Span {
    int index;
    Count weight;
};

template <typename Count>
void spansOf(long long a, long long b, int size, std::vector<Span<Count>>& out)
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

// The frame as the medians read it: `channels` bytes of every pixel, at the
// given byte positions inside pixels of `stride` bytes.
template <int Channels>
struct Frame {
    const unsigned char* bytes;
    std::size_t stride;
    int width, height;
    int position[Channels];  // byte of each channel inside a pixel
    int target[Channels];    // float of the output pixel it goes to
    bool fill = false;       // float 3 of each output pixel set to `fourth`
    float fourth = 0.0f;

    const unsigned char* pixel(long long x, long long y) const
    {
        return bytes + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                           stride;
    }
};

// Medians of output rows [y0, y1) of every channel of `frame` at once, each
// channel with a histogram of its own: the channels' updates are independent,
// so the processor overlaps them, and the window moves once for all of them.
// The pixels are visited in a serpentine order (along a row, one step down,
// back along the next row), so that each step changes the window by one
// column or one row of the clamped frame.
template <typename Count, int Channels>
void medianRows(const Frame<Channels>& frame, long long rx, long long ry, float* dst, int y0, int y1)
{
    const int width = frame.width, height = frame.height;
    const Count n = static_cast<Count>(2 * rx + 1) * static_cast<Count>(2 * ry + 1);
    SlidingMedian<Count> hist[Channels];
    for (auto& h : hist)
        h.reset((n + 1) / 2);

    std::vector<Span<Count>> rows, cols;
    rows.reserve(static_cast<std::size_t>(std::min<long long>(2 * ry + 1, height)));
    cols.reserve(static_cast<std::size_t>(std::min<long long>(2 * rx + 1, width)));
    // Per window row: the first pixel of its source row and its weight.
    std::vector<const unsigned char*> rowPtr;
    std::vector<Count> rowWeight;
    rowPtr.reserve(rows.capacity());
    rowWeight.reserve(rows.capacity());
    auto setRows = [&](int y) {
        spansOf(y - ry, y + ry, height, rows);
        rowPtr.clear();
        rowWeight.clear();
        for (const Span<Count>& r : rows) {
            rowPtr.push_back(frame.pixel(0, r.index));
            rowWeight.push_back(r.weight);
        }
    };

    int x = 0;
    setRows(y0);
    spansOf(-rx, rx, width, cols);
    for (std::size_t k = 0; k < rows.size(); ++k)
        for (const Span<Count>& c : cols) {
            const unsigned char* p = rowPtr[k] + static_cast<std::size_t>(c.index) * frame.stride;
            for (int ch = 0; ch < Channels; ++ch)
                hist[ch].add(p[frame.position[ch]], rows[k].weight * c.weight);
        }
    for (auto& h : hist)
        h.findFromZero();

    auto store = [&](int px, int py) {
        float* out = dst + (static_cast<std::size_t>(py) * static_cast<std::size_t>(width) + static_cast<std::size_t>(px)) * 4u;
        for (int ch = 0; ch < Channels; ++ch)
            out[frame.target[ch]] = static_cast<float>(hist[ch].median);
        if (frame.fill)
            out[3] = frame.fourth;
    };

    for (int y = y0; y < y1; ++y) {
        if (y > y0) {
            // One step down: unclamped row y-1-ry leaves, row y+ry enters.
            const long long leave = clampCoord(y - 1 - ry, height);
            const long long enter = clampCoord(y + ry, height);
            if (leave != enter) {
                spansOf(x - rx, x + rx, width, cols);
                for (const Span<Count>& c : cols) {
                    const unsigned char* po = frame.pixel(c.index, leave);
                    const unsigned char* pi = frame.pixel(c.index, enter);
                    for (int ch = 0; ch < Channels; ++ch)
                        hist[ch].replace(po[frame.position[ch]], pi[frame.position[ch]], c.weight);
                }
                for (auto& h : hist)
                    h.settle();
            }
            setRows(y);
        }
        store(x, y);
        const bool rightward = ((y - y0) & 1) == 0;
        const std::size_t nrows = rows.size();
        const unsigned char* const* rp = rowPtr.data();
        const Count* rw = rowWeight.data();
        int pos[Channels];
        for (int ch = 0; ch < Channels; ++ch)
            pos[ch] = frame.position[ch];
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
                const std::size_t lo = static_cast<std::size_t>(leave) * frame.stride;
                const std::size_t in = static_cast<std::size_t>(enter) * frame.stride;
                for (std::size_t k = 0; k < nrows; ++k) {
                    const unsigned char* po = rp[k] + lo;
                    const unsigned char* pi = rp[k] + in;
                    const Count wk = rw[k];
                    for (int ch = 0; ch < Channels; ++ch)
                        hist[ch].replace(po[pos[ch]], pi[pos[ch]], wk);
                }
                for (auto& h : hist)
                    h.settle();
            }
            store(x, y);
        }
    }
}

#if defined(__SSE2__)

// Windows of at most 32767 values, all three channels: the histogram split
// by the high and low four bits of a value, with the counts in SSE registers
// (the method of Perreault and Hebert). Every column keeps the histogram of
// its 2 ry + 1 window rows: 16 counts of the high nibble, and 256 counts of
// the values themselves, seen as 16 rows of 16 low-nibble counts. The
// window's high-nibble counts slide along a row by one column in and one out
// (register adds and subtracts); the median's high nibble is the first whose
// running count reaches the rank, and its low nibble the same within that
// nibble's 16 counts summed over the window's columns. No step branches on
// the picture, and the cost grows only slowly with the window. The columns
// are taken in strips, so that their histograms stay in the cache. Counts
// are bytes for windows of up to 255 values, else 16 bits (compared as
// signed, hence the 32767).
constexpr long long kMaxByteWindow = 255;
constexpr long long kMaxNibbleWindow = 32767;
constexpr int kStripColumns = 256;

// 16 counts of one width in SSE registers.
template <typename C>
struct Counts16;

template <>
struct Counts16<std::uint8_t> {
    __m128i v;

    static Counts16 zero() { return {_mm_setzero_si128()}; }
    static Counts16 load(const std::uint8_t* p) { return {_mm_load_si128(reinterpret_cast<const __m128i*>(p))}; }
    static Counts16 all(int x) { return {_mm_set1_epi8(static_cast<char>(x))}; }
    Counts16 operator+(Counts16 o) const { return {_mm_add_epi8(v, o.v)}; }
    Counts16 operator-(Counts16 o) const { return {_mm_sub_epi8(v, o.v)}; }
    // Running sums.
    Counts16 prefix() const
    {
        __m128i r = _mm_add_epi8(v, _mm_slli_si128(v, 1));
        r = _mm_add_epi8(r, _mm_slli_si128(r, 2));
        r = _mm_add_epi8(r, _mm_slli_si128(r, 4));
        return {_mm_add_epi8(r, _mm_slli_si128(r, 8))};
    }
    // The first count that reaches the rank (there is one: the last running
    // count is the whole window).
    int firstReaching(Counts16 rank) const
    {
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, rank.v), v));
        return __builtin_ctz(static_cast<unsigned>(mask));
    }
    int at(int i) const
    {
        alignas(16) std::uint8_t c[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(c), v);
        return c[i];
    }
};

template <>
struct Counts16<std::uint16_t> {
    __m128i lo, hi;

    static Counts16 zero() { return {_mm_setzero_si128(), _mm_setzero_si128()}; }
    static Counts16 load(const std::uint16_t* p)
    {
        return {_mm_load_si128(reinterpret_cast<const __m128i*>(p)), _mm_load_si128(reinterpret_cast<const __m128i*>(p + 8))};
    }
    static Counts16 all(int x) { return {_mm_set1_epi16(static_cast<short>(x)), _mm_set1_epi16(static_cast<short>(x))}; }
    Counts16 operator+(Counts16 o) const { return {_mm_add_epi16(lo, o.lo), _mm_add_epi16(hi, o.hi)}; }
    Counts16 operator-(Counts16 o) const { return {_mm_sub_epi16(lo, o.lo), _mm_sub_epi16(hi, o.hi)}; }
    static __m128i prefix8(__m128i r)
    {
        r = _mm_add_epi16(r, _mm_slli_si128(r, 2));
        r = _mm_add_epi16(r, _mm_slli_si128(r, 4));
        return _mm_add_epi16(r, _mm_slli_si128(r, 8));
    }
    Counts16 prefix() const
    {
        const __m128i a = prefix8(lo);
        const __m128i last = _mm_shuffle_epi32(_mm_shufflehi_epi16(a, 0xFF), 0xFF);  // count 7 everywhere
        return {a, _mm_add_epi16(prefix8(hi), last)};
    }
    int firstReaching(Counts16 rank) const
    {
        const __m128i below = _mm_packs_epi16(_mm_cmpgt_epi16(rank.lo, lo), _mm_cmpgt_epi16(rank.hi, hi));
        return __builtin_ctz(~static_cast<unsigned>(_mm_movemask_epi8(below)));
    }
    int at(int i) const
    {
        alignas(16) std::uint16_t c[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(c), lo);
        _mm_store_si128(reinterpret_cast<__m128i*>(c + 8), hi);
        return c[i];
    }
};

template <typename C>
struct alignas(16) ColumnCounts {
    C high[16];
    C value[256];
};

// Low-nibble counts of `high` summed over `span` consecutive columns from
// `first` on; Span >= 0 is the span known when compiling.
template <int Span, typename C>
inline Counts16<C> lowCounts(const ColumnCounts<C>* first, int span, int high)
{
    Counts16<C> low = Counts16<C>::zero();
    const int count = Span >= 0 ? Span : span;
    for (int d = 0; d < count; ++d)
        low = low + Counts16<C>::load(first[d].value + 16 * high);
    return low;
}

// RX >= 0: the horizontal radius, known when compiling (the common small
// windows); -1: rxGiven.
template <typename C, int RX>
void medianRowsNibbles(const Frame<3>& frame, int rxGiven, int ry, float* dst, int y0, int y1)
{
    using V = Counts16<C>;
    const int rx = RX >= 0 ? RX : rxGiven;
    const int span = 2 * rx + 1;
    const int width = frame.width, height = frame.height;
    const int n = (2 * rx + 1) * (2 * ry + 1);
    const V rank = V::all((n + 1) / 2);
    auto clampX = [width](int x) { return x < 0 ? 0 : (x >= width ? width - 1 : x); };
    auto clampY = [height](int y) { return y < 0 ? 0 : (y >= height ? height - 1 : y); };

    const int maxColumns = std::min(width, kStripColumns + 2 * rx);
    std::vector<ColumnCounts<C>> counts(3 * static_cast<std::size_t>(maxColumns));

    for (int xs = 0; xs < width; xs += kStripColumns) {
        const int xe = std::min(width, xs + kStripColumns);
        const int base = std::max(0, xs - rx);
        const int end = std::min(width, xe + rx);  // columns [base, end) of the frame
        const int columns = end - base;
        ColumnCounts<C>* col[3];
        for (int c = 0; c < 3; ++c)
            col[c] = counts.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(maxColumns);
        std::memset(static_cast<void*>(counts.data()), 0, counts.size() * sizeof(ColumnCounts<C>));
        auto addRow = [&](int y, int delta) {
            const unsigned char* row = frame.pixel(base, y);
            for (int k = 0; k < columns; ++k) {
                const unsigned char* px = row + static_cast<std::size_t>(k) * frame.stride;
                for (int c = 0; c < 3; ++c) {
                    const unsigned char v = px[frame.position[c]];
                    ColumnCounts<C>& cc = col[c][k];
                    cc.high[v >> 4] = static_cast<C>(cc.high[v >> 4] + delta);
                    cc.value[v] = static_cast<C>(cc.value[v] + delta);
                }
            }
        };
        // One row leaves every column's window and another enters.
        auto replaceRow = [&](int leave, int enter) {
            const unsigned char* gone = frame.pixel(base, leave);
            const unsigned char* in = frame.pixel(base, enter);
            for (int k = 0; k < columns; ++k) {
                const std::size_t at = static_cast<std::size_t>(k) * frame.stride;
                for (int c = 0; c < 3; ++c) {
                    const unsigned char o = gone[at + static_cast<std::size_t>(frame.position[c])];
                    const unsigned char i = in[at + static_cast<std::size_t>(frame.position[c])];
                    ColumnCounts<C>& cc = col[c][k];
                    cc.high[o >> 4] = static_cast<C>(cc.high[o >> 4] - 1);
                    cc.value[o] = static_cast<C>(cc.value[o] - 1);
                    cc.high[i >> 4] = static_cast<C>(cc.high[i >> 4] + 1);
                    cc.value[i] = static_cast<C>(cc.value[i] + 1);
                }
            }
        };
        for (int dy = -ry; dy <= ry; ++dy)
            addRow(clampY(y0 + dy), 1);

        for (int y = y0; y < y1; ++y) {
            if (y > y0) {
                const int leave = clampY(y - 1 - ry), enter = clampY(y + ry);
                if (leave != enter)
                    replaceRow(leave, enter);
            }
            V window[3];
            for (int c = 0; c < 3; ++c) {
                window[c] = V::zero();
                for (int dx = -rx; dx <= rx; ++dx)
                    window[c] = window[c] + V::load(col[c][clampX(xs + dx) - base].high);
            }
            float* out = dst + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(xs)) * 4u;
            for (int x = xs; x < xe; ++x, out += 4) {
                if (x > xs) {
                    const int in = clampX(x + rx) - base, gone = clampX(x - 1 - rx) - base;
                    for (int c = 0; c < 3; ++c)
                        window[c] = window[c] + V::load(col[c][in].high) - V::load(col[c][gone].high);
                }
                for (int c = 0; c < 3; ++c) {
                    const V running = window[c].prefix();
                    const int high = running.firstReaching(rank);
                    const int below = high > 0 ? running.at(high - 1) : 0;
                    V low;
                    if (x - rx >= 0 && x + rx < width) {
                        low = lowCounts<RX >= 0 ? 2 * RX + 1 : -1>(col[c] + (x - rx - base), span, high);
                    } else {
                        low = V::zero();
                        for (int dx = -rx; dx <= rx; ++dx)
                            low = low + V::load(col[c][clampX(x + dx) - base].value + 16 * high);
                    }
                    const V lowRunning = low.prefix() + V::all(below);
                    out[frame.target[c]] = static_cast<float>(16 * high + lowRunning.firstReaching(rank));
                }
                if (frame.fill)
                    out[3] = frame.fourth;
            }
        }
    }
}

#endif

template <int Channels>
void medianRowsCounted(const Frame<Channels>& frame, long long rx, long long ry, float* dst, int y0, int y1)
{
    const long long n = (2 * rx + 1) * (2 * ry + 1);
    if (n <= INT32_MAX)
        medianRows<std::int32_t>(frame, rx, ry, dst, y0, y1);
    else
        medianRows<std::int64_t>(frame, rx, ry, dst, y0, y1);
}

// Runs fn over [0, height) in blocks of rows that the tasks of one
// parallelRows call take from a shared counter, several blocks per thread:
// the cost of a row depends on the picture (the median moves further in
// busy areas), and a thread that another program holds up leaves its
// remaining blocks to the others. A block's first window costs no more than
// one row of steps (window rows x window columns against frame width x
// window rows), so blocks of 16 rows or more lose little to it.
template <typename Fn>
void balancedRows(int height, Fn&& fn)
{
    constexpr int kBlocksPerThread = 6;
    constexpr int kMinBlockRows = 16;
    const int threads = Detail::parallelThreads();
    const int blockRows = std::max(kMinBlockRows, height / std::max(1, threads * kBlocksPerThread));
    const int blocks = (height + blockRows - 1) / blockRows;
    if (threads <= 1 || blocks <= 1) {
        fn(0, height);
        return;
    }
    std::atomic<int> next{0};
    Detail::parallelRows(0, std::min(threads, blocks), [&](int, int) {
        for (int b = next.fetch_add(1); b < blocks; b = next.fetch_add(1))
            fn(b * blockRows, std::min(height, (b + 1) * blockRows));
    }, 1);
}

void medianFilter(int width, int height, int radiusX, int radiusY, const DataStorage::PixelFormat& format,
                  const unsigned char* src, float* dst, bool fill, float fourth)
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

    if (position[0] >= 0 && position[1] >= 0 && position[2] >= 0) {
        Frame<3> frame{src, stride, width, height, {position[0], position[1], position[2]}, {0, 1, 2}};
        frame.fill = fill;
        frame.fourth = fourth;
#if defined(__SSE2__)
        const long long window = (2 * rx + 1) * (2 * ry + 1);
        if (window <= kMaxByteWindow) {
            balancedRows(height, [&](int y0, int y1) {
                const int x = static_cast<int>(rx), y = static_cast<int>(ry);
                using C = std::uint8_t;
                switch (x) {
                case 0: medianRowsNibbles<C, 0>(frame, x, y, dst, y0, y1); break;
                case 1: medianRowsNibbles<C, 1>(frame, x, y, dst, y0, y1); break;
                case 2: medianRowsNibbles<C, 2>(frame, x, y, dst, y0, y1); break;
                case 3: medianRowsNibbles<C, 3>(frame, x, y, dst, y0, y1); break;
                case 4: medianRowsNibbles<C, 4>(frame, x, y, dst, y0, y1); break;
                case 5: medianRowsNibbles<C, 5>(frame, x, y, dst, y0, y1); break;
                case 6: medianRowsNibbles<C, 6>(frame, x, y, dst, y0, y1); break;
                case 7: medianRowsNibbles<C, 7>(frame, x, y, dst, y0, y1); break;
                default: medianRowsNibbles<C, -1>(frame, x, y, dst, y0, y1); break;
                }
            });
            return;
        }
        if (window <= kMaxNibbleWindow) {
            balancedRows(height, [&](int y0, int y1) {
                medianRowsNibbles<std::uint16_t, -1>(frame, static_cast<int>(rx), static_cast<int>(ry), dst, y0, y1);
            });
            return;
        }
#endif
        balancedRows(height, [&](int y0, int y1) { medianRowsCounted(frame, rx, ry, dst, y0, y1); });
        return;
    }
    balancedRows(height, [&](int y0, int y1) {
        for (int c = 0; c < 3; ++c) {
            if (position[c] >= 0) {
                const Frame<1> frame{src, stride, width, height, {position[c]}, {c}};
                medianRowsCounted(frame, rx, ry, dst, y0, y1);
            } else {
                // A channel the format lacks has no value to smooth.
                for (int y = y0; y < y1; ++y)
                    for (int x = 0; x < width; ++x)
                        dst[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4u
                            + static_cast<std::size_t>(c)] = 0.0f;
            }
        }
        if (fill)
            for (std::size_t p = static_cast<std::size_t>(y0) * static_cast<std::size_t>(width),
                             end = static_cast<std::size_t>(y1) * static_cast<std::size_t>(width);
                 p < end; ++p)
                dst[4 * p + 3] = fourth;
    });
}

} // namespace

void MedianRectangleFilter(int width, int height, int radiusX, int radiusY, const DataStorage::PixelFormat& format,
                           const unsigned char* src, float* dst)
{
    medianFilter(width, height, radiusX, radiusY, format, src, dst, false, 0.0f);
}

void MedianRectangleFilter(int width, int height, int radiusX, int radiusY, const DataStorage::PixelFormat& format,
                           const unsigned char* src, float* dst, float fourth)
{
    medianFilter(width, height, radiusX, radiusY, format, src, dst, true, fourth);
}

} // namespace Selvo

#include "Multigrid.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "ParallelRows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Selvo {
namespace ns_multigrid {

namespace {

// Weights by (row parity, column parity) of a fine cell within its coarse
// cell's 3 x 3 block: full weighting down, bilinear interpolation up.
constexpr float kRestrict[2][2] = {{0.0625f, 0.125f}, {0.125f, 0.25f}};
constexpr float kProlong[2][2] = {{0.25f, 0.5f}, {0.5f, 1.0f}};

// Rows of at least this many cells go to a worker each; smaller grids stay on
// the calling thread, where handing out work would cost more than the work.
constexpr int kMinCellsPerTask = 32768;

// How long a Gauss-Seidel wavefront task watches the task it follows before
// it sleeps, while the solve finds its threads on their cores. Its waits are
// many and short (the task ahead is a few thousand cells in front), and each
// wake-up after a sleep holds up every task that follows this one in the
// wavefront, so it watches far longer than other waiters do. A watch that
// runs out means the task ahead was not there yet or off its core; a 1080p
// solve on an idle machine sees up to a few hundred of those, one on a
// machine whose cores are all busy well over a thousand. Once a solve has
// used up its allowance (at most ~50 ms of watching, over all its threads)
// it waits as everything else does, so as not to burn cores a busy machine
// needs.
constexpr std::chrono::microseconds kWavefrontWatch{200};
constexpr int kWavefrontWatchesToRunOut = 256;
// After this many watches that ran out, a solve of several planes stops
// sweeping its finest grid as a wavefront and goes on a plane per thread.
constexpr int kContendedWatches = 48;

// Within a solve, steps on grids of fewer cells (over all planes) than this
// run on the calling thread: handing them out, however quickly, costs more
// than the threads win back (three planes of 480 x 270 take about as long
// either way on an idle machine, and longer split on a busy one).
constexpr long long kMinTeamCells = 1 << 19;

// Threads on one wavefront of sweeps. A diagonal of the vector kernel holds
// every plane and sweep in flight on its bands, so eight threads still find
// enough work between their hand-offs on the finest grid of a frame.
constexpr int kMaxSweepParticipants = 8;

// Steps a wavefront task runs between reports of its progress: short enough
// that the band below starts soon after this one, on the smaller grids too.
constexpr int kWavefrontChunk = 64;

inline int minRowsFor(int width)
{
    return std::max(4, kMinCellsPerTask / std::max(1, width));
}

inline std::size_t idx(int x, int y, int w)
{
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
}

bool sameSize(const Values& u, const Values& f, const Tags& t)
{
    return u.width == f.width && u.height == f.height && u.width == t.width && u.height == t.height;
}

// The sum f + up + down + right + left over the in-grid neighbours, in that
// order, and their count. The newest value (left, written one cell earlier in
// a sweep) enters last, which keeps the sweep's dependency chain short.
inline float neighbourSum(const float* u, float fv, int x, int y, int w, int h, int& count)
{
    const std::size_t p = idx(x, y, w);
    float acc = fv;
    int n = 0;
    if (y > 0) {
        acc += u[p - static_cast<std::size_t>(w)];
        ++n;
    }
    if (y + 1 < h) {
        acc += u[p + static_cast<std::size_t>(w)];
        ++n;
    }
    if (x + 1 < w) {
        acc += u[p + 1];
        ++n;
    }
    if (x > 0) {
        acc += u[p - 1];
        ++n;
    }
    count = n;
    return acc;
}

// The right-hand side by rows. A right-hand side known to be zero is one
// shared row of zeros (stride 0): the same values, without streaming a whole
// plane of zeros through memory on every sweep.
struct RhsView {
    const float* base;
    std::size_t stride;
    const float* row(int y) const { return base + static_cast<std::size_t>(y) * stride; }
};

inline RhsView rhsOf(const Values& f)
{
    return {f.data, static_cast<std::size_t>(f.width)};
}

inline void gsCellGeneric(float* u, float fv, const unsigned char* t, int x, int y, int w, int h)
{
    const std::size_t p = idx(x, y, w);
    if (!t[p])
        return;
    int n = 0;
    const float acc = neighbourSum(u, fv, x, y, w, h, n);
    if (n > 0)
        u[p] = acc / static_cast<float>(n);
}

// Rows y0..y0+K-1 (all with both vertical neighbours inside the grid), swept
// as a staircase: row k works on column s - k at step s. Every cell still
// sees exactly the values the plain row-by-row sweep would show it (the new
// value above and to the left, the old value below and to the right), so the
// result is bit-identical, but K independent dependency chains run side by
// side in the processor. Each row's newest value stays in a register, and
// interior cells multiply by 0.25, which is exact and equal to dividing by 4.
// Runs the steps s0..s1-1 of the w + K - 1 steps of the group.
template <int K>
void gsGroupSteps(float* u, RhsView f, const unsigned char* t, int y0, int w, int h, int s0, int s1)
{
    const std::ptrdiff_t ws = w;
    float* ur[K];
    const float* fr[K];
    const unsigned char* tr[K];
    float left[K];
    for (int k = 0; k < K; ++k) {
        ur[k] = u + idx(0, y0 + k, w);
        fr[k] = f.row(y0 + k);
        tr[k] = t + idx(0, y0 + k, w);
        const int x = s0 - k - 1;
        left[k] = x >= 0 && x < w ? ur[k][x] : 0.0f;
    }
    auto interior = [&](int k, int x) {
        float* p = ur[k] + x;
        float acc = fr[k][x] + p[-ws];
        acc += p[ws];
        acc += p[1];
        acc += left[k];
        const float nv = acc * 0.25f;
        const float v = tr[k][x] ? nv : p[0];
        p[0] = v;
        left[k] = v;
    };
    auto anyStep = [&](int s) {
        for (int k = 0; k < K; ++k) {
            const int x = s - k;
            if (x < 0 || x >= w)
                continue;
            if (x == 0 || x == w - 1) {
                gsCellGeneric(u, fr[k][x], t, x, y0 + k, w, h);
                left[k] = ur[k][x];
            } else {
                interior(k, x);
            }
        }
    };
    int s = s0;
    for (; s < s1 && s < K; ++s)
        anyStep(s);
    // Steady state: every row of the group is on an interior column.
    const int steadyEnd = std::min(s1, w - 1);
    for (; s < steadyEnd; ++s)
        for (int k = 0; k < K; ++k)
            interior(k, s - k);
    for (; s < s1; ++s)
        anyStep(s);
}

std::atomic<bool>& vectorSweepsAllowed()
{
    static std::atomic<bool> allowed{true};
    return allowed;
}

// One plane being solved: its values and its right-hand side.
struct PlaneRef {
    Values* u;
    RhsView f;
};

#if defined(__x86_64__) && defined(__GNUC__)
#define VELMORA_MG_DIAGONAL_KERNEL 1
#include <immintrin.h>

// The staircase of gsGroupSteps<8> with one vector lane per row: at step s
// lane k holds cell (y0 + k, s - k). A lane's upper neighbour is what the
// lane above wrote one step earlier, its lower and right neighbours are old
// values on the next step's diagonal, its left neighbour is its own previous
// result; the row above the group and the row below it come from memory.
// Each lane performs exactly the scalar operations of an interior cell in
// the same order (f + up, + down, + right, + left, x 0.25, fixed cells keep
// their value), so the results are the same bits. Blocks of eight steps move
// between rows and diagonals with 8 x 8 transposes (a row loaded k cells to
// the left gives the diagonals directly). Several planes sharing the tags are
// interleaved step by step, which hides the latency of the lane-to-lane
// chain. Runs steps s0..s1-1, all interior (8 <= s0, s1 <= w - 1), with
// s1 - s0 a multiple of 8.
namespace diag {

__attribute__((target("avx2"))) inline void transpose8(__m256* r)
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 q0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 q1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 q2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 q3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 q4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 q5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 q6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 q7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    r[0] = _mm256_permute2f128_ps(q0, q4, 0x20);
    r[1] = _mm256_permute2f128_ps(q1, q5, 0x20);
    r[2] = _mm256_permute2f128_ps(q2, q6, 0x20);
    r[3] = _mm256_permute2f128_ps(q3, q7, 0x20);
    r[4] = _mm256_permute2f128_ps(q0, q4, 0x31);
    r[5] = _mm256_permute2f128_ps(q1, q5, 0x31);
    r[6] = _mm256_permute2f128_ps(q2, q6, 0x31);
    r[7] = _mm256_permute2f128_ps(q3, q7, 0x31);
}

// d[j] lane k = rows[k][c - k + j], j = 0..7.
__attribute__((target("avx2"))) inline void loadDiagonals(const float* const* rows, int c, __m256* d)
{
    for (int k = 0; k < 8; ++k)
        d[k] = _mm256_loadu_ps(rows[k] + c - k);
    transpose8(d);
}

// The inverse: rows[k][c - k + j] = d[j] lane k.
__attribute__((target("avx2"))) inline void storeDiagonals(float* const* rows, int c, __m256* d)
{
    transpose8(d);
    for (int k = 0; k < 8; ++k)
        _mm256_storeu_ps(rows[k] + c - k, d[k]);
}

// m[j] lane k = all ones when tags[k][c - k + j] is nonzero.
__attribute__((target("avx2"))) inline void loadTagDiagonals(const unsigned char* const* tags, int c, __m256* m)
{
    __m128i r[8];
    for (int k = 0; k < 8; ++k)
        r[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tags[k] + c - k));
    const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]), a1 = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]), a3 = _mm_unpacklo_epi8(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
    const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
    const __m128i cols[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                             _mm_unpackhi_epi32(b1, b3)};
    const __m256i zero = _mm256_setzero_si256();
    for (int j = 0; j < 8; ++j) {
        const __m128i bytes = (j & 1) ? _mm_srli_si128(cols[j >> 1], 8) : cols[j >> 1];
        m[j] = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_cvtepu8_epi32(bytes), zero));
    }
}

// Columns ahead of the block that the kernel asks the caches for.
constexpr int kPrefetchAhead = 128;

// Jobs of the same rows (`SameRows`: several planes) share their tag
// diagonals.
template <int P, bool SameRows>
__attribute__((target("avx2"))) void groupSteps(float* const* u, const RhsView* f, const unsigned char* t,
                                                const int* y0, int w, int s0, int s1)
{
    constexpr int M = SameRows ? 1 : P;
    float* ur[P][8];
    const float* fr[P][8];
    const float* above[P];
    const float* below[P];
    const unsigned char* tr[P][8];
    __m256 prev[P], cur[P];  // new values of step s - 1, old values of step s
    for (int p = 0; p < P; ++p) {
        for (int k = 0; k < 8; ++k) {
            ur[p][k] = u[p] + idx(0, y0[p] + k, w);
            fr[p][k] = f[p].row(y0[p] + k);
            tr[p][k] = t + idx(0, y0[p] + k, w);
        }
        above[p] = u[p] + idx(0, y0[p] - 1, w);
        below[p] = u[p] + idx(0, y0[p] + 8, w);
        float pv[8], cv[8];
        for (int k = 0; k < 8; ++k) {
            pv[k] = ur[p][k][s0 - 1 - k];
            cv[k] = ur[p][k][s0 - k];
        }
        prev[p] = _mm256_loadu_ps(pv);
        cur[p] = _mm256_loadu_ps(cv);
    }
    const __m256i shiftDown = _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6);
    const __m256i shiftUp = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7);
    const __m256 quarter = _mm256_set1_ps(0.25f);
    for (int c = s0; c < s1; c += 8) {
        // Eight or more rows per plane stream at once, more than the
        // hardware's prefetchers follow.
        for (int k = 0; k < 8; ++k) {
            for (int p = 0; p < P; ++p) {
                if (p < M)
                    _mm_prefetch(reinterpret_cast<const char*>(tr[p][k] + c + kPrefetchAhead), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(ur[p][k] + c + kPrefetchAhead), _MM_HINT_T0);
                if (f[p].stride != 0)
                    _mm_prefetch(reinterpret_cast<const char*>(fr[p][k] + c + kPrefetchAhead), _MM_HINT_T0);
            }
        }
        for (int p = 0; p < P; ++p)
            _mm_prefetch(reinterpret_cast<const char*>(below[p] + c + kPrefetchAhead), _MM_HINT_T0);
        __m256 mask[M][8];
        for (int p = 0; p < M; ++p)
            loadTagDiagonals(tr[p], c, mask[p]);
        __m256 next[P][8], rhs[P][8], out[P][8];
        for (int p = 0; p < P; ++p) {
            loadDiagonals(ur[p], c + 1, next[p]);
            if (f[p].stride == 0) {
                // One row for all: its diagonal is the row read backwards.
                const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
                for (int j = 0; j < 8; ++j)
                    rhs[p][j] = _mm256_permutevar8x32_ps(_mm256_loadu_ps(fr[p][0] + c + j - 7), reverse);
            } else {
                loadDiagonals(fr[p], c, rhs[p]);
            }
        }
        for (int j = 0; j < 8; ++j) {
            const int s = c + j;
            for (int p = 0; p < P; ++p) {
                const __m256 up = _mm256_blend_ps(_mm256_permutevar8x32_ps(prev[p], shiftDown),
                                                  _mm256_broadcast_ss(above[p] + s), 0x01);
                const __m256 down = _mm256_blend_ps(_mm256_permutevar8x32_ps(next[p][j], shiftUp),
                                                    _mm256_broadcast_ss(below[p] + s - 7), 0x80);
                __m256 acc = _mm256_add_ps(rhs[p][j], up);
                acc = _mm256_add_ps(acc, down);
                acc = _mm256_add_ps(acc, next[p][j]);
                acc = _mm256_add_ps(acc, prev[p]);
                const __m256 nv = _mm256_mul_ps(acc, quarter);
                const __m256 old = j == 0 ? cur[p] : next[p][j - 1];
                prev[p] = _mm256_blendv_ps(old, nv, mask[SameRows ? 0 : p][j]);
                out[p][j] = prev[p];
            }
        }
        for (int p = 0; p < P; ++p) {
            cur[p] = next[p][7];
            storeDiagonals(ur[p], c, out[p]);
        }
    }
}

bool available()
{
    static const bool yes = __builtin_cpu_supports("avx2") != 0;
    return yes && vectorSweepsAllowed().load(std::memory_order_relaxed);
}

} // namespace diag
#endif

// Where a solve's parallel steps run: batches of the process's pool, or a
// team of workers kept for the whole solve (its many short steps then do
// not pay for waking workers each time).
struct Workers {
    Detail::Team* team = nullptr;
    // Grids of fewer cells (over all planes) are worked on by the calling
    // thread alone.
    long long minParallelCells = kMinCellsPerTask;
    std::atomic<int> longWatchesLeft{kWavefrontWatchesToRunOut};  // see kWavefrontWatch

    int maxThreads = 0;  // 0: no limit

    // Wavefront waits of this solve have run out of their watch often
    // enough to say that its threads do not all keep their cores.
    bool contended() const
    {
        return longWatchesLeft.load(std::memory_order_relaxed) <= kWavefrontWatchesToRunOut - kContendedWatches;
    }

    int threads() const
    {
        const int n = team ? team->size() : Detail::parallelThreads();
        return maxThreads > 0 ? std::min(maxThreads, n) : n;
    }
    void run(int count, const std::function<void(int)>& fn)
    {
        if (maxThreads == 1) {
            for (int i = 0; i < count; ++i)
                fn(i);
        } else if (team)
            team->run(count, fn);
        else
            Detail::TaskPool::instance().run(count, fn);
    }
    // Detail::parallelRows on these workers.
    template <typename Fn>
    void rows(int y0, int y1, Fn&& fn, int minRows)
    {
        Detail::splitRows(y0, y1, fn, minRows, threads(),
                          [this](int count, const std::function<void(int)>& task) { run(count, task); });
    }
};

// `sweeps` Gauss-Seidel sweeps one after the other on every plane (all of
// the tags' size), with the result of doing them one at a time, plane by
// plane.
void gaussSeidelSweeps(const std::vector<PlaneRef>& planes, const Tags& tags, int sweeps,
                       Workers& workers)
{
    const int w = tags.width, h = tags.height;
    if (w <= 0 || h <= 0 || sweeps <= 0 || planes.empty())
        return;
    const unsigned char* t = tags.data;
    const int np = static_cast<int>(planes.size());

    // Bands of rows, top to bottom: the first row alone, groups of interior
    // rows swept as staircases, then the remaining rows alone. A band with K
    // rows takes w + K - 1 steps; its first row reaches column x at step x,
    // its last row at step x + K - 1.
    constexpr int kGroup = 8;
    struct Band {
        int y0, rows;
    };
    std::vector<Band> bands;
    bands.push_back({0, 1});
    int y = 1;
    if (w >= 2 * kGroup)
        for (; y + kGroup <= h - 1; y += kGroup)
            bands.push_back({y, kGroup});
    for (; y < h; ++y)
        bands.push_back({y, 1});
    const int nb = static_cast<int>(bands.size());

#if defined(VELMORA_MG_DIAGONAL_KERNEL)
    const bool vector = diag::available() && w >= 2 * kGroup + 8;
#else
    const bool vector = false;
#endif
    // A band of one row, steps s0..s1-1 on planes p0..p1-1.
    auto runRow = [&](int p0, int p1, int b, int s0, int s1) {
        const Band& band = bands[static_cast<std::size_t>(b)];
        for (int p = p0; p < p1; ++p) {
            float* uv = planes[static_cast<std::size_t>(p)].u->data;
            const float* fr = planes[static_cast<std::size_t>(p)].f.row(band.y0);
            for (int x = s0; x < s1; ++x)
                gsCellGeneric(uv, fr[x], t, x, band.y0, w, h);
        }
    };
    // Steps s0..s1-1 of independent jobs, each a band of kGroup rows of one
    // plane: the vector kernel takes up to four of them side by side.
    struct Job {
        int p, y0;
    };
    auto runJobs = [&](const Job* jobs, int n, int s0, int s1, int together) {
        auto scalar = [&](int a0, int a1) {
            if (a0 < a1)
                for (int i = 0; i < n; ++i)
                    gsGroupSteps<kGroup>(planes[static_cast<std::size_t>(jobs[i].p)].u->data,
                                         planes[static_cast<std::size_t>(jobs[i].p)].f, t, jobs[i].y0, w, h, a0, a1);
        };
#if defined(VELMORA_MG_DIAGONAL_KERNEL)
        if (vector) {
            // Steps whose lanes all lie on interior columns, in blocks of 8.
            const int a = std::max(s0, kGroup);
            const int e = a + std::max(0, std::min(s1, w - 1) - a) / 8 * 8;
            if (e > a) {
                scalar(s0, a);
                // As few calls as `together` allows, of even sizes.
                const int calls = (n + together - 1) / together;
                for (int call = 0, i0 = 0; call < calls; ++call) {
                    float* us[4];
                    RhsView fs[4];
                    int ys[4];
                    const int m = n / calls + (call < n % calls ? 1 : 0);
                    for (int i = 0; i < m; ++i) {
                        us[i] = planes[static_cast<std::size_t>(jobs[i0 + i].p)].u->data;
                        fs[i] = planes[static_cast<std::size_t>(jobs[i0 + i].p)].f;
                        ys[i] = jobs[i0 + i].y0;
                    }
                    const bool same = std::all_of(ys, ys + m, [&](int y) { return y == ys[0]; });
                    switch (m + (same ? 4 : 0)) {
                    case 1: diag::groupSteps<1, false>(us, fs, t, ys, w, a, e); break;
                    case 2: diag::groupSteps<2, false>(us, fs, t, ys, w, a, e); break;
                    case 3: diag::groupSteps<3, false>(us, fs, t, ys, w, a, e); break;
                    case 4: diag::groupSteps<4, false>(us, fs, t, ys, w, a, e); break;
                    case 5: diag::groupSteps<1, true>(us, fs, t, ys, w, a, e); break;
                    case 6: diag::groupSteps<2, true>(us, fs, t, ys, w, a, e); break;
                    case 7: diag::groupSteps<3, true>(us, fs, t, ys, w, a, e); break;
                    default: diag::groupSteps<4, true>(us, fs, t, ys, w, a, e); break;
                    }
                    i0 += m;
                }
                scalar(e, s1);
                return;
            }
        }
#endif
        scalar(s0, s1);
    };
    // The tasks of diagonal d: sweep k on band d - 2k. They touch no row
    // another one writes, so they run side by side (in the vector kernel),
    // with the same result as sweep after sweep; doing the diagonals in
    // order keeps the few bands in flight in cache. Single-row bands go
    // to `rowBands`, the others become jobs for every plane.
    const int nd = nb + 2 * (sweeps - 1);
    auto tasksOf = [&](int d, std::vector<Job>& jobs, std::vector<int>& rowBands) {
        jobs.clear();
        rowBands.clear();
        for (int k = 0; k < sweeps; ++k) {
            const int b = d - 2 * k;
            if (b < 0 || b >= nb)
                continue;
            const Band& band = bands[static_cast<std::size_t>(b)];
            if (band.rows != kGroup)
                rowBands.push_back(b);
            else
                for (int p = 0; p < np; ++p)
                    jobs.push_back({p, band.y0});
        }
    };
    // Several planes go side by side on one band (their tags are the same
    // rows); a single plane takes its sweeps side by side instead.
    const int together = np >= 2 ? std::min(np, 4) : 4;
    // Steps s0..s1-1 of diagonal d.
    auto runDiagonal = [&](const std::vector<Job>& jobs, const std::vector<int>& rowBands, int s0, int s1) {
        for (int b : rowBands)
            if (s0 < w)
                runRow(0, np, b, s0, std::min(s1, w));
        if (!jobs.empty())
            runJobs(jobs.data(), static_cast<int>(jobs.size()), s0, s1, together);
    };
    auto totalOf = [&](int d) {
        for (int k = 0; k < sweeps; ++k) {
            const int b = d - 2 * k;
            if (b >= 0 && b < nb && bands[static_cast<std::size_t>(b)].rows == kGroup)
                return w + kGroup - 1;
        }
        return w;
    };

    const int participants =
        std::min({workers.threads(), nd / 2, vector ? kMaxSweepParticipants : workers.threads()});
    if (participants <= 1 || static_cast<long long>(w) * h * np < workers.minParallelCells) {
        std::vector<Job> jobs;
        std::vector<int> rowBands;
        for (int d = 0; d < nd; ++d) {
            tasksOf(d, jobs, rowBands);
            runDiagonal(jobs, rowBands, 0, totalOf(d));
        }
        return;
    }

    // The diagonals as a wavefront over threads: diagonal d may run step s
    // once diagonal d - 1 has finished step s + kGroup - 1. By then every
    // band of d - 1 has passed column s with all its rows, so a task (k, b)
    // of d finds the new values of sweep k on band b - 1 above it and those
    // of sweep k - 1 on band b + 1 below it, and both those tasks have read
    // what it is about to replace; earlier diagonals are further ahead
    // still. Diagonals are claimed in order, so everything a task waits for
    // was claimed earlier by a running thread. Waiters watch for a while,
    // then sleep: on a busy machine the task waited on may be off its core.
    constexpr int kChunk = kWavefrontChunk;
    std::vector<Detail::WaitableCounter> progress(static_cast<std::size_t>(nd));
    auto waitOn = [&](Detail::WaitableCounter& counter, int need) {
        std::atomic<int>& longWatchesLeft = workers.longWatchesLeft;
        if (longWatchesLeft.load(std::memory_order_relaxed) > 0) {
            if (counter.watchFor(need, kWavefrontWatch))
                return;
            longWatchesLeft.fetch_sub(1, std::memory_order_relaxed);
        }
        counter.waitFor(need);
    };
    std::atomic<int> nextDiagonal{0};
    // A participant that fails (no memory for its task lists) must not leave
    // the next diagonal's owner waiting for ever: it marks every diagonal as
    // passed, and each owner that sees the failure does the same for its own
    // before it leaves. The solve's result is lost then; the failure is
    // thrown by workers.run.
    std::atomic<bool> failed{false};
    auto giveUp = [&](int d) {
        progress[static_cast<std::size_t>(d)].store(std::numeric_limits<int>::max());
    };
    const std::function<void(int)> participant = [&](int index) {
        try {
            std::vector<Job> jobs;
            std::vector<int> rowBands;
            for (;;) {
                // On a busy machine all but one leave between diagonals: fewer
                // threads wait on each other, and the one left goes on alone.
                if (index > 0 && workers.contended())
                    break;
                if (failed.load(std::memory_order_acquire))
                    break;
                const int d = nextDiagonal.fetch_add(1);
                if (d >= nd)
                    break;
                tasksOf(d, jobs, rowBands);
                const int total = totalOf(d);
                for (int s0 = 0; s0 < total; s0 += kChunk) {
                    const int s1 = std::min(total, s0 + kChunk);
                    if (d > 0)
                        waitOn(progress[static_cast<std::size_t>(d - 1)], std::min(s1 + kGroup - 1, totalOf(d - 1)));
                    if (failed.load(std::memory_order_acquire)) {
                        giveUp(d);
                        return;
                    }
                    runDiagonal(jobs, rowBands, s0, s1);
                    progress[static_cast<std::size_t>(d)].store(s1);
                }
            }
        } catch (...) {
            failed.store(true, std::memory_order_release);
            for (int k = 0; k < nd; ++k)
                giveUp(k);
            throw;
        }
    };
    workers.run(participants, participant);
}

// Coarse cell (i, j) covers fine rows 2i..min(2i + 2, H - 1); the coarse
// cells whose blocks hold fine row y are lo..hi.
inline void coarseRange(int y, int coarseCount, int& lo, int& hi)
{
    lo = y > 0 ? (y - 1) / 2 : 0;
    hi = std::min(y / 2, coarseCount - 1);
}

// Restriction-weighted mean over the block of every coarse cell of coarse
// row i. rows[k] and tagRows[k] are fine row 2i + k, for the rows the blocks
// hold (2i .. min(2i + 2, H - 1)). Free coarse cells average the whole block;
// fixed coarse cells either get 0 (when useFixedCells is false) or the mean
// over the block's fixed fine cells only. Blocks that lie wholly inside the
// grid have weights summing to exactly 1 (all weights are powers of two), so
// their mean is the weighted sum itself.
void restrictRow(int i, const float* const* rows, const unsigned char* const* tagRows, int w, int h,
                 const unsigned char* ct, int cw, float* cv, bool useFixedCells)
{
    const int yEnd = std::min(2 * i + 2, h - 1);
    auto cell = [&](int j) {
        const int xEnd = std::min(2 * j + 2, w - 1);
        const bool free = ct[j] != 0;
        if (!free && !useFixedCells) {
            cv[j] = 0.0f;
            return;
        }
        if (free && yEnd == 2 * i + 2 && xEnd == 2 * j + 2) {
            const float* a = rows[0] + 2 * j;
            const float* b = rows[1] + 2 * j;
            const float* c = rows[2] + 2 * j;
            float sv = a[0] * 0.0625f;
            sv += a[1] * 0.125f;
            sv += a[2] * 0.0625f;
            sv += b[0] * 0.125f;
            sv += b[1] * 0.25f;
            sv += b[2] * 0.125f;
            sv += c[0] * 0.0625f;
            sv += c[1] * 0.125f;
            sv += c[2] * 0.0625f;
            cv[j] = sv;
            return;
        }
        float sv = 0.0f, sw = 0.0f;
        for (int y = 2 * i; y <= yEnd; ++y) {
            const float* fr = rows[y - 2 * i];
            const unsigned char* tr = tagRows[y - 2 * i];
            for (int x = 2 * j; x <= xEnd; ++x) {
                if (!free && tr[x])
                    continue;
                const float wt = kRestrict[y & 1][x & 1];
                sv += fr[x] * wt;
                sw += wt;
            }
        }
        cv[j] = sw > 0.0f ? sv / sw : 0.0f;
    };
    int j = 0;
#if defined(__SSE2__)
    // Four coarse cells whose blocks lie wholly inside the grid at a time,
    // each lane summing its block exactly as the plain cell does.
    if (yEnd == 2 * i + 2) {
        const __m128 w16 = _mm_set1_ps(0.0625f), w8 = _mm_set1_ps(0.125f), w4 = _mm_set1_ps(0.25f);
        for (; j + 3 < cw && 2 * j + 8 <= w - 1; j += 4) {
            const float* a = rows[0] + 2 * j;
            const float* b = rows[1] + 2 * j;
            const float* c = rows[2] + 2 * j;
            // Columns 2j, 2j + 1 and 2j + 2 of the four blocks.
            auto triple = [&](const float* r, __m128& e0, __m128& o, __m128& e1) {
                const __m128 v0 = _mm_loadu_ps(r), v1 = _mm_loadu_ps(r + 4);
                e0 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
                o = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
                // r[2], r[4], r[6], r[8]
                const __m128 last = _mm_move_ss(e0, _mm_load_ss(r + 8));  // r[8], r[2], r[4], r[6]
                e1 = _mm_shuffle_ps(last, last, _MM_SHUFFLE(0, 3, 2, 1));
            };
            __m128 a0, a1, a2, b0, b1, b2, c0, c1, c2;
            triple(a, a0, a1, a2);
            triple(b, b0, b1, b2);
            triple(c, c0, c1, c2);
            __m128 sv = _mm_mul_ps(a0, w16);
            sv = _mm_add_ps(sv, _mm_mul_ps(a1, w8));
            sv = _mm_add_ps(sv, _mm_mul_ps(a2, w16));
            sv = _mm_add_ps(sv, _mm_mul_ps(b0, w8));
            sv = _mm_add_ps(sv, _mm_mul_ps(b1, w4));
            sv = _mm_add_ps(sv, _mm_mul_ps(b2, w8));
            sv = _mm_add_ps(sv, _mm_mul_ps(c0, w16));
            sv = _mm_add_ps(sv, _mm_mul_ps(c1, w8));
            sv = _mm_add_ps(sv, _mm_mul_ps(c2, w16));
            if (ct[j] && ct[j + 1] && ct[j + 2] && ct[j + 3]) {
                _mm_storeu_ps(cv + j, sv);
                continue;
            }
            float lanes[4];
            _mm_storeu_ps(lanes, sv);
            for (int l = 0; l < 4; ++l) {
                if (ct[j + l])
                    cv[j + l] = lanes[l];
                else
                    cell(j + l);
            }
        }
    }
#endif
    for (; j < cw; ++j)
        cell(j);
}

// Coarse rows [r0, r1) of the restriction of a fine plane (coarse is
// already of the coarse tags' size).
void restrictRows(const Values& fine, const Tags& fineTags, const Tags& coarseTags, Values& coarse,
                  bool useFixedCells, int r0, int r1)
{
    const int w = fine.width, h = fine.height;
    const int cw = coarseTags.width;
    for (int i = r0; i < r1; ++i) {
        const float* rows[3];
        const unsigned char* tagRows[3];
        for (int k = 0; k < 3; ++k) {
            const int y = std::min(2 * i + k, h - 1);
            rows[k] = fine.data + idx(0, y, w);
            tagRows[k] = fineTags.data + idx(0, y, w);
        }
        restrictRow(i, rows, tagRows, w, h, coarseTags.data + idx(0, i, cw), cw, coarse.data + idx(0, i, cw),
                    useFixedCells);
    }
}

// Adds the coarse values into every free fine cell of their blocks, in the
// coarse cells' raster order (the blocks overlap, so a fine cell may receive
// up to four additions, always in the same order). With `clearFirst` the free
// cells start from 0. Fixed fine cells only ever lie in blocks of fixed
// coarse cells, whose corrections are 0, so they are skipped.
// Fine rows [r0, r1).
void prolongRows(Values& fine, const Tags& fineTags, const Values& coarse, bool clearFirst, int r0, int r1)
{
    const int w = fine.width;
    const int cw = coarse.width, ch = coarse.height;
    float* fv = fine.data;
    const unsigned char* ft = fineTags.data;
    const float* cv = coarse.data;
    for (int y = r0; y < r1; ++y) {
        int ilo, ihi;
        coarseRange(y, ch, ilo, ihi);
        const float* c0 = cv + idx(0, ilo, cw);
        const float* c1 = cv + idx(0, ihi, cw);
        const bool twoRows = ihi > ilo;
        const float wEven = kProlong[y & 1][0];
        const float wOdd = kProlong[y & 1][1];
        float* row = fv + idx(0, y, w);
        const unsigned char* trow = ft + idx(0, y, w);
        auto cell = [&](int x) {
            const int jlo = x > 0 ? (x - 1) >> 1 : 0;
            const int jhi = std::min(x >> 1, cw - 1);
            const float wt = (x & 1) ? wOdd : wEven;
            float acc = clearFirst ? 0.0f : row[x];
            acc += c0[jlo] * wt;
            if (jhi > jlo)
                acc += c0[jhi] * wt;
            if (twoRows) {
                acc += c1[jlo] * wt;
                if (jhi > jlo)
                    acc += c1[jhi] * wt;
            }
            row[x] = trow[x] ? acc : row[x];
        };
        // Columns 2m (cells m - 1 and m) and 2m + 1 (cell m) for
        // 1 <= m < cw, where both cells exist; the rest generically.
        const int mEnd = std::min(cw, (w - 1) / 2);
        cell(0);
        cell(1);
        int m = 1;
#if defined(__SSE2__)
        // Four such column pairs at a time, each lane adding exactly what
        // the plain loop below adds, in the same order.
        const __m128 we = _mm_set1_ps(wEven), wo = _mm_set1_ps(wOdd);
        const __m128i zeroI = _mm_setzero_si128();
        for (; m + 4 <= mEnd; m += 4) {
            float* r = row + 2 * m;
            const __m128 v0 = _mm_loadu_ps(r), v1 = _mm_loadu_ps(r + 4);
            const __m128 oldE = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 oldO = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
            __m128 ae = clearFirst ? _mm_setzero_ps() : oldE;
            __m128 ao = clearFirst ? _mm_setzero_ps() : oldO;
            const __m128 a0 = _mm_loadu_ps(c0 + m - 1), b0 = _mm_loadu_ps(c0 + m);
            ae = _mm_add_ps(ae, _mm_mul_ps(a0, we));
            ae = _mm_add_ps(ae, _mm_mul_ps(b0, we));
            ao = _mm_add_ps(ao, _mm_mul_ps(b0, wo));
            if (twoRows) {
                const __m128 a1 = _mm_loadu_ps(c1 + m - 1), b1 = _mm_loadu_ps(c1 + m);
                ae = _mm_add_ps(ae, _mm_mul_ps(a1, we));
                ae = _mm_add_ps(ae, _mm_mul_ps(b1, we));
                ao = _mm_add_ps(ao, _mm_mul_ps(b1, wo));
            }
            const __m128i t8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(trow + 2 * m));
            const __m128i t16 = _mm_unpacklo_epi8(t8, zeroI);
            const __m128 f0 = _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_unpacklo_epi16(t16, zeroI), zeroI));
            const __m128 f1 = _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_unpackhi_epi16(t16, zeroI), zeroI));
            const __m128 freeE = _mm_shuffle_ps(f0, f1, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 freeO = _mm_shuffle_ps(f0, f1, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 e = _mm_or_ps(_mm_and_ps(freeE, ae), _mm_andnot_ps(freeE, oldE));
            const __m128 o = _mm_or_ps(_mm_and_ps(freeO, ao), _mm_andnot_ps(freeO, oldO));
            _mm_storeu_ps(r, _mm_unpacklo_ps(e, o));
            _mm_storeu_ps(r + 4, _mm_unpackhi_ps(e, o));
        }
#endif
        for (; m < mEnd; ++m) {
            const int xe = 2 * m, xo = 2 * m + 1;
            float ae = clearFirst ? 0.0f : row[xe];
            float ao = clearFirst ? 0.0f : row[xo];
            ae += c0[m - 1] * wEven;
            ae += c0[m] * wEven;
            ao += c0[m] * wOdd;
            if (twoRows) {
                ae += c1[m - 1] * wEven;
                ae += c1[m] * wEven;
                ao += c1[m] * wOdd;
            }
            row[xe] = trow[xe] ? ae : row[xe];
            row[xo] = trow[xo] ? ao : row[xo];
        }
        for (int x = std::max(2, 2 * mEnd); x < w; ++x)
            cell(x);
    }
}

void shrinkTagsInto(Tags& coarse, const Tags& fine, Workers& workers)
{
    const int w = fine.width, h = fine.height;
    const int cw = w / 2, ch = h / 2;
    coarse.resize(cw, ch);
    const unsigned char* ft = fine.data;
    unsigned char* ct = coarse.data;
    workers.rows(0, ch, [&](int r0, int r1) {
        for (int i = r0; i < r1; ++i) {
            const int yEnd = std::min(2 * i + 2, h - 1);
            for (int j = 0; j < cw; ++j) {
                const int xEnd = std::min(2 * j + 2, w - 1);
                unsigned char free = 1;
                for (int y = 2 * i; y <= yEnd; ++y)
                    for (int x = 2 * j; x <= xEnd; ++x)
                        free &= ft[idx(x, y, w)] != 0 ? 1 : 0;
                ct[idx(j, i, cw)] = free;
            }
        }
    }, minRowsFor(cw));
}

// The tags of every level, finest first, down to the first level narrower
// or lower than 7, with the working planes each plane needs on each level.
// Built once per solve, so that no level recomputes its tags or reallocates
// per cycle.
struct Hierarchy {
    std::vector<const Tags*> tags;
    std::vector<Tags> ownTags;  // levels 1.. (stable addresses: reserved)
    struct Work {
        Values zero, coarseRhs, coarseError, coarseGuess;
    };
    std::vector<std::vector<Work>> work;  // [plane][level]
    Workers& workers;

    Hierarchy(const Tags& fine, int planes, Workers& w) : workers(w)
    {
        int levels = 1;
        for (int w = fine.width, h = fine.height; w >= 7 && h >= 7; w /= 2, h /= 2)
            ++levels;
        ownTags.reserve(static_cast<std::size_t>(levels));
        tags.push_back(&fine);
        while (tags.back()->width >= 7 && tags.back()->height >= 7) {
            ownTags.emplace_back();
            shrinkTagsInto(ownTags.back(), *tags.back(), workers);
            tags.push_back(&ownTags.back());
        }
        work.resize(static_cast<std::size_t>(planes));
        for (auto& perLevel : work)
            perLevel.resize(tags.size());
    }
    bool hasCoarser(std::size_t level) const { return level + 1 < tags.size(); }
    Work& at(std::size_t plane, std::size_t level) { return work[plane][level]; }
};

// Runs fn(p, r0, r1) for every plane p over row ranges [r0, r1) of
// [0, rows): one batch of tasks for all planes together, each task doing its
// rows of every plane (rows of `width` cells). Small planes stay on the
// calling thread.
template <typename Fn>
void planesByRows(Workers& workers, std::size_t count, int rows, int width, Fn&& fn)
{
    const int planes = static_cast<int>(std::max<std::size_t>(1, count));
    if (static_cast<long long>(rows) * width * planes < workers.minParallelCells) {
        for (std::size_t p = 0; p < count; ++p)
            fn(p, 0, rows);
        return;
    }
    workers.rows(0, rows, [&](int r0, int r1) {
        for (std::size_t p = 0; p < count; ++p)
            fn(p, r0, r1);
    }, std::max(1, minRowsFor(width) / planes));
}

// Row y of the residual: for a free cell f + sum of its in-grid neighbours
// - (number of them) x u, for a fixed cell 0.
void residualRow(const Values& u, RhsView f, const Tags& tags, int y, float* out)
{
    const int w = u.width, h = u.height;
    const float* uv = u.data;
    const unsigned char* t = tags.data;
    const float* fr = f.row(y);
    auto generic = [&](int x) {
        const std::size_t p = idx(x, y, w);
        if (!t[p]) {
            out[x] = 0.0f;
            return;
        }
        int n = 0;
        const float acc = neighbourSum(uv, fr[x], x, y, w, h, n);
        out[x] = acc - static_cast<float>(n) * uv[p];
    };
    if (y == 0 || y + 1 >= h || w < 3) {
        for (int x = 0; x < w; ++x)
            generic(x);
        return;
    }
    // Interior cells: every one computed the same way and the fixed ones
    // then set to 0, without a branch per cell.
    const float* row = uv + idx(0, y, w);
    const float* up = row - w;
    const float* down = row + w;
    const unsigned char* tr = t + idx(0, y, w);
    generic(0);
    int x = 1;
#if defined(__SSE2__)
    const __m128 four = _mm_set1_ps(4.0f);
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 < w; x += 4) {
        __m128 acc = _mm_add_ps(_mm_loadu_ps(fr + x), _mm_loadu_ps(up + x));
        acc = _mm_add_ps(acc, _mm_loadu_ps(down + x));
        acc = _mm_add_ps(acc, _mm_loadu_ps(row + x + 1));
        acc = _mm_add_ps(acc, _mm_loadu_ps(row + x - 1));
        const __m128 r = _mm_sub_ps(acc, _mm_mul_ps(four, _mm_loadu_ps(row + x)));
        std::int32_t tagBytes;
        std::memcpy(&tagBytes, tr + x, sizeof tagBytes);
        const __m128i tags4 = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(tagBytes), zero), zero);
        const __m128 isFree = _mm_castsi128_ps(_mm_cmpgt_epi32(tags4, zero));
        _mm_storeu_ps(out + x, _mm_and_ps(r, isFree));
    }
#endif
    for (; x + 1 < w; ++x) {
        float acc = fr[x] + up[x];
        acc += down[x];
        acc += row[x + 1];
        acc += row[x - 1];
        const float r = acc - 4.0f * row[x];
        out[x] = tr[x] ? r : 0.0f;
    }
    generic(w - 1);
}

// The coarse right-hand side: the restriction of the residual (0 on fixed
// coarse cells). The residual is never stored as a plane: each task keeps
// the three fine rows its current coarse row needs, computing each row once
// as it moves down.
// Coarse rows [r0, r1) (coarse is already of the coarse tags' size).
void restrictResidualRows(const Values& u, RhsView f, const Tags& tags, const Tags& coarseTags, Values& coarse, int r0,
                          int r1)
{
    const int w = u.width, h = u.height;
    const int cw = coarseTags.width;
    std::vector<float> buffer(3 * static_cast<std::size_t>(w));
    auto slot = [&](int y) { return buffer.data() + static_cast<std::size_t>(y % 3) * static_cast<std::size_t>(w); };
    int done = -1;  // last fine row computed
    for (int i = r0; i < r1; ++i) {
        const int yEnd = std::min(2 * i + 2, h - 1);
        for (int y = std::max(2 * i, done + 1); y <= yEnd; ++y)
            residualRow(u, f, tags, y, slot(y));
        done = yEnd;
        const float* rows[3];
        const unsigned char* tagRows[3];
        for (int k = 0; k < 3; ++k) {
            const int y = std::min(2 * i + k, yEnd);
            rows[k] = slot(y);
            tagRows[k] = tags.data + idx(0, y, w);
        }
        restrictRow(i, rows, tagRows, w, h, coarseTags.data + idx(0, i, cw), cw, coarse.data + idx(0, i, cw),
                    false);
    }
}

// Planes solved on several threads go their own ways below this many cells
// (over all planes): each plane's cycles run on one thread, without a
// single hand-off until they are done. On smaller grids a wavefront's
// hand-offs cost more than its threads win back; the planes' own sweeps
// side by side in the vector kernel keep each thread busy. A busy machine
// (see Workers::contended) gets the same on every grid: hand-offs stall
// whenever a thread loses its core.
constexpr long long kPlaneSplitCells = 1LL << 21;

// Runs fn(p, workers) for every plane on its own thread, each with workers
// that keep to that thread, when a team works on the solve and the grid is
// small or the machine busy; returns false (and does nothing) otherwise.
template <typename Fn>
bool planesApart(std::size_t count, const Tags& tags, Workers& workers, Fn&& fn)
{
    if (!workers.team || count < 2 ||
        (static_cast<long long>(tags.width) * tags.height * static_cast<long long>(count) >= kPlaneSplitCells &&
         !workers.contended()))
        return false;
    workers.run(static_cast<int>(count), [&](int p) {
        Workers alone;
        alone.maxThreads = 1;
        fn(static_cast<std::size_t>(p), alone);
    });
    return true;
}

// One V-cycle on every plane of the bundle (planes first, first + 1, ... of
// the hierarchy); the planes share the tags and are solved independently of
// each other.
// Without `firstSweep` the cycle leaves its first sweep to the caller, who
// has just done it (as the last of its previous cycle's `lastSweeps`: the
// same sweeps in the same order, but swept side by side).
void vcycleAt(const std::vector<PlaneRef>& planes, Hierarchy& hy, std::size_t level, Workers& workers,
              std::size_t first, bool firstSweep = true, int lastSweeps = 4)
{
    const Tags& tags = *hy.tags[level];
    if (planesApart(planes.size(), tags, workers, [&](std::size_t p, Workers& alone) {
            vcycleAt({planes[p]}, hy, level, alone, first + p, firstSweep, lastSweeps);
        }))
        return;
    if (firstSweep)
        gaussSeidelSweeps(planes, tags, 1, workers);
    if (hy.hasCoarser(level)) {
        const Tags& coarseTags = *hy.tags[level + 1];
        const int cw = coarseTags.width, ch = coarseTags.height;
        for (std::size_t p = 0; p < planes.size(); ++p) {
            hy.at(first + p, level).coarseRhs.resize(cw, ch);
            hy.at(first + p, level).coarseError.resize(cw, ch);
        }
        planesByRows(workers, planes.size(), ch, cw, [&](std::size_t p, int r0, int r1) {
            Hierarchy::Work& wk = hy.at(first + p, level);
            restrictResidualRows(*planes[p].u, planes[p].f, tags, coarseTags, wk.coarseRhs, r0, r1);
            std::fill(wk.coarseError.data + idx(0, r0, cw), wk.coarseError.data + idx(0, r1, cw), 0.0f);
        });
        std::vector<PlaneRef> coarse;
        for (std::size_t p = 0; p < planes.size(); ++p)
            coarse.push_back({&hy.at(first + p, level).coarseError, rhsOf(hy.at(first + p, level).coarseRhs)});
        vcycleAt(coarse, hy, level + 1, workers, first);
        planesByRows(workers, planes.size(), tags.height, tags.width, [&](std::size_t p, int r0, int r1) {
            prolongRows(*planes[p].u, tags, hy.at(first + p, level).coarseError, false, r0, r1);
        });
    }
    gaussSeidelSweeps(planes, tags, lastSweeps, workers);
}

void fullMultiGridAt(const std::vector<Values*>& us, Hierarchy& hy, std::size_t level, Workers& workers,
                     std::size_t first)
{
    const Tags& tags = *hy.tags[level];
    if (planesApart(us.size(), tags, workers, [&](std::size_t p, Workers& alone) {
            fullMultiGridAt({us[p]}, hy, level, alone, first + p);
        }))
        return;
    if (hy.hasCoarser(level)) {
        const Tags& coarseTags = *hy.tags[level + 1];
        for (std::size_t p = 0; p < us.size(); ++p)
            hy.at(first + p, level).coarseGuess.resize(coarseTags.width, coarseTags.height);
        planesByRows(workers, us.size(), coarseTags.height, coarseTags.width, [&](std::size_t p, int r0, int r1) {
            restrictRows(*us[p], tags, coarseTags, hy.at(first + p, level).coarseGuess, true, r0, r1);
        });
        std::vector<Values*> coarse;
        for (std::size_t p = 0; p < us.size(); ++p)
            coarse.push_back(&hy.at(first + p, level).coarseGuess);
        fullMultiGridAt(coarse, hy, level + 1, workers, first);
        planesByRows(workers, us.size(), tags.height, tags.width, [&](std::size_t p, int r0, int r1) {
            prolongRows(*us[p], tags, hy.at(first + p, level).coarseGuess, true, r0, r1);
        });
    }
    std::vector<PlaneRef> planes;
    for (std::size_t p = 0; p < us.size(); ++p) {
        Hierarchy::Work& wk = hy.at(first + p, level);
        wk.zero.resize(std::max(1, us[p]->width), 1);
        planes.push_back({us[p], RhsView{wk.zero.data, 0}});
    }
    // Seven cycles; each but the last does the next one's first sweep.
    for (int k = 0; k < 7; ++k)
        vcycleAt(planes, hy, level, workers, first, k == 0, k < 6 ? 5 : 4);
}

} // namespace

void AllowVectorSweeps(bool allowed)
{
    vectorSweepsAllowed().store(allowed);
}

void IterateGaussSeidel(Values& u, const Values& f, const Tags& tags)
{
    if (!sameSize(u, f, tags))
        return;
    Workers workers;
    gaussSeidelSweeps({PlaneRef{&u, rhsOf(f)}}, tags, 1, workers);
}

void ShrinkTags(Tags& coarse, const Tags& fine)
{
    Workers workers;
    shrinkTagsInto(coarse, fine, workers);
}

void VCycle(Values& u, const Values& f, const Tags& tags)
{
    if (!sameSize(u, f, tags))
        return;
    Workers workers;
    Hierarchy hy(tags, 1, workers);
    vcycleAt({PlaneRef{&u, rhsOf(f)}}, hy, 0, workers, 0);
}

void FullMultiGrid(Values& u, const Tags& tags)
{
    Values* planes[1] = {&u};
    FullMultiGridPlanes(planes, 1, tags);
}

void FullMultiGridPlanes(Values* const* planes, int count, const Tags& tags)
{
    std::vector<Values*> us;
    for (int k = 0; k < count; ++k)
        if (planes[k] && planes[k]->width == tags.width && planes[k]->height == tags.height)
            us.push_back(planes[k]);
    if (us.empty())
        return;
    // A grid worth splitting keeps its workers for the whole solve: a
    // thread per plane, or all of them for a single plane.
    Workers workers;
    std::unique_ptr<Detail::Team> team;
    const int threads = Detail::parallelThreads();
    if (threads > 1 && static_cast<long long>(tags.width) * tags.height * static_cast<long long>(us.size()) >=
                           kMinCellsPerTask) {
        team.reset(new Detail::Team(threads - 1));
        workers.team = team.get();
        workers.minParallelCells = kMinTeamCells;
    }
    Hierarchy hy(tags, static_cast<int>(us.size()), workers);
    fullMultiGridAt(us, hy, 0, workers, 0);
}

} // namespace ns_multigrid
} // namespace Selvo

/*
 * Checks the optimised multigrid solver against plain reference statements of the same algorithm,
 * and demands bit-identical floats rather than closeness. The ref namespace restates a
 * Gauss-Seidel sweep, tag coarsening, the V-cycle and full multigrid. Each test builds random
 * grids with randomGrid, runs the reference and the solver on equal copies, and compares the
 * results with bitEqual. Tag 0 marks a fixed cell, whose value is kept and only feeds its
 * neighbours; a nonzero tag marks a free cell that the solver updates. Thread count and vector
 * sweeps are process-wide settings, so tests that change them hold a ThreadGuard that resets them
 * on exit.
 */
#include "Multigrid.h"
#include "LocalRandom.h"
#include "ParallelRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Selvo;
using namespace Selvo::ns_multigrid;

namespace {

// Plain, unoptimised statements of the solver, written cell by cell in the
// order the algorithm is defined (scatter prolongation in coarse raster
// order). The optimised solver must reproduce them bit for bit.
namespace ref {

// Restriction weights, indexed by fine-cell parity [y & 1][x & 1]. A coarse cell's 3x3 block
// starts at the even cell (2j, 2i). Its centre (odd, odd) weighs 0.25, its edge cells 0.125 and
// its corners 0.0625, and a full block sums to 1.
const float R[2][2] = {{0.0625f, 0.125f}, {0.125f, 0.25f}};
// Prolongation weights, with the same parity indexing. A coarse correction lands fully on its
// block centre, half on edge cells and a quarter on corners. Even cells inside the grid lie in
// several blocks and receive the sum; for example fine (2, 2) gets a quarter from each of four
// coarse cells.
const float P[2][2] = {{0.25f, 0.5f}, {0.5f, 1.0f}};

// Returns f plus every in-grid neighbour of (x, y), added in the fixed order up, down, right,
// left, and stores their count in n (0 to 4; 0 only on a 1x1 grid). The optimised code must match
// this order, because float sums taken in another order can differ in the last bits.
float nsum(const Values& u, float f, int x, int y, int& n)
{
    float acc = f;
    n = 0;
    if (y > 0) { acc += u.at(x, y - 1); ++n; }
    if (y + 1 < u.height) { acc += u.at(x, y + 1); ++n; }
    if (x + 1 < u.width) { acc += u.at(x + 1, y); ++n; }
    if (x > 0) { acc += u.at(x - 1, y); ++n; }
    return acc;
}

// One in-place sweep in raster order: each free cell becomes (f + neighbour sum) / n, already
// using the new values of the cells above and to its left. Fixed cells are skipped but still feed
// their neighbours, and a cell without neighbours is left as it is, which avoids 0/0.
void gs(Values& u, const Values& f, const Tags& t)
{
    for (int y = 0; y < u.height; ++y)
        for (int x = 0; x < u.width; ++x) {
            if (!t.at(x, y))
                continue;
            int n;
            const float acc = nsum(u, f.at(x, y), x, y, n);
            if (n > 0)
                u.at(x, y) = acc / static_cast<float>(n);
        }
}

// Builds coarse tags at half size, rounded down. A coarse cell is free only when every fine cell
// in its 3x3 block, clipped at the grid edge, is free. Example: 7x5 fine tags give 3x2 coarse
// tags, and coarse (j, i) = (2, 0) covers x 4..6, y 0..2.
void shrink(Tags& c, const Tags& t)
{
    c.resize(t.width / 2, t.height / 2);
    for (int i = 0; i < c.height; ++i)
        for (int j = 0; j < c.width; ++j) {
            unsigned char free = 1;
            for (int y = 2 * i; y <= std::min(2 * i + 2, t.height - 1); ++y)
                for (int x = 2 * j; x <= std::min(2 * j + 2, t.width - 1); ++x)
                    if (!t.at(x, y))
                        free = 0;
            c.at(j, i) = free;
        }
}

// One V-cycle. It runs one pre-smoothing sweep; then, while both sides are at least 7, it
// restricts the residual, solves the coarse error by a recursive V-cycle and adds the error back
// into the free fine cells. Four post-smoothing sweeps follow. Below 7 on either side only these
// five sweeps run, which ends the recursion; for example 7x7 recurses once into 3x3, which is only
// smoothed.
void vcycle(Values& u, const Values& f, const Tags& t)
{
    const int w = u.width, h = u.height;
    gs(u, f, t);
    if (w >= 7 && h >= 7) {
        Values r(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!t.at(x, y))
                    continue;
                int n;
                const float acc = nsum(u, f.at(x, y), x, y, n);
                // Residual of a free cell: it is zero exactly when the cell already equals (f +
                // neighbour sum) / n. Fixed cells are skipped and get no residual here.
                r.at(x, y) = acc - static_cast<float>(n) * u.at(x, y);
            }
        Tags ct;
        shrink(ct, t);
        Values rc(ct.width, ct.height), e(ct.width, ct.height);
        // Restricts to free coarse cells only, as a weighted mean. Dividing by sw corrects for
        // blocks cut off at the right or bottom edge; for example a block with only the columns x
        // = 2j and 2j + 1 has sw = 0.25 + 0.5 = 0.75 instead of 1.
        for (int i = 0; i < ct.height; ++i)
            for (int j = 0; j < ct.width; ++j) {
                if (!ct.at(j, i))
                    continue;
                float sv = 0, sw = 0;
                for (int y = 2 * i; y <= std::min(2 * i + 2, h - 1); ++y)
                    for (int x = 2 * j; x <= std::min(2 * j + 2, w - 1); ++x) {
                        sv += r.at(x, y) * R[y & 1][x & 1];
                        sw += R[y & 1][x & 1];
                    }
                rc.at(j, i) = sv / sw;
            }
        // The coarse correction e starts from its freshly constructed values and is solved against
        // the restricted residual on the coarse tags.
        vcycle(e, rc, ct);
        // Scatter prolongation in coarse raster order. Each coarse value is added into every free
        // fine cell of its block, so shared cells collect several contributions in this fixed
        // order, and fixed cells are never touched.
        for (int i = 0; i < ct.height; ++i)
            for (int j = 0; j < ct.width; ++j)
                for (int y = 2 * i; y <= std::min(2 * i + 2, h - 1); ++y)
                    for (int x = 2 * j; x <= std::min(2 * j + 2, w - 1); ++x)
                        if (t.at(x, y))
                            u.at(x, y) += e.at(j, i) * P[y & 1][x & 1];
    }
    for (int k = 0; k < 4; ++k)
        gs(u, f, t);
}

// Full multigrid. It restricts the current values to a coarse grid, solves them there recursively
// and interpolates the result back as the starting guess for the free cells. Seven V-cycles
// against f, a freshly constructed Values, then refine the guess.
void fmg(Values& u, const Tags& t)
{
    const int w = u.width, h = u.height;
    Values f(w, h);
    if (w >= 7 && h >= 7) {
        Tags ct;
        shrink(ct, t);
        Values c(ct.width, ct.height);
        for (int i = 0; i < ct.height; ++i)
            for (int j = 0; j < ct.width; ++j) {
                // Restricts values, not residuals. A free coarse cell averages its whole block,
                // while a coarse cell that is not free averages only the fixed fine cells in it,
                // so the fixed values carry down to the coarse grid. Such a block holds at least
                // one fixed cell, so sw never becomes 0.
                const bool free = ct.at(j, i);
                float sv = 0, sw = 0;
                for (int y = 2 * i; y <= std::min(2 * i + 2, h - 1); ++y)
                    for (int x = 2 * j; x <= std::min(2 * j + 2, w - 1); ++x) {
                        if (!free && t.at(x, y))
                            continue;
                        sv += u.at(x, y) * R[y & 1][x & 1];
                        sw += R[y & 1][x & 1];
                    }
                c.at(j, i) = sv / sw;
            }
        fmg(c, ct);
        // Free fine cells are cleared before prolongation, so they hold only the interpolated
        // coarse solution; fixed cells keep their values.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (t.at(x, y))
                    u.at(x, y) = 0.0f;
        for (int i = 0; i < ct.height; ++i)
            for (int j = 0; j < ct.width; ++j)
                for (int y = 2 * i; y <= std::min(2 * i + 2, h - 1); ++y)
                    for (int x = 2 * j; x <= std::min(2 * j + 2, w - 1); ++x)
                        if (t.at(x, y))
                            u.at(x, y) += c.at(j, i) * P[y & 1][x & 1];
    }
    // Seven V-cycles on the guess. A grid too small for a coarse level therefore gets 7 x (1 + 4)
    // = 35 plain sweeps.
    for (int k = 0; k < 7; ++k)
        vcycle(u, f, t);
}

} // namespace ref

// A grid with random values and roughly `fixedPercent` % fixed cells.
void randomGrid(int w, int h, int fixedPercent, unsigned seed, Values& u, Tags& t)
{
    // Each cell takes two draws in a fixed order, value then tag, so a seed gives the same values
    // whatever fixedPercent is. Values are multiples of 0.1 in [-100, 99.9]; a draw of 1234, for
    // example, gives 23.4. A cell is fixed when its second draw mod 100 is below fixedPercent, so
    // 100 fixes every cell and 0 fixes none.
    c_localRandom rng(seed);
    u.resize(w, h);
    t.resize(w, h);
    for (std::size_t p = 0; p < u.size(); ++p) {
        u.data[p] = static_cast<float>(rng() % 2000) / 10.0f - 100.0f;
        t.data[p] = (rng() % 100) < fixedPercent ? 0 : 1;
    }
}

// Compares raw bytes, which differs from ==: it tells +0 from -0 and counts NaNs with equal bits
// as equal, so only an exact reproduction passes. Grids of different sizes fail before memcmp
// reads anything.
bool bitEqual(const Values& a, const Values& b)
{
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.data, b.data, a.size() * sizeof(float)) == 0;
}

// Solves copies of the first `count` planes together and compares each with
// its expected result.
void expectSolvedTogether(const Values* planes, const Values* expected, int count, const Tags& t,
                          const std::string& what)
{
    // Works on copies, so the same input planes and expected results can be reused for every plane
    // count and thread count. work is sized before any pointer is taken and never grows, so the
    // pointers handed to the solver stay valid.
    std::vector<Values> work(static_cast<std::size_t>(count));
    std::vector<Values*> ptrs;
    for (int k = 0; k < count; ++k) {
        Values& v = work[static_cast<std::size_t>(k)];
        v.resize(planes[k].width, planes[k].height);
        std::copy(planes[k].data, planes[k].data + planes[k].size(), v.data);
        ptrs.push_back(&v);
    }
    FullMultiGridPlanes(ptrs.data(), count, t);
    for (int k = 0; k < count; ++k)
        EXPECT_TRUE(bitEqual(work[static_cast<std::size_t>(k)], expected[k])) << what << " plane " << k;
}

// Resets the process-wide settings to thread count 0 and vector sweeps allowed whenever a test
// leaves its scope, including through a failed ASSERT, so one test's settings do not reach later
// tests.
struct ThreadGuard {
    ~ThreadGuard()
    {
        Detail::setParallelThreads(0);
        AllowVectorSweeps(true);
    }
};

} // namespace

// One optimised sweep must equal one reference sweep for each size and share of fixed cells. The
// seed is 7 * (w + h) + 1, for example 211 for 15x15. The three percentages share that seed and so
// see the same values, while the right-hand side always comes from seed 99 with its tags
// discarded.
TEST(Multigrid, SweepMatchesPlainStatementBitForBit)
{
    // Sizes around the row-group width, edges and odd shapes.
    const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {15, 15}, {16, 16}, {17, 11}, {40, 33}, {123, 70}, {300, 29}};
    for (const auto& s : sizes) {
        for (int fixedPercent : {0, 10, 60}) {
            Values u, f;
            Tags t;
            randomGrid(s[0], s[1], fixedPercent, 7u * static_cast<unsigned>(s[0] + s[1]) + 1u, u, t);
            Tags dummy;
            randomGrid(s[0], s[1], 0, 99u, f, dummy);
            Values expected(s[0], s[1]);
            std::copy(u.data, u.data + u.size(), expected.data);
            ref::gs(expected, f, t);
            IterateGaussSeidel(u, f, t);
            EXPECT_TRUE(bitEqual(u, expected)) << s[0] << "x" << s[1] << " fixed " << fixedPercent << "%";
        }
    }
}

// Whole solves against ref::fmg with about 5% fixed cells. 6x40 is too narrow for a coarse level,
// and 7x7 sits exactly at the threshold and coarsens once to 3x3. The larger sizes recurse through
// several levels with odd and even sides.
TEST(Multigrid, FullMultiGridMatchesPlainStatementBitForBit)
{
    const int sizes[][2] = {{6, 40}, {7, 7}, {8, 9}, {31, 17}, {64, 64}, {129, 95}, {250, 181}};
    for (const auto& s : sizes) {
        Values u, expected;
        Tags t;
        randomGrid(s[0], s[1], 5, 3u * static_cast<unsigned>(s[0]) + static_cast<unsigned>(s[1]), u, t);
        expected.resize(s[0], s[1]);
        std::copy(u.data, u.data + u.size(), expected.data);
        ref::fmg(expected, t);
        FullMultiGrid(u, t);
        EXPECT_TRUE(bitEqual(u, expected)) << s[0] << "x" << s[1];
    }
}

TEST(Multigrid, ParallelSweepsAndCyclesMatchPlainStatementOnLargeGrids)
{
    // Large enough for the sweeps to run as a wavefront over threads.
    ThreadGuard guard;
    // Eight threads on a 613x411 grid. After each comparison both sides carry the same state into
    // the next step, so each V-cycle starts from the values its own side has just swept.
    Detail::setParallelThreads(8);
    Values u, f, expected;
    Tags t, dummy;
    randomGrid(613, 411, 8, 77u, u, t);
    randomGrid(613, 411, 0, 78u, f, dummy);
    expected.resize(u.width, u.height);
    std::copy(u.data, u.data + u.size(), expected.data);
    ref::gs(expected, f, t);
    IterateGaussSeidel(u, f, t);
    EXPECT_TRUE(bitEqual(u, expected));
    ref::vcycle(expected, f, t);
    VCycle(u, f, t);
    EXPECT_TRUE(bitEqual(u, expected));

    Values v, vexpected;
    // t is overwritten here with the tags of the new 640x360 grid, which the solve and its
    // reference both use.
    randomGrid(640, 360, 3, 79u, v, t);
    vexpected.resize(v.width, v.height);
    std::copy(v.data, v.data + v.size(), vexpected.data);
    ref::fmg(vexpected, t);
    FullMultiGrid(v, t);
    EXPECT_TRUE(bitEqual(v, vexpected));
}

TEST(Multigrid, PlanesSolvedTogetherMatchPlainStatementOnEveryThreadCount)
{
    // Planes sharing their tags are swept together, several rows and planes
    // at once; each must still get exactly its own plain solve. Tags with
    // scattered fixed cells, a fixed block and a fixed column (holes through
    // whole row groups), odd sizes, one to four planes (more than a group).
    ThreadGuard guard;
    const int sizes[][2] = {{25, 19}, {77, 45}, {203, 97}, {331, 150}};
    for (const auto& s : sizes) {
        const int w = s[0], h = s[1];
        Values planes[4], expected[4];
        Tags t, dummy;
        // Plane 0's draw supplies the shared tags, and a fixed block and a fully fixed column are
        // added on top. For 25x19 these are rows 6..8 by columns 6..11, plus column 16.
        randomGrid(w, h, 3, 500u + static_cast<unsigned>(w), planes[0], t);
        for (int y = h / 3; y < h / 2; ++y)
            for (int x = w / 4; x < w / 2; ++x)
                t.at(x, y) = 0;
        for (int y = 0; y < h; ++y)
            t.at(w - 9, y) = 0;
        for (int k = 1; k < 4; ++k)
            randomGrid(w, h, 0, 600u + static_cast<unsigned>(k * w), planes[k], dummy);
        // Expected results come from one reference solve per plane, each against the shared tags.
        for (int k = 0; k < 4; ++k) {
            expected[k].resize(w, h);
            std::copy(planes[k].data, planes[k].data + planes[k].size(), expected[k].data);
            ref::fmg(expected[k], t);
        }
        for (int count = 1; count <= 4; ++count) {
            for (int threads : {1, 2, 3, 8}) {
                Detail::setParallelThreads(threads);
                AllowVectorSweeps(threads != 2);  // the plain code too
                expectSolvedTogether(planes, expected, count, t,
                                     std::to_string(w) + "x" + std::to_string(h) + " planes " +
                                         std::to_string(count) + " threads " + std::to_string(threads));
            }
        }
    }
}

TEST(Multigrid, LargePlanesOnAllThreadsMatchPlainStatement)
{
    // Large planes, three and one alone: the finest grid is swept as a
    // wavefront of several threads and its transfers are split over rows;
    // the three go a plane per thread on the coarser grids.
    ThreadGuard guard;
    // A 1001x703 grid has a fixed block (rows 100..399, columns 300..332) on top of about 2%
    // random fixed cells. The three reference solves of this size run once and serve all four
    // combinations.
    const int w = 1001, h = 703;
    Values planes[3], expected[3];
    Tags t, dummy;
    randomGrid(w, h, 2, 900u, planes[0], t);
    for (int y = 100; y < 400; ++y)
        for (int x = 300; x < 333; ++x)
            t.at(x, y) = 0;
    for (int k = 1; k < 3; ++k)
        randomGrid(w, h, 0, 901u + static_cast<unsigned>(k), planes[k], dummy);
    for (int k = 0; k < 3; ++k) {
        expected[k].resize(w, h);
        std::copy(planes[k].data, planes[k].data + planes[k].size(), expected[k].data);
        ref::fmg(expected[k], t);
    }
    for (int count : {1, 3}) {
        for (int threads : {3, 8}) {
            Detail::setParallelThreads(threads);
            expectSolvedTogether(planes, expected, count, t,
                                 "planes " + std::to_string(count) + " threads " + std::to_string(threads));
        }
    }
}

// The same input solved with one thread and with eight must give identical bits.
TEST(Multigrid, ResultDoesNotDependOnThreadCount)
{
    ThreadGuard guard;
    Values a, b;
    Tags t;
    randomGrid(700, 520, 2, 5u, a, t);
    b.resize(a.width, a.height);
    std::copy(a.data, a.data + a.size(), b.data);
    Detail::setParallelThreads(1);
    FullMultiGrid(a, t);
    Detail::setParallelThreads(8);
    FullMultiGrid(b, t);
    EXPECT_TRUE(bitEqual(a, b));
}

TEST(Multigrid, ConcurrentSolvesShareTheWorkersWithoutMixingResults)
{
    // Several solves at once (as several render threads would run them), each
    // large enough to spread its sweeps over the shared workers.
    ThreadGuard guard;
    Detail::setParallelThreads(8);
    constexpr int kSolves = 4;
    Values grids[kSolves], expected[kSolves];
    Tags tags[kSolves];
    for (int k = 0; k < kSolves; ++k) {
        randomGrid(420 + 10 * k, 300, 4, 100u + static_cast<unsigned>(k), grids[k], tags[k]);
        expected[k].resize(grids[k].width, grids[k].height);
        std::copy(grids[k].data, grids[k].data + grids[k].size(), expected[k].data);
    }
    // The expected results are the solver's own single-threaded output, so this test checks that
    // concurrent solves stay apart, not that they agree with the reference.
    Detail::setParallelThreads(1);
    for (int k = 0; k < kSolves; ++k)
        FullMultiGrid(expected[k], tags[k]);
    Detail::setParallelThreads(8);
    std::vector<std::thread> threads;
    for (int k = 0; k < kSolves; ++k)
        threads.emplace_back([&, k] { FullMultiGrid(grids[k], tags[k]); });
    for (auto& t : threads)
        t.join();
    for (int k = 0; k < kSolves; ++k)
        EXPECT_TRUE(bitEqual(grids[k], expected[k])) << k;
}

TEST(Multigrid, SmallGridIsSolvedBySweepsOnly)
{
    // Narrower than 7: seven rounds of one plus four sweeps, no coarse level.
    Values u, expected;
    Tags t;
    randomGrid(6, 30, 20, 11u, u, t);
    expected.resize(6, 30);
    std::copy(u.data, u.data + u.size(), expected.data);
    Values zero(6, 30);
    for (int k = 0; k < 35; ++k)
        ref::gs(expected, zero, t);
    FullMultiGrid(u, t);
    EXPECT_TRUE(bitEqual(u, expected));
}

// About one cell in 50 is fixed at 2.5, and the rest start anywhere in 0..99. A fixed cell takes
// no second draw, so the draw sequence shifts after each one. Since 2.5 is the only fixed value,
// every free cell must end close to it.
TEST(Multigrid, FixedCellsKeepValuesAndEqualValuesSpreadEverywhere)
{
    Values u(64, 48);
    Tags t(64, 48);
    c_localRandom rng(3);
    for (std::size_t p = 0; p < u.size(); ++p) {
        const bool fixed = rng() % 50 == 0;
        t.data[p] = fixed ? 0 : 1;
        u.data[p] = fixed ? 2.5f : static_cast<float>(rng() % 100);
    }
    FullMultiGrid(u, t);
    for (std::size_t p = 0; p < u.size(); ++p) {
        if (!t.data[p])
            EXPECT_EQ(u.data[p], 2.5f);
        else
            EXPECT_NEAR(u.data[p], 2.5f, 0.25f);  // from values spread over 0..99
    }
}

// Every cell is fixed, so nothing is free and the solve must leave each value bit for bit as it
// was.
TEST(Multigrid, GridWithoutFreeCellsIsUnchanged)
{
    Values u, before;
    Tags t;
    randomGrid(20, 13, 100, 8u, u, t);
    before.resize(20, 13);
    std::copy(u.data, u.data + u.size(), before.data);
    FullMultiGrid(u, t);
    EXPECT_TRUE(bitEqual(u, before));
}

// A 7x7 grid is free except its centre, which is fixed at 10, and f is left as constructed. The
// largest distance of any cell from 10 must shrink strictly with each V-cycle, and the centre must
// stay exactly 10. 7x7 is the smallest size with a coarse level, here 3x3.
TEST(Multigrid, FreeCellsApproachSingleFixedValueWithEveryCycle)
{
    Values u(7, 7), f(7, 7);
    Tags t(7, 7);
    for (std::size_t p = 0; p < t.size(); ++p)
        t.data[p] = 1;
    t.at(3, 3) = 0;
    u.at(3, 3) = 10.0f;
    double previous = 1e30;
    for (int cycle = 0; cycle < 6; ++cycle) {
        VCycle(u, f, t);
        double err = 0;
        for (std::size_t p = 0; p < u.size(); ++p)
            err = std::max(err, std::fabs(10.0 - static_cast<double>(u.data[p])));
        EXPECT_LT(err, previous) << "cycle " << cycle;
        previous = err;
        EXPECT_EQ(u.at(3, 3), 10.0f);
    }
}

// Trace: block (j, i) covers x 2j..2j+2 and y 2i..2i+2, clipped to x 6 and y 4. Fine (2, 2) lies
// in each block with j and i in {0, 1}, and fine (6, 0) lies only in j = 2, i = 0. The single free
// coarse cell is therefore (j, i) = (2, 1).
TEST(Multigrid, ShrinkTagsFreesOnlyWholeFreeBlocks)
{
    Tags fine(7, 5), coarse;
    for (std::size_t p = 0; p < fine.size(); ++p)
        fine.data[p] = 1;
    fine.at(2, 2) = 0;  // shared corner of the blocks (0,0), (0,1), (1,0), (1,1)
    fine.at(6, 0) = 0;  // only in block (row 0, column 2)
    ShrinkTags(coarse, fine);
    ASSERT_EQ(coarse.width, 3);
    ASSERT_EQ(coarse.height, 2);
    const unsigned char expected[2][3] = {{0, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(coarse.at(j, i), expected[i][j]) << i << "," << j;
}

// A lone free cell has no neighbours and must keep its value. A right-hand side narrower than the
// grid must leave v unchanged through both the sweep and the V-cycle.
TEST(Multigrid, MismatchedPlanesAndLoneCellsAreLeftAlone)
{
    Values u(1, 1), f(1, 1);
    Tags t(1, 1);
    t.data[0] = 1;
    u.data[0] = 4.0f;
    FullMultiGrid(u, t);
    EXPECT_EQ(u.data[0], 4.0f);

    Values v(5, 5), g(4, 5);
    Tags s(5, 5);
    for (std::size_t p = 0; p < s.size(); ++p) {
        s.data[p] = 1;
        v.data[p] = 1.0f;
    }
    IterateGaussSeidel(v, g, s);
    VCycle(v, g, s);
    for (std::size_t p = 0; p < v.size(); ++p)
        EXPECT_EQ(v.data[p], 1.0f);
}

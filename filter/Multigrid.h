#pragma once

#include "MatrixDynamic.h"

namespace Selvo {
namespace ns_multigrid {

// Harmonic fill of a value grid: every free cell (tag nonzero) ends close to
// the mean of its in-grid neighbours (left, right, up, down), fixed cells
// (tag 0) keep their values exactly. For every free cell the solver works on
//     sum over in-grid neighbours n of (u_n - u) + f = 0.
//
// All operations leave the grid untouched when the three planes disagree in
// size. Restriction, residual and prolongation are split over rows; each cell
// is computed by one task in a fixed order of operations, so results do not
// depend on the number of threads. Gauss-Seidel sweeps keep their sequential
// order (rows top to bottom, each left to right).

using Values = MatrixDynamic<float>;
using Tags = MatrixDynamic<unsigned char>;

// One in-place Gauss-Seidel sweep: every free cell becomes
// (f + sum of its in-grid neighbours' current values) / (number of them).
// A free cell without any neighbour (a 1 x 1 grid) is left as it is.
void IterateGaussSeidel(Values& u, const Values& f, const Tags& tags);

// Coarse tags of size (W / 2) x (H / 2): a coarse cell is free only when every
// fine cell of its 3 x 3 block (rows 2i..2i+2, columns 2j..2j+2, clipped to
// the grid) is free.
void ShrinkTags(Tags& coarse, const Tags& fine);

// One V-cycle: a sweep, a coarse-grid correction when the grid is at least
// 7 x 7, four sweeps.
void VCycle(Values& u, const Values& f, const Tags& tags);

// Sweeps use the processor's vector unit where it has one (default) or
// plain code only; the results are the same bits either way.
void AllowVectorSweeps(bool allowed);

// Full multigrid: solves on the coarsened grid first, interpolates that up as
// the starting guess and improves it by seven V-cycles.
void FullMultiGrid(Values& u, const Tags& tags);

// FullMultiGrid on several planes that share their tags (planes of another
// size are left alone). Each plane gets exactly the result FullMultiGrid
// gives it; solving them together lets the sweeps of all planes share the
// worker threads.
void FullMultiGridPlanes(Values* const* planes, int count, const Tags& tags);

} // namespace ns_multigrid
} // namespace Selvo

// SPDX-License-Identifier: GPL-3.0-or-later
// The cells a drag paints between two successive pointer positions: a line
// rasterisation in cell units, clipped to the lattice, so a stroke has no holes however
// fast the pointer moves. Pure arithmetic on the lattice square and the side.
#pragma once
#include "platform/types.h"
#include "solver/lattice.h"

struct StrokeCell {
    int col;
    int row;
};

// The cell under a point by the editor's rule: c = (x - left) N / W and r likewise,
// truncated toward zero; false when that is no cell of the N x N lattice (or the square
// is empty).
bool CellAt(const CRect& rcLattice, int nSide, CPoint point, int& nCol, int& nRow);

// The cells from the one under `from` to the one under `to`, in order: one per step
// along the longer axis, the other coordinate the straight line's rounded to the nearest
// cell (a half away from `from`), so consecutive cells touch at least at a corner. Where
// the segment runs outside the lattice only its part inside counts. The cell under
// `from` itself is left out when it lies inside and is not also the cell under `to`: the
// previous position painted it. Returns the number of cells written (at most N).
int StrokeCells(const CRect& rcLattice, int nSide, CPoint from, CPoint to, StrokeCell (&cells)[MAX_SIDE]);

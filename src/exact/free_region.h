// SPDX-License-Identifier: GPL-3.0-or-later
// The exact problem's unknowns: the free cells of a wall map. Wall cells carry no state, so
// the Hamiltonian is the five-point operator on the free cells alone (diagonal 4, -1
// between free neighbours), with the wave function zero in walls and beyond the border.
// The region may fall apart into pieces; each is a block of its own. A potential adds its
// value at each free cell to the diagonal: `onsite`, side * side values in the scale of H
// (row 0 at the top; walls' values unused), empty for none.
#pragma once
#include <vector>

#include "lattice/lattice_matrix.h"
#include "lattice/peierls.h"

namespace veltrim::detail {

struct FreeRegion {
    int side = 0;
    std::vector<int> cell;    // unknown p is cell[p] (row * side + column)
    std::vector<int> unknown; // of each cell, or -1 for a wall cell
    int Cells() const { return int(cell.size()); }
};

// The free cells of a wall map.
int FreeCells(const LatticeWalls& walls);

// The free cells numbered in the order given (a permutation of all cells; empty: row by
// row), walls left out.
FreeRegion FreeRegionOf(const LatticeWalls& walls, const std::vector<int>& order);

// The lower triangle of the free cells' Hamiltonian in the region's numbering.
LowerMatrix AssembleFreeMatrix(const FreeRegion& region, const std::vector<double>& onsite = {});
// The same in a magnetic field: the hop between free neighbours is the Peierls one,
// H[p][q] = phases.Hop(cell[q], cell[p]); the same diagonal and pattern.
ComplexLowerMatrix AssembleFreeMatrix(const FreeRegion& region, const PeierlsPhases& phases,
                                      const std::vector<double>& onsite = {});

// y = H x on the lattice rows r0 ... r1-1, x and y one value per cell (walls hold 0 in x
// and get 0 in y); y gets (r1 - r0) * side values. onsite: null for none.
void ApplyFreeRows(const LatticeWalls& walls, const double* x, int r0, int r1, double* y,
                   const double* onsite = nullptr);

// A lower bound of the lowest eigenvalue: each piece of the region lies inside its
// bounding rectangle, whose empty lattice has the lowest level
// 4 - 2cos(pi/(w+1)) - 2cos(pi/(h+1)), and cutting cells away only raises the levels.
// A potential moves each piece's levels up by at least its least value there (Weyl's
// inequality), which may be negative. 0 for a region without a free cell.
double LowestLevelBound(const LatticeWalls& walls, const std::vector<double>& onsite = {});

// The largest of the potential's values on the free cells (0 without one): with
// Gershgorin's 8, every level lies below 8 plus that.
double HighestOnsite(const LatticeWalls& walls, const std::vector<double>& onsite);

} // namespace veltrim::detail

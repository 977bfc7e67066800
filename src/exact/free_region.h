// SPDX-License-Identifier: GPL-3.0-or-later
// The exact problem's unknowns: the free cells of a wall map. Wall cells carry no state, so
// the Hamiltonian is the five-point operator on the free cells alone (diagonal 4, -1
// between free neighbours), with the wave function zero in walls and beyond the border.
// The region may fall apart into pieces; each is a block of its own.
#pragma once
#include <vector>

#include "exact/lattice_matrix.h"

struct FreeRegion {
    int side = 0;
    std::vector<int> cell;    // unknown p is cell[p] (row * side + column)
    std::vector<int> unknown; // of each cell, or -1 for a wall cell
    int Cells() const { return int(cell.size()); }
};

// The free cells numbered in the order given (a permutation of all cells; empty: row by
// row), walls left out.
FreeRegion FreeRegionOf(const LatticeWalls& walls, const std::vector<int>& order);

// The lower triangle of the free cells' Hamiltonian in the region's numbering.
LowerMatrix AssembleFreeMatrix(const FreeRegion& region);

// y = H x on the lattice rows r0 ... r1-1, x and y one value per cell (walls hold 0 in x
// and get 0 in y); y gets (r1 - r0) * side values.
void ApplyFreeRows(const LatticeWalls& walls, const double* x, int r0, int r1, double* y);

// A lower bound of the lowest eigenvalue: each piece of the region lies inside its
// bounding rectangle, whose empty lattice has the lowest level
// 4 - 2cos(pi/(w+1)) - 2cos(pi/(h+1)), and cutting cells away only raises the levels.
// 0 for a region without a free cell.
double LowestLevelBound(const LatticeWalls& walls);

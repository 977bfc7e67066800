// SPDX-License-Identifier: GPL-3.0-or-later
#include "solver/hamiltonian.h"

using veltrim::detail::WALL_COUPLING;

// Sets each link to its open value first and then overwrites those touching a wall, so the wall
// pass must come last.
void AssembleHamiltonian(int n, const CellMap& cell, Block& diagonal, double (&couplingX)[MAX_SIDE][MAX_SIDE - 1],
                         Block& couplingY)
{
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            diagonal[j][i] = 4.0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n - 1; ++i)
            couplingX[j][i] = -1.0;
    // Row n-1 stays unwritten here; InvertBlocks fills it with 1.0.
    for (int j = 0; j < n - 1; ++j)
        for (int i = 0; i < n; ++i)
            couplingY[j][i] = -1.0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // The map is indexed column first, the matrices row first.
            if (cell[i][j] != CELL_WALL)
                continue;
            if (j < n - 1)
                couplingY[j][i] = WALL_COUPLING;
            if (j > 0)
                couplingY[j - 1][i] = WALL_COUPLING;
            if (i < n - 1)
                couplingX[j][i] = WALL_COUPLING;
            // Entry i-1 links columns i-1 and i: a wall at i = 3 weakens entries 2 and 3.
            if (i > 0)
                couplingX[j][i - 1] = WALL_COUPLING;
        }
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The five-point lattice Hamiltonian of a wall map: diagonal 4 for every cell, -1 between
// neighbours, and a tiny coupling instead of -1 wherever a wall takes part, so the block
// inversion never divides by zero and a wall cell is left almost isolated.
#pragma once
#include "lattice/wall_coupling.h"
#include "solver/lattice.h"

// Writes the active ranges only: diagonal N x N, couplingX N x (N-1), couplingY rows 0..N-2.
void AssembleHamiltonian(int n, const CellMap& cell, Block& diagonal, double (&couplingX)[MAX_SIDE][MAX_SIDE - 1],
                         Block& couplingY);

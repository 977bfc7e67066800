// SPDX-License-Identifier: GPL-3.0-or-later
// The Peierls hops of a magnetic field on the lattice, one for each cell's right and
// lower neighbour, taken once: the products with H of the states' residuals and Rayleigh
// quotients read them instead of working out a phase for every bond of every state.
#pragma once
#include <complex>
#include <vector>

#include "lattice/lattice_matrix.h"
#include "lattice/peierls.h"

namespace veltrim::detail {

struct BondHops {
    // right[cell] = H[cell + 1][cell], down[cell] = H[cell + side][cell]; empty without a
    // magnetic field.
    std::vector<std::complex<double>> right, down;
    bool Empty() const { return right.empty(); }
};

BondHops BondHopsOf(const LatticeWalls& walls, const PeierlsPhases& phases);

} // namespace veltrim::detail

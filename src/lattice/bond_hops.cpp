// SPDX-License-Identifier: GPL-3.0-or-later
#include "lattice/bond_hops.h"

#include <cstddef>

namespace veltrim::detail {

// Stores each bond's hop under its left or upper cell, so later products need no phase work.
BondHops BondHopsOf(const LatticeWalls& walls, const PeierlsPhases& phases)
{
    const int side = walls.side;
    const std::size_t cells = std::size_t(side) * side;
    BondHops h;
    // Bonds at walls or past the border are never visited and keep this zero.
    h.right.assign(cells, 0.0);
    h.down.assign(cells, 0.0);
    ForPeierlsBonds(walls, phases, [&](int from, int to, std::complex<double> hop) {
        (to == from + 1 ? h.right : h.down)[std::size_t(from)] = hop;
    });
    return h;
}

} // namespace veltrim::detail

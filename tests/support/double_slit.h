// SPDX-License-Identifier: GPL-3.0-or-later
// A wall across the unit square at x = 0.45 with two slits in it, symmetric about
// y = 0.5: the lattice the motion's tests and benchmarks send packets through.
#pragma once
#include <cmath>
#include <cstddef>

#include "lattice/lattice_matrix.h"

using veltrim::detail::LatticeWalls;

struct SlitGeometry {
    double wallX = 0.45;     // the wall's middle
    double thickness = 0.02; // of the wall
    double separation = 0.2; // between the slits' middles
    double width = 0.04;     // of each slit
};

inline LatticeWalls DoubleSlit(int side, const SlitGeometry& g = SlitGeometry())
{
    LatticeWalls w;
    w.side = side;
    w.wall.assign(std::size_t(side) * side, 0);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const double x = double(c + 1) / (side + 1), y = 1.0 - double(r + 1) / (side + 1);
            const bool inWall = std::fabs(x - g.wallX) <= 0.5 * g.thickness;
            const bool inSlit = std::fabs(std::fabs(y - 0.5) - 0.5 * g.separation) < 0.5 * g.width;
            w.wall[std::size_t(r) * side + c] = inWall && !inSlit;
        }
    return w;
}

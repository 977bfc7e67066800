// SPDX-License-Identifier: GPL-3.0-or-later
// Wall maps the exact solver's tests share: the empty lattice, equal rooms (levels of high
// multiplicity) and a room with walls across it (a lopsided tree, no symmetry).
#pragma once
#include <cmath>
#include <cstddef>

#include "lattice/lattice_matrix.h"

using veltrim::detail::LatticeWalls;

inline LatticeWalls Empty(int side)
{
    LatticeWalls w;
    w.side = side;
    w.wall.assign(std::size_t(side) * side, 0);
    return w;
}

// count x count equal square rooms of `room` cells a side, one wall cell between them:
// every level of a room comes count^2 times.
inline LatticeWalls EqualRooms(int count, int room)
{
    const int side = count * (room + 1) - 1;
    LatticeWalls w = Empty(side);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            w.wall[std::size_t(r) * side + c] = r % (room + 1) == room || c % (room + 1) == room;
    return w;
}

// Walls across the lattice, so the factor's tree is lopsided (its subtrees differ in size
// and the separators above them in shape) and the levels have no symmetry.
inline LatticeWalls Lopsided(int side)
{
    LatticeWalls w = Empty(side);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const bool across = r == side / 3 && c > side / 5;
            const bool down = c == 2 * side / 3 && r > side / 2 && r < side - 4;
            w.wall[std::size_t(r) * side + c] = across || down;
        }
    return w;
}

// A square ring: the cells within `hole` of the centre are walls.
inline LatticeWalls Ring(int side, int hole)
{
    LatticeWalls w = Empty(side);
    const double mid = (side - 1) / 2.0;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            if (std::fabs(r - mid) <= hole && std::fabs(c - mid) <= hole)
                w.wall[std::size_t(r) * side + c] = 1;
    return w;
}

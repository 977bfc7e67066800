// SPDX-License-Identifier: GPL-3.0-or-later
// The continuum region a wall map stands for, as far as Weyl's law needs it: its area and
// the length of its boundary, in cells.
//
// A free cell's neighbour that is a wall or lies outside the lattice carries psi = 0 at its
// centre, so the Dirichlet boundary runs through the centres of those cells, half a cell
// beyond the free ones: the empty N x N lattice is the square of side N + 1, which its
// levels 4 - 2cos(p pi/(N+1)) - 2cos(q pi/(N+1)) confirm. Moving every boundary edge of the
// free cells out by half a cell gives, with F free cells, E boundary edges and the corners
// where the outline turns outwards (convex) or inwards (concave):
//   area      F + E/2 + (convex - concave)/4
//   perimeter E + convex - concave
// exact for any outline made of lattice lines (rectangles, L-shapes, rooms with pillars).
//
// A slanted or curved wall is drawn as a staircase, and its long waves do not see the
// steps. Along a 45-degree staircase the centres of the wall cells beside free cells lie on
// one line, the lattice is symmetric under the reflection in it, and the region's levels
// are exactly the odd levels of the region reflected: the boundary is that line, not the
// steps. In general the boundary runs through the centres of the wall cells beside free
// cells; at each outward corner of a staircase (inward corners at the far end of both its
// edges, one of them a cell long) the wall cell diagonal to it is no such cell, and the
// boundary cuts across the corner: half a cell less area, 2 - sqrt(2) less length. A corner
// between two longer edges, such as a rectangle's, stays sharp: there the rows of wall
// cells on both sides are mirror lines of the lattice. On quarter discs drawn on the
// lattice the dense levels bear this out: their count follows Weyl's law with these terms
// with no drift, to the constant of the corners, where the uncut staircase is off by a
// tenth of its perimeter.
#pragma once
#include <cstdint>

namespace veltrim::detail {

struct RegionOutline {
    int freeCells = 0;
    int edges = 0;   // between a free cell and a wall or the outside
    int convex = 0;  // corners turning outwards (one free cell of the four around a point)
    int concave = 0; // corners turning inwards (three of the four)
    int steps = 0;   // outward corners of staircases, cut across
    double area = 0;
    double perimeter = 0;
};

// wall: side * side cells row by row, non-zero for a wall cell.
RegionOutline MeasureOutline(int side, const std::uint8_t* wall);

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// The lattice Hamiltonian of a wall map of any side as a sparse symmetric matrix: the same
// diagonal, neighbour couplings and wall coupling as the window's solver assembles, one
// unknown per cell, stored as its lower triangle in compressed columns.
#pragma once
#include <complex>
#include <cstdint>
#include <vector>

namespace veltrim::detail {

// Cells are numbered row by row from the top-left, cell = row * side + column; a non-zero
// wall entry marks a wall cell.
struct LatticeWalls {
    int side = 0;
    std::vector<std::uint8_t> wall; // side * side
};

// f(other) for each neighbour of cell inside the lattice, in the order left, right, up,
// down: the five-point stencil's couplings.
template <class F>
void ForNeighbours(int side, int cell, F&& f)
{
    const int r = cell / side, c = cell % side;
    if (c > 0)
        f(cell - 1);
    if (c + 1 < side)
        f(cell + 1);
    if (r > 0)
        f(cell - side);
    if (r + 1 < side)
        f(cell + side);
}

// Lower triangle (row >= column) of H in compressed-column form, rows sorted in each column.
// T is double, or std::complex<double> for a Hermitian H in a magnetic field: value is then
// H[row][column], whose mirror H[column][row] is its conjugate, and the diagonal is real.
template <class T>
struct LowerMatrixOf {
    using Scalar = T;
    int n = 0;
    std::vector<int> colStart; // n + 1
    std::vector<int> row;
    std::vector<T> value;
};
using LowerMatrix = LowerMatrixOf<double>;
using ComplexLowerMatrix = LowerMatrixOf<std::complex<double>>;

// H with its unknowns renumbered: unknown p is cell order[p]. An empty order keeps the
// cells' own numbering.
LowerMatrix AssembleLatticeMatrix(const LatticeWalls& walls, const std::vector<int>& order);

} // namespace veltrim::detail

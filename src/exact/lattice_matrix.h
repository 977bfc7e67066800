// The lattice Hamiltonian of a wall map of any side as a sparse symmetric matrix: the same
// diagonal, neighbour couplings and wall coupling as the window's solver assembles, one
// unknown per cell, stored as its lower triangle in compressed columns.
#pragma once
#include <cstdint>
#include <vector>

// Cells are numbered row by row from the top-left, cell = row * side + column; a non-zero
// wall entry marks a wall cell.
struct LatticeWalls {
    int side = 0;
    std::vector<std::uint8_t> wall; // side * side
};

// Lower triangle (row >= column) of H in compressed-column form, rows sorted in each column.
struct LowerMatrix {
    int n = 0;
    std::vector<int> colStart; // n + 1
    std::vector<int> row;
    std::vector<double> value;
};

// H with its unknowns renumbered: unknown p is cell order[p]. An empty order keeps the
// cells' own numbering.
LowerMatrix AssembleLatticeMatrix(const LatticeWalls& walls, const std::vector<int>& order);

// y = H x in the cells' own numbering, straight from the wall map (used for residuals).
void ApplyLatticeMatrix(const LatticeWalls& walls, const double* x, double* y);

// The same for the lattice rows r0 ... r1-1 alone: y gets (r1 - r0) * side values.
void ApplyLatticeRows(const LatticeWalls& walls, const double* x, int r0, int r1, double* y);

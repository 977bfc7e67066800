// SPDX-License-Identifier: GPL-3.0-or-later
// What is said of a potential V on its lattice (made by veltrim::Region from a formula,
// a picture or both): side * side values in the energy unit, row by row from the top
// (row 0 at the top, as the panels show it), 0 in walls.
//
// Coordinates: the lattice spans the unit square; cell (column c, row r) has its centre
// at x = (c+1)/(N+1) from the left and y = 1 - (r+1)/(N+1) from the bottom, and the wave
// function vanishes on the square's border and in walls. Energies are (N+1)^2 lambda /
// pi^2 for an eigenvalue lambda of the lattice's H, i.e. in units of pi^2 hbar^2 /
// (2 m L^2) for a square of side L (an empty square gives about m^2 + n^2); V in that
// unit enters H as V pi^2 / (N+1)^2 on the diagonal of each free cell.
#pragma once
#include <string>
#include <vector>

#include "lattice/lattice_matrix.h"

namespace veltrim::detail {

// The least and the largest value on the free cells (NaN, NaN without a free cell).
void FieldRange(const std::vector<double>& field, const LatticeWalls& walls, double& least, double& most);

// A fingerprint of the values (their bits), so that slices of one field can be told
// from another's.
std::string FieldHash(const std::vector<double>& field);

} // namespace veltrim::detail

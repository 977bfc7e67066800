// SPDX-License-Identifier: GPL-3.0-or-later
// Every level of a small lattice in a magnetic field, by LAPACK's Hermitian eigensolvers.
// Numbered row by row, the free cells' Peierls matrix has a bandwidth of at most N (a
// cell's lower neighbour is at most N cells on), so the band solver's reduction to
// tridiagonal form costs n^2 N against the dense one's n^3.
#pragma once
#include <vector>

#include "lattice/peierls.h"

namespace veltrim::detail {

enum class HermitianSolver {
    Band,  // zhbevd on the lower band
    Dense, // zheevd on the lower triangle
};

// The eigenvalues of H, ascending, in the scale of H: the free cells of `walls`
// numbered row by row, diagonal 4 plus onsite (side * side values or empty), the Peierls
// hops of the field in the LandauX gauge. False when LAPACK fails (never for a Hermitian
// matrix of finite values).
bool PeierlsLevels(const LatticeWalls& walls, const std::vector<double>& onsite, const MagneticLattice& field,
                   HermitianSolver solver, std::vector<double>& lambda);

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// A state as the exact solver hands it out: from the solver's numbering of the free cells
// into the lattice's cells, zero in walls, unit length with its largest-magnitude
// component positive, and how well it solves H v = lambda v.
#pragma once
#include <complex>
#include <cstddef>
#include <vector>

#include "lattice/bond_hops.h"
#include "exact/free_region.h"

namespace veltrim::detail {

// Rows of the lattice whose H v is taken at a time; scratch holds that many rows.
constexpr int kResidualRows = 16;

// Writes the state (column: region.Cells() values) into v (side * side values) and gives
// |H v - lambda v|. scratch: kResidualRows * side values. With rayleigh, lambda is first
// replaced by the state's Rayleigh quotient v^T H v, given there: its error goes with the
// square of the residual, where a shift-invert eigenvalue's goes with the residual
// scaled by the shift's distance. onsite: the potential in H's scale (see free_region.h),
// null for none.
double PlaceState(const LatticeWalls& walls, const FreeRegion& region, const double* column, double lambda, double* v,
                  double* scratch, double* rayleigh = nullptr, const double* onsite = nullptr);

// |H v - lambda v| of a state v already on the lattice (side * side values, 0 in walls).
// scratch and onsite as for PlaceState.
double StateResidual(const LatticeWalls& walls, const double* v, double lambda, double* scratch,
                     const double* onsite = nullptr);

// The same for a complex state in a magnetic field, whose hops are `hops`: v and scratch
// of complex values, the Rayleigh quotient v^H H v, and the phase that makes the
// largest-modulus component real and positive.
double PlaceState(const LatticeWalls& walls, const FreeRegion& region, const BondHops& hops,
                  const std::complex<double>* column, double lambda, std::complex<double>* v,
                  std::complex<double>* scratch, double* rayleigh = nullptr, const double* onsite = nullptr);
double StateResidual(const LatticeWalls& walls, const BondHops& hops, const std::complex<double>* v, double lambda,
                     std::complex<double>* scratch, const double* onsite = nullptr);

// y = H x on the lattice rows r0 ... r1-1 in a magnetic field, as ApplyFreeRows.
void ApplyMagneticRows(const LatticeWalls& walls, const BondHops& hops, const std::complex<double>* x, int r0, int r1,
                       std::complex<double>* y, const double* onsite = nullptr);

// |H v - lambda v| beyond which a state was not solved for well enough (the solver's
// tolerance leaves far less), for a matrix of the walls' size, 8; a potential's scales it.
constexpr double kResidualLimit = 1e-6;
// The limit for the potential in H's scale (empty: none).
double ResidualLimit(const std::vector<double>& onsite);

// Unit length, and the sign that makes the largest-magnitude component positive (the
// first such one when several tie).
void FixStateVector(double* v, std::size_t count);
// Unit length, and the phase that makes the largest-modulus component (the first of
// those that tie) real and positive.
void FixStateVector(std::complex<double>* v, std::size_t count);

} // namespace veltrim::detail

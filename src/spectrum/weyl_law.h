// SPDX-License-Identifier: GPL-3.0-or-later
// The smooth count of levels below a lattice eigenvalue, and how far up the lattice still
// behaves like the continuum.
//
// A plane wave of wavenumber k has lattice eigenvalue 4 - 2cos(kx) - 2cos(ky), which is k^2
// only for k -> 0. Counting the plane waves below lambda over all directions gives the
// continuum count at the k^2 whose disc has the same area as the lattice's contour:
// averaging the contour's radius over the directions,
//   k^2 = lambda + lambda^2/16 + 5 lambda^3/768 + O(lambda^4),
// which matches the lattice's integrated density of states to 1e-4 of itself at the cut
// below. Weyl's law for a Dirichlet region of area A and perimeter P is then
//   N(lambda) = (A k^2 - P k) / (4 pi),
// without the constant of corners and curvature, which shifts the staircase but not its
// spacings.
//
// The levels are those of the continuum region only while the waves are long against a
// cell, which is where the lattice is isotropic: at the cut, the k^2 of a wave along a
// lattice axis and of one along a diagonal, at the same lambda, differ by 2 % (k by 1 %).
// That is lambda = 0.446, a wavelength of 9.3 cells: the usual ten points per wavelength of
// a difference scheme. Above it the spectrum is the lattice's own, not the region's.
#pragma once

namespace veltrim::detail {

// k^2 of the continuum wave counted as the lattice's at lambda.
double ContinuumWavenumberSquared(double lambda);

// Weyl's smooth count at lambda (0 below lambda = 0).
double WeylCount(double lambda, double area, double perimeter);

// The area term alone.
double WeylAreaCount(double lambda, double area);

// The lambda below which the lattice is the continuum to 2 % (see above).
double ContinuumCut();

} // namespace veltrim::detail

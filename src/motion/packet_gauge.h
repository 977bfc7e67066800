// SPDX-License-Identifier: GPL-3.0-or-later
// The gauge a packet is laid in. In a magnetic field a packet's k is its kinetic
// momentum p - A, which it is only where the vector potential vanishes: the packet is
// laid in the symmetric gauge about its centre, A = (b/2) (-(y - y0), x - x0), and moved
// into the operator's gauge. Both put the same flux through every plaquette, so they
// differ by a gauge change chi, theta_op(a -> b) = theta_sym(a -> b) + chi_b - chi_a, and
// the packet exp(i k.r) g(r) of the symmetric gauge is exp(i chi) exp(i k.r) g(r) in the
// operator's. Then it starts at the group velocity of k whatever gauge the operator uses.
//
// Only the uniform flux moves: a tube's Aharonov-Bohm phase cannot be gauged away, and
// its cut stays where the operator's gauge puts it (a packet is best started away from
// the tubes and their cuts).
#pragma once
#include <vector>

#include "motion/energy_operator.h"

namespace veltrim::detail {

// chi / (2 pi) on every cell (walls too), in [-1/2, 1/2], zero at the cell nearest
// (x0, y0); empty without a uniform flux. It is summed along the bonds, since any path
// gives the same where the fluxes agree: along the centre's row, then up and down each
// column, each bond's term the difference of two phases of at most half a turn.
std::vector<double> PacketGaugeTurns(const MotionOperator& op, double x0, double y0);

// The phase, in turns, of the hop from cell a to its neighbour b in the symmetric gauge
// about (x0, y0) for alpha flux quanta through each plaquette: the line integral of A
// along the bond, exact for a linear A.
double SymmetricTurns(int side, double alpha, double x0, double y0, int from, int to);

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// The states a motion starts from: a Gaussian wave packet, or the user's own array.
#pragma once
#include "motion/energy_operator.h"
#include "motion/wave.h"

namespace veltrim::detail {

// psi ~ exp(-((x - x0)^2 + (y - y0)^2) / (4 sigma^2)) exp(i pi (kx x + ky y)) in the unit
// square's coordinates (exact/cell_centres.h): |psi|^2 is a Gaussian of width sigma
// about (x0, y0), and the plane wave of wave number pi k has the energy kx^2 + ky^2 in
// the energy unit, which is then about the packet's mean energy. In a magnetic field k is
// the kinetic momentum: the packet is laid in the gauge whose vector potential vanishes
// at its centre (motion/packet_gauge.h), so it starts at the velocity 2k/pi, as without.
struct GaussianPacket {
    double x0 = 0.5, y0 = 0.5;
    double kx = 0.0, ky = 0.0;
    double sigma = 0.1;
};

enum class PacketProblem {
    None,
    OutsideSquare, // x0 or y0 not strictly inside (0, 1)
    InWall,        // the cell nearest the centre is a wall
    BadWidth,      // sigma not positive (or not finite)
};

PacketProblem CheckPacket(const MotionOperator& op, const GaussianPacket& packet);

// The packet on the free cells, zero on walls, of unit norm (CheckPacket must pass).
Wave MakePacket(const MotionOperator& op, const GaussianPacket& packet);

// Zeroes the walls and scales to unit norm on the free cells; false when nothing is left
// there, or a free cell's value is not finite.
bool NormaliseOnFreeCells(const MotionOperator& op, Wave& psi);

} // namespace veltrim::detail

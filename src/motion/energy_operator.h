// SPDX-License-Identifier: GPL-3.0-or-later
// The Hamiltonian of motion in the energy unit of the panels (an empty square gives about
// m^2 + n^2): H_E = (N+1)^2/pi^2 H + V, with H the free cells' five-point operator of the
// exact solver (diagonal 4, -1 between free neighbours, zero in walls and beyond the
// border) and V an optional potential per cell in the same unit. Time is then measured in
// units of hbar over that energy unit.
#pragma once
#include <cstdint>
#include <vector>

#include "lattice/lattice_matrix.h"
#include "motion/wave.h"

namespace veltrim::detail {

struct MotionOperator {
    int side = 0;
    double scale = 0.0;             // (N+1)^2 / pi^2, EnergyPerLambda (lattice/energy_unit.h)
    std::vector<std::uint8_t> open; // 1 on a free cell, 0 on a wall
    std::vector<double> potential;  // empty: none; else per cell, 0 in walls
    // An interval that holds every eigenvalue of H_E: the region's lowest level bound
    // (exact/free_region.h) and, the lattice being bipartite, its mirror 8 - bound, each
    // widened by the potential's extremes.
    double lowest = 0.0, highest = 0.0;
    int freeCells = 0;
};

// The operator of a wall map of side 2 or more, with a potential of side * side values
// in the energy unit (row 0 at the top; values in walls are ignored) or none (empty).
MotionOperator MakeMotionOperator(const LatticeWalls& walls, std::vector<double> potential = {});

// out = H_E in, on the pool's threads; the same bits for any thread count. Wall cells of
// `in` must hold zero; they get zero in `out`.
void ApplyEnergy(const MotionOperator& op, const Wave& in, Wave& out);

} // namespace veltrim::detail

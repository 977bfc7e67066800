// SPDX-License-Identifier: GPL-3.0-or-later
// What a frame of the motion is measured by: its norm, its mean energy and its mean
// position, in the coordinates of the unit square (x from the left, y from the bottom).
#pragma once
#include <vector>

#include "lattice/cell_centres.h"
#include "motion/energy_operator.h"
#include "motion/wave.h"

namespace veltrim::detail {

struct Observables {
    double norm = 0.0;   // sum of |psi|^2 over the cells
    double energy = 0.0; // <psi|H_E|psi> / norm
    double x = 0.0, y = 0.0; // sums of x |psi|^2 and y |psi|^2, over norm
};

// Each row's sums come from one thread, in the order of its cells, and the rows are added
// in order, so the numbers are the same for any thread count. The energy is a sum of
// squares, (N+1)^2/pi^2 (sum over neighbouring free cells of |psi_a - psi_b|^2 plus
// (4 - free neighbours) |psi|^2 over each free cell) + sum V |psi|^2, in a magnetic field
// with |psi_b - exp(i theta(a -> b)) psi_a|^2 on each bond, which keeps its
// digits where psi varies slowly. rows: work space, resized as needed.
Observables Measure(const MotionOperator& op, const Wave& psi, std::vector<double>& rows);

} // namespace veltrim::detail

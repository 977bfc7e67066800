// SPDX-License-Identifier: GPL-3.0-or-later
// The window's lattice keeps its wall cells as unknowns, coupled to their neighbours by a
// tiny bond instead of -1, so that its block inversion never divides by zero and a wall
// cell is left almost isolated. The exact engine's full-lattice matrix uses the same bond.
#pragma once

namespace veltrim::detail {

constexpr double WALL_COUPLING = -1e-8;

} // namespace veltrim::detail

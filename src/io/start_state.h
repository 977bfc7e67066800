// SPDX-License-Identifier: GPL-3.0-or-later
// The state a motion starts from when the user gives one: a complex (N, N) NumPy array,
// [row][column] with row 0 at the top, as --vectors and --frames-npy write them.
#pragma once
#include <string>

#include "veltrim/motion.h"

namespace veltrim::detail {

// Reads complex128 (or complex64, widened) in either order: side x side values as they
// stand, walls and all. Throws Error: CannotRead, BadFile, BadShape.
WaveFunction ReadStartState(const std::string& path, int side);

} // namespace veltrim::detail

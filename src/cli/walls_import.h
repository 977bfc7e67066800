// SPDX-License-Identifier: GPL-3.0-or-later
// The walls of --potential as a run reads them: the BMP sampled onto the run's side by the
// window's import rule, or a free lattice without one. A refused file is one English line
// that names it and its real cause (the library's words, veltrim/error.h).
#pragma once
#include <optional>
#include <string>

#include "veltrim/region.h"

// The region of the run's walls (no field); nothing, with the line in message, when the
// file is refused.
std::optional<veltrim::Region> LoadRegion(const std::string& potential, int nSide, std::string& message);

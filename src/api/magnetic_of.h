// SPDX-License-Identifier: GPL-3.0-or-later
// A region's magnetic field as the lattice takes it: the flux through each plaquette and
// each tube at its plaquette.
#pragma once
#include "lattice/peierls.h"
#include "veltrim/region.h"

namespace veltrim::detail {

MagneticLattice MagneticOf(const Region& region);

} // namespace veltrim::detail

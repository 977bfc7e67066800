// SPDX-License-Identifier: GPL-3.0-or-later
#include "api/magnetic_of.h"

namespace veltrim::detail {

// Copies the region's flux per plaquette and moves each tube from its point to the nearest
// plaquette, one entry per tube, so two tubes at one plaquette stay two entries.
MagneticLattice MagneticOf(const Region& region)
{
    MagneticLattice m;
    m.alpha = region.Alpha();
    for (const FluxTube& t : region.Tubes()) {
        const Plaquette p = TubePlaquette(t.x, t.y, region.Side());
        m.tubes.push_back({p.row, p.column, t.flux});
    }
    return m;
}

} // namespace veltrim::detail

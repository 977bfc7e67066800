// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/magnetic_field.h"

// The region is set in both cases, so a field it held before does not outlast options that have
// none.
void PrepareMagnetic(const MagneticOptions& opt, veltrim::Region& region)
{
    if (opt.Any())
        region.SetMagnetic(opt.flux, opt.tubes);
    else
        region.ClearMagnetic();
}

std::optional<veltrim::MagneticFacts> MagneticReport(const MagneticOptions& opt, const veltrim::Region& region)
{
    // Asks the region and not the options, so PrepareMagnetic must have run first; the options add
    // only the tesla.
    if (!region.IsMagnetic())
        return std::nullopt;
    veltrim::MagneticFacts m;
    m.flux = region.Flux();
    if (opt.bTesla)
        m.tesla = opt.tesla;
    m.tubes = region.Tubes();
    m.hash = region.MagneticHash();
    return m;
}

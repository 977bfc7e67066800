// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/walls_import.h"

#include "veltrim/error.h"

// Gives the region for a potential's path: a plain one when the path is empty, nullopt and a
// message when reading throws veltrim::Error.
std::optional<veltrim::Region> LoadRegion(const std::string& potential, int nSide, std::string& message)
{
    if (potential.empty())
        return veltrim::Region(nSide);
    try {
        return veltrim::Region::FromBmp(potential, nSide);
    } catch (const veltrim::Error& e) {
        message = veltrim::Describe(e);
        return std::nullopt;
    }
}

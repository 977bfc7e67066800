// SPDX-License-Identifier: GPL-3.0-or-later
// The magnetic field of an exact run or a motion: given to the run's region from the
// options, and its description in the report.
#pragma once
#include <optional>

#include "cli/options.h"
#include "veltrim/region.h"
#include "veltrim/report.h"

// Gives the region the options' magnetic field (none without one). The options have
// been checked, so the region takes it as it is.
void PrepareMagnetic(const MagneticOptions& opt, veltrim::Region& region);

// The report's "magnetic": the region's flux and tubes, the tesla it was given in. None
// without a magnetic field.
std::optional<veltrim::MagneticFacts> MagneticReport(const MagneticOptions& opt, const veltrim::Region& region);

// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's iteration and the exact solve leave for the outputs of a run: the
// runs fill them, the writers (the report among them) read them.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "veltrim/exact.h"
#include "veltrim/region.h"
#include "veltrim/statistics.h"

struct IterationResult {
    std::vector<std::vector<double>> passEnergies; // passes 0 ... P, K energies each
};

struct ExactRunResult {
    veltrim::Region region{veltrim::kMinSide}; // the lattice it ran on, with its field
    veltrim::Spectrum spectrum;
    std::optional<veltrim::Statistics> statistics; // with --statistics
    std::string vectorsError; // why --vectors ended early, told once the run has ended
};

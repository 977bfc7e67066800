// SPDX-License-Identifier: GPL-3.0-or-later
// The potential of an exact run or a motion: made from the options on the run's region,
// its values written with --potential-out, and its description in the report.
#pragma once
#include <optional>
#include <string>

#include "cli/options.h"
#include "veltrim/region.h"
#include "veltrim/report.h"

// Gives the region the field of the options (none without one). The exit status: 0, else
// that of the failure, whose line has been printed: 2 for a formula that is not one, 1
// for a value that is not finite or a picture that cannot be read.
int PrepareField(const FieldOptions& opt, veltrim::Region& region);

// The run's lattice (--potential's walls, or none) with the options' field, for a run that
// needs a free cell. Empty after the failure's line has been printed; status is then its
// exit status.
std::optional<veltrim::Region> RegionOfRun(const CommonOptions& common, const FieldOptions& field, int& status);

// --potential-out: the field as a float64 .npy of shape (N, N), row 0 at the top.
bool WritePotentialNpy(const std::string& path, const veltrim::Region& region, std::string& error);

// The report's "field": how it was given, its least and largest value on the free cells,
// its hash. None without a field.
std::optional<veltrim::FieldFacts> FieldReport(const FieldOptions& opt, const veltrim::Region& region);

// SPDX-License-Identifier: GPL-3.0-or-later
// The --json report of the window's iteration, of the exact solve, or of both, assembled
// from what they left; the document itself is the library's (veltrim/report.h).
#pragma once
#include <string>

#include "cli/options.h"
#include "cli/run_results.h"
#include "veltrim/report.h"

// The report of the run's options and results; exact null without an exact solve. The
// states' .npy is the caller's to name.
veltrim::Report ReportOfRun(const BatchOptions& opt, const IterationResult& iteration, const ExactRunResult* exact);

// The report as the run's outputs are written; false with the line in error.
bool WriteRunReport(const std::string& path, const veltrim::Report& report, std::string& error);

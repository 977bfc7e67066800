// SPDX-License-Identifier: GPL-3.0-or-later
// The --json report of the window's iteration, of the exact solve, or of both, assembled
// from what they left; the document itself is the library's (io/json_report.h).
#pragma once
#include <string>

#include "cli/options.h"
#include "io/json_report.h"

using veltrim::detail::RunReport;

struct ExactRunResult;
struct IterationResult;

// The report of the run's options and results; exact null without an exact solve. It
// points into exact, which must outlive it. The states' .npy is the caller's to name.
RunReport ReportOfRun(const BatchOptions& opt, const IterationResult& iteration, const ExactRunResult* exact);

// The report as the run's outputs are written; false with the line in error.
bool WriteRunReport(const std::string& path, const RunReport& report, std::string& error);

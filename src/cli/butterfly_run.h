// SPDX-License-Identifier: GPL-3.0-or-later
// --butterfly: every level of a small lattice for each flux of the sweep, as a picture and
// a report.
#pragma once
#include "cli/options.h"
#include "cli/run_outputs.h"

// The exit status.
int RunButterfly(const BatchOptions& opt, RunOutputs& outputs);

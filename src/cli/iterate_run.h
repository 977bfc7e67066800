// SPDX-License-Identifier: GPL-3.0-or-later
// The window's iteration as veltrim-batch runs it: the program's own view on the headless
// host, a line of energies for every rendered pass, and with --timing how long the
// inversion and a pass took.
#pragma once
#include "cli/options.h"
#include "cli/run_results.h"

class BatchWindow;
class RunOutputs;

// The passes in window, its walls first imported from --potential. The exit status: 0,
// or 1 with the import's line on stderr.
int RunPasses(const CommonOptions& common, const IterationOptions& iteration, BatchWindow& window,
              IterationResult& result);

// The iteration alone, then its outputs: the last pass's states (--vectors), the window
// (--png) and the report (--json). The exit status, messages on stderr.
int RunIterate(const BatchOptions& opt, RunOutputs& outputs);

// SPDX-License-Identifier: GPL-3.0-or-later
// --merge: the reports of slices of one lattice's spectrum, joined into the report of the
// whole range, once their certified counts are seen to meet end to end.
#pragma once
#include "cli/options.h"

class RunOutputs;

// The exit status: 0, or 1 with one line on stderr for each fault. The outputs are the
// run's (--json, --vectors), already checked.
int RunMerge(const MergeOptions& merge, RunOutputs& outputs);

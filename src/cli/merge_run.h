// SPDX-License-Identifier: GPL-3.0-or-later
// --merge: the reports of slices of one lattice's spectrum, joined into the report of the
// whole range, once each is seen to prove itself and their certified counts to meet end
// to end; with --verify, proved again on the lattice of the options.
#pragma once
#include "cli/options.h"

class RunOutputs;

// The exit status: 0, or 1 with one line on stderr for each fault. The outputs are the
// run's (--json, --vectors), already checked.
int RunMerge(const BatchOptions& opt, RunOutputs& outputs);

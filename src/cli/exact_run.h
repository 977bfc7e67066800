// SPDX-License-Identifier: GPL-3.0-or-later
// veltrim-batch --exact: the exact states of the lattice, the K lowest or every level
// below an energy or in a slice, each answer with its certificate; after the window's
// iteration when --passes is given too, on the walls of its view.
#pragma once
#include "cli/options.h"

class RunOutputs;

// The whole run, its outputs checked by the caller and written here at its end (the
// states' .npy is opened once their number is known and filled as slices come); returns
// the exit status (messages on stderr).
int RunExact(const BatchOptions& opt, RunOutputs& outputs);

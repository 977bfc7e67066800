// SPDX-License-Identifier: GPL-3.0-or-later
// veltrim-batch --evolve: a wave packet (or a given state) moving through the lattice,
// exp(-i t H_E) psi0 frame by frame, as an animated GIF, as a .npy of every frame and as
// the frames' norm, energy and mean position.
#pragma once
#include "cli/options.h"

class RunOutputs;

// The whole run, its outputs checked by the caller and written here at its end (the
// frames' .npy is opened before the first frame and filled as they come); returns the
// exit status (messages on stderr).
int RunEvolve(const BatchOptions& opt, RunOutputs& outputs);

// SPDX-License-Identifier: GPL-3.0-or-later
// One Rayleigh-Ritz step: from the basis V and its images W = G V, the next basis, ordered
// from the largest Ritz value (vector 0) to the smallest (vector K-1), not normalised.
#pragma once
#include "solver/lattice.h"

void RayleighRitzStep(Basis& v, const Basis& w, int n, int k);

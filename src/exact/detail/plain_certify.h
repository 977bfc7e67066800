// SPDX-License-Identifier: GPL-3.0-or-later
// The plain solve's certificate: a shift in a gap above the K lowest levels found, the
// count of levels below it by the inertia of its factor, and, while the count says some
// are missing, a search for them below that shift and another count.
#pragma once
#include "exact/exact_options.h"
#include "exact/exact_states.h"
#include "exact/detail/plain_search.h"
#include "exact/shift_solver.h"

namespace veltrim::detail {

// search is null when the levels found are complete by construction (a dense solve).
// The solver holds the factor at sigma0, below the spectrum, on entry; each shift's count
// keeps no factor, so should more levels be needed it is refactorised at the shift or
// at sigma0 again. Fills out.certificate as far as it got.
// The search runs on the solver's factor.
ExactResult CertifyLevels(ShiftFactor& solver, int n, int k, const FoundLevels& found, LevelSearch* search,
                          double sigma0, const ExactOptions& opt, ExactStates& out);

} // namespace veltrim::detail

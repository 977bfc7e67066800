// SPDX-License-Identifier: GPL-3.0-or-later
// The plain solve of the K lowest levels, by either of two engines on the prepared
// problem: a dense eigensolver, which gives every level at once, or shift-invert block
// Lanczos on the sparse factor below the spectrum. Both are certified by the same count
// of the factor's inertia in a gap above the K-th level (exact/detail/plain_certify.h), and
// hand out their states the same way.
#pragma once
#include "exact/eigensolver.h"
#include "exact/exact_options.h"
#include "exact/exact_states.h"
#include "exact/problem.h"

namespace veltrim::detail {

// The k lowest states into out (lambda, energy, residual, vectors), with the certificate;
// on failure no states, and the certificate as far as it got.
ExactResult SolvePlain(const PreparedProblem& problem, int k, bool bDense, const ExactOptions& opt,
                       Eigensolver& eigensolver, ExactStates& out);

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// Many levels at once, certified slice by slice. The range is cut at shifts whose inertia
// counts (the negative pivots of H - sigma I) say how many levels lie between them
// (exact/detail/slice_plan.h); each slice is then solved on its own by shift-invert
// block Lanczos around its middle, for the levels nearest it, until it has found exactly
// as many as its two counts differ by (exact/detail/slice_solve.h), and holds only when
// its ends lie clear of every level found (exact/detail/slice_proof.h). The counts come
// before the solves, so every slice knows where its states go in the answer before it is
// solved.
#pragma once
#include "exact/eigensolver.h"
#include "exact/exact_options.h"
#include "exact/exact_states.h"
#include "exact/problem.h"
#include "exact/question.h"

namespace veltrim::detail {

// The K lowest levels or every level in the question's range, with the proof of each
// slice in out.slices; bDense: every level from one dense solve, each slice taking its
// own. out.vectors is filled only with opt.bVectors and no sink; with a sink the states
// go there slice by slice.
ExactResult SliceSpectrum(const PreparedProblem& problem, const Question& question, bool bDense,
                          const ExactOptions& opt, Eigensolver& eigensolver, ExactStates& out);

} // namespace veltrim::detail

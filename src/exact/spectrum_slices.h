// SPDX-License-Identifier: GPL-3.0-or-later
// Many levels at once, certified slice by slice. The range is cut at shifts whose inertia
// counts (the negative pivots of H - sigma I) say how many levels lie between them; each
// slice is then solved on its own by shift-invert block Lanczos around its middle, for
// the levels nearest it, until it has found exactly as many as its two counts differ by.
// The counts come before the solves, so every slice knows where its states go in the
// answer before it is solved. Slices run side by side on the worker pool, each on one
// thread, as far as memory allows; with few slices each one has the whole pool instead.
// Either way every thread count gives the same bits.
#pragma once
#include "exact/lowest_states.h"

namespace veltrim::detail {

// Levels up to which the K lowest are found by the plain shift-invert solve; more are
// sliced.
constexpr int kPlainStates = 64;

// The K lowest levels (opt.states > 0) or every level in [opt.from, opt.below), with the
// proof of each slice in out.slices. out.vectors is filled only with opt.bVectors and no
// sink.
ExactResult SliceSpectrum(const LatticeWalls& walls, const ExactOptions& opt, ExactStates& out);

} // namespace veltrim::detail

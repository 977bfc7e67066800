// SPDX-License-Identifier: GPL-3.0-or-later
// The slices' solves: each slice shift-invert block Lanczos around its middle for the
// levels nearest it (or its share of a dense solve's levels), until it has found exactly
// as many as its two counts differ by. Slices run side by side on the worker pool, each
// on one thread, as far as memory allows; where fewer fit, each leads a team of the
// threads left over (ParallelTeams). Either way every thread count gives the same bits.
#pragma once
#include <cstddef>
#include <vector>

#include "exact/detail/slice_run.h"

namespace veltrim::detail {

// Bytes of one slice's solve of `levels` levels on `threads` threads, its factor included.
std::size_t SliceBytes(const SliceRun& run, int levels, int threads);

// Solves the slices listed, a wave at a time: as many side by side as memory allows, and
// with a sink a few times that many to a wave, whose states reach it on this thread.
// Without a sink a slice's vectors go straight to their place in run.out.vectors (when
// kept), or are dropped: one wave. Stopped when the sink refused a slice.
ExactResult SolveSlices(SliceRun& run, std::vector<Slice>& slices, const std::vector<int>& which);

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// The proof of a sliced spectrum: each slice holds when it found exactly as many levels as
// the inertia counts at its ends differ by, and both ends lie further from every level
// found than their factorisations' error. A cut that does not hold is moved into a gap
// among the levels found beside it; the answer is given only when every slice holds.
#pragma once
#include <vector>

#include "exact/detail/slice_run.h"

namespace veltrim::detail {

// The cuts (indices of points) that do not hold: too close to a level found for their
// factorisation's error, or beside a slice that did not find what the counts said. The
// top of the K lowest must besides lie clear of the K-th level's copies.
std::vector<int> DoubtfulCuts(const SliceRun& run, const std::vector<Point>& points, const std::vector<Slice>& slices);

// A new place for cut p (neither the bottom nor a range's end), counted: the middle of
// the widest of the gaps nearest it among the levels found in the two slices beside it
// (above it, for the top of the K lowest), where its factorisation's error stays well
// inside the gap. False when no gap gives one.
bool MoveCut(SliceRun& run, const std::vector<Point>& points, const std::vector<Slice>& slices, int p, Point& moved);

// The answer and its proofs (out.slices, the whole range's certificate), once every slice
// is solved; NotCertified when one does not hold.
ExactResult FinishSlices(SliceRun& run, const std::vector<Point>& points, const std::vector<Slice>& slices);

} // namespace veltrim::detail

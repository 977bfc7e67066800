// SPDX-License-Identifier: GPL-3.0-or-later
// The plan of a sliced spectrum: its ends counted, then cuts between them wherever a slice
// would hold too many levels, each placed where the counts at its ends put the levels
// evenly. Only counts are taken here, side by side on the pool; no level is solved for.
#pragma once
#include <vector>

#include "exact/detail/slice_run.h"

namespace veltrim::detail {

// The ends, ascending in points: the bottom below every level (its count, 0, is taken all
// the same) or a range's lower end, and the range's upper end or a shift above the K
// lowest, with the probes that found it between them. Sets run.lo and run.wanted.
ExactResult CountEnds(SliceRun& run, std::vector<Point>& points);

// The most levels a slice of the plan is meant to hold, before any is counted.
int MostSliceLevels(const SliceRun& run);

// Cuts the range between the first and last point (ascending) until no slice holds more
// than the spread allows. False when a count failed or the counts do not grow with the
// shift.
bool PlanCuts(SliceRun& run, std::vector<Point>& points);

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/problem.h"

#include "exact/detail/dissection.h"
#include "lattice/energy_unit.h"

namespace veltrim::detail {

namespace {

double Bottom(const LatticeWalls& walls, const std::vector<double>& onsite, double wallBound)
{
    return onsite.empty() ? 0.5 * wallBound : LowestLevelBound(walls, onsite) - 0.5 * wallBound;
}

} // namespace

PreparedProblem::PreparedProblem(const LatticeWalls& w, const std::vector<double>& field, bool bSuper, StopFlag stopFlag)
    : walls(w),
      bSupernodal(bSuper),
      region(FreeRegionOf(w, bSuper ? NestedDissectionOrder(w.side) : std::vector<int>())),
      onsite(OnsiteOfField(field, w.side)),
      h(AssembleFreeMatrix(region, onsite)),
      wallBound(LowestLevelBound(w)),
      bottom(Bottom(w, onsite, wallBound)),
      ceiling(8.5 + HighestOnsite(w, onsite)),
      plan(bSuper ? NewSupernodalPlan(h, stopFlag) : nullptr),
      stop(stopFlag)
{
}

std::unique_ptr<ShiftSolver> PreparedProblem::NewSolver() const
{
    std::unique_ptr<ShiftSolver> solver = bSupernodal ? NewSupernodalSolver(h.n, plan) : NewLdltSolver(h);
    solver->StopOn(stop);
    return solver;
}

} // namespace veltrim::detail

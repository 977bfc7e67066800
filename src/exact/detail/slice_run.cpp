// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/slice_run.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "exact/certificate.h"
#include "exact/state_vectors.h"
#include "parallel/pool.h"

namespace veltrim::detail {

namespace {

// Levels a slice aims at. A slice costs two factorisations, solves that grow with its
// levels, and an orthogonalisation that grows with their square: small slices pay the
// factorisations too often, large ones the orthogonalisation (measured with
// bench/spectrum at 300 and 1000 cells a side).
constexpr int kSliceLevels = 48;

constexpr std::size_t kDefaultMemory = std::size_t(4) << 30;

} // namespace

SliceRun::SliceRun(const PreparedProblem& p, const Question& q, bool bDenseSolve, const ExactOptions& o,
                   Eigensolver& e, ExactStates& answer)
    : problem(p),
      question(q),
      opt(o),
      eigensolver(e),
      out(answer),
      bDense(bDenseSolve),
      bKeep(bool(o.sink) || o.bVectors),
      aim(o.sliceLevels > 0 ? o.sliceLevels : kSliceLevels),
      residualLimit(ResidualLimit(p.onsite))
{
}

bool SliceRun::Count(double sigma, Point& p) const
{
    p = Point();
    std::unique_ptr<ShiftSolver> solver = problem.NewSolver();
    Certificate c;
    if (!CountNear(*solver, problem.Unknowns(), sigma, c))
        return false;
    p.sigma = c.shift;
    p.count = c.countBelow;
    p.clearance = c.clearance;
    p.bOk = true;
    return true;
}

std::size_t SliceRun::FactorBytes() const
{
    // The supernodal factor's size is known; Eigen's simplicial one, on the small sides it
    // serves, is about as large per cell. Work storage about half again.
    const std::size_t n = std::size_t(problem.Unknowns());
    const std::size_t perCell = problem.plan ? 0 : 80;
    const std::size_t doubles = problem.plan ? SupernodalFactorSize(*problem.plan) : perCell * n;
    return (doubles + n) * sizeof(double) * 3 / 2;
}

int SliceRun::Width(int tasks, std::size_t each) const
{
    const std::size_t budget = opt.memoryBytes ? opt.memoryBytes : kDefaultMemory;
    const int threads = Workers().Threads();
    const int byMemory = int(std::min<std::size_t>(std::size_t(threads), std::max<std::size_t>(1, budget / each)));
    // Slices side by side on one thread each use the cores best; where memory allows
    // fewer, the threads left over form teams, one for each (ParallelTeams).
    return std::min(tasks, byMemory);
}

} // namespace veltrim::detail

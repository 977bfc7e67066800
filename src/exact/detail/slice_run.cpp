// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/slice_run.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "exact/certificate.h"
#include "parallel/pool.h"

namespace veltrim::detail {

namespace {

// Levels a slice aims at. A slice costs two factorisations, solves that grow with its
// levels, and an orthogonalisation that grows with their square: small slices pay the
// factorisations too often, large ones the orthogonalisation (measured with
// bench/spectrum at 300 and 1000 cells a side).
constexpr int kSliceLevels = 48;

// |H v - lambda v| beyond which a state was not solved for well enough (the tolerance
// leaves far less), for a matrix of the walls' size, 8; a potential's scales it.
constexpr double kResidualLimit = 1e-6;

constexpr std::size_t kDefaultMemory = std::size_t(4) << 30;

double ResidualLimit(const std::vector<double>& onsite)
{
    double limit = kResidualLimit;
    for (const double v : onsite)
        limit = std::max(limit, kResidualLimit * (8.0 + std::fabs(v)) / 8.0);
    return limit;
}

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
    // A shift on a level (a zero pivot) moves aside by a little.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double at = sigma + 1e-7 * attempt * std::max(std::fabs(sigma), 1e-3);
        if (solver->Factorize(at)) {
            p.sigma = at;
            p.count = solver->NegativePivots();
            p.clearance = Clearance(*solver, problem.Unknowns());
            p.bOk = true;
            return true;
        }
    }
    return false;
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
    const int width = std::min(tasks, byMemory);
    // Too few to keep many threads busy: each is better off with all of the pool, whose
    // factorisations and solves share out less well than slices do.
    return width < std::min(4, threads) ? 1 : width;
}

} // namespace veltrim::detail

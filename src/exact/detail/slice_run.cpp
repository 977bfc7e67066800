// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/slice_run.h"

#include <algorithm>
#include <cmath>
#include <functional>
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
    std::unique_ptr<ShiftFactor> solver = problem.NewFactor();
    Certificate c;
    if (!CountNear(*solver, problem.Unknowns(), sigma, c))
        return false;
    p.sigma = c.shift;
    p.count = c.countBelow;
    p.clearance = c.clearance;
    p.bOk = true;
    return true;
}

std::size_t SliceRun::FactorBytes(int threads) const
{
    const std::size_t n = std::size_t(problem.Unknowns());
    // Eigen's simplicial factor, on the small sides it serves, takes about 80 values a
    // cell, its work storage about half again.
    if (!problem.HasPlan())
        return (80 + 1) * n * problem.ScalarBytes() * 3 / 2;
    // The supernodal factor's size is known, and so is the working storage of a
    // factorisation on a team of threads (the pivots are real).
    return problem.FactorSize() * problem.ScalarBytes() + n * sizeof(double) + problem.FactorWorkBytes(threads);
}

std::size_t SliceRun::CountBytes(int threads) const
{
    if (!problem.HasPlan())
        return FactorBytes(threads);
    return std::size_t(problem.Unknowns()) * sizeof(double) + problem.CountWorkBytes(threads);
}

std::size_t SliceRun::SharedBytes() const
{
    // The matrix, the numbering, the symbolic analysis and the plans, and the program
    // itself: about 240 bytes a cell and 60 MiB at 600 and 1000 cells a side, measured
    // as the peak of a run refused right after the analysis; a complex matrix and the
    // field's hops about half again.
    return std::size_t(problem.Unknowns()) * (problem.bComplex ? 384 : 256) + (std::size_t(64) << 20);
}

int SliceRun::Width(int tasks, const std::function<std::size_t(int team)>& each) const
{
    const std::size_t budget = opt.memoryBytes ? opt.memoryBytes : kDefaultMemory;
    const std::size_t room = budget > SharedBytes() ? budget - SharedBytes() : 0;
    const int threads = Workers().Threads();
    // Slices side by side on one thread each use the cores best; where memory allows
    // fewer, the threads left over form teams, one for each (ParallelTeams), whose
    // factorisations take a little more work storage.
    for (int width = std::min(tasks, threads); width > 1; --width)
        if (std::size_t(width) * each((threads + width - 1) / width) <= room)
            return width;
    return 1;
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/spectrum_slices.h"

#include <algorithm>
#include <numeric>

#include "exact/detail/slice_plan.h"
#include "exact/detail/slice_proof.h"
#include "exact/detail/slice_run.h"
#include "exact/detail/slice_solve.h"
#include "parallel/pool.h"

namespace veltrim::detail {

namespace {

// Rounds of moving cuts that do not hold.
constexpr int kMoves = 3;

// A cut too close to a level for its count to be trusted, or one whose count a slice could
// not match, moves into a gap among the levels found beside it, and the slices on either
// side are solved again.
ExactResult MoveDoubtfulCuts(SliceRun& run, std::vector<Point>& points, std::vector<Slice>& slices)
{
    const std::size_t cells = run.problem.StateValues();
    ExactResult result = ExactResult::Ok;
    for (int move = 0; result == ExactResult::Ok; ++move) {
        const std::vector<int> bad = DoubtfulCuts(run, points, slices);
        if (bad.empty())
            break;
        if (move == kMoves)
            return ExactResult::NotCertified;
        std::vector<int> again;
        for (const int p : bad) {
            // The ends of a range and the bottom are not ours to move.
            if (p == 0 || (run.question.IsRange() && p + 1 == int(points.size()))) {
                run.out.doubtfulEnd = points[std::size_t(p)].sigma;
                return ExactResult::NotCertified;
            }
            Point moved;
            if (!MoveCut(run, points, slices, p, moved))
                return ExactResult::NotCertified;
            points[std::size_t(p)] = moved;
            slices[std::size_t(p - 1)].below = moved;
            again.push_back(p - 1);
            if (p < int(slices.size())) {
                slices[std::size_t(p)].from = moved;
                again.push_back(p);
            }
        }
        std::sort(again.begin(), again.end());
        again.erase(std::unique(again.begin(), again.end()), again.end());
        for (const int i : again)
            slices[std::size_t(i)].Reset();
        if (run.opt.bVectors && !run.opt.sink)
            run.out.vectors.resize(std::size_t(run.wanted) * cells, 0.0);
        result = SolveSlices(run, slices, again);
    }
    return result;
}

} // namespace

ExactResult SliceSpectrum(const PreparedProblem& problem, const Question& question, bool bDense,
                          const ExactOptions& opt, Eigensolver& eigensolver, ExactStates& out)
{
    if (problem.bSupernodal && !problem.HasPlan())
        return ExactResult::NoMemory;
    SliceRun run(problem, question, bDense, opt, eigensolver, out);
    // The analysis gives the factor's size: a budget that cannot hold one slice, solved on
    // the whole pool, beside what the slices share is told before the first factorisation.
    if (!bDense && opt.memoryBytes > 0) {
        const std::size_t least = run.SharedBytes() + SliceBytes(run, MostSliceLevels(run), Workers().Threads());
        if (least > opt.memoryBytes) {
            out.leastMemory = least;
            return ExactResult::OverBudget;
        }
    }
    if (bDense) {
        run.Report(ExactProgress::Factorising, 0, question.states);
        Eigen::VectorXd lambda;
        const bool ok = problem.bComplex ? eigensolver.AllLevels(problem.hc, lambda, run.denseComplex)
                                         : eigensolver.AllLevels(problem.h, lambda, run.denseVectors);
        if (!ok)
            return ExactResult::NotConverged;
        run.denseLambda.assign(lambda.data(), lambda.data() + lambda.size());
    }
    std::vector<Point> points;
    if (const ExactResult ends = CountEnds(run, points); ends != ExactResult::Ok)
        return ends;
    // The ends' counts give the size of the answer: the sink hears it before the cuts are
    // counted, so a file too large for its folder is refused at once.
    if (opt.sink && opt.start && !opt.start(run.wanted))
        return ExactResult::Stopped;
    if (!PlanCuts(run, points))
        return ExactResult::NotCertified;
    const std::size_t cells = problem.StateValues();
    out.bComplex = problem.bComplex;
    if (opt.bVectors && !opt.sink)
        out.vectors.assign(std::size_t(run.wanted) * cells, 0.0);

    std::vector<Slice> slices;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        Slice s;
        s.from = points[i];
        s.below = points[i + 1];
        slices.push_back(std::move(s));
    }
    std::vector<int> all(slices.size());
    std::iota(all.begin(), all.end(), 0);
    // The solves alternate with short serial steps; the pool keeps awake between them.
    AwakeWorkers awake;
    ExactResult result = SolveSlices(run, slices, all);
    if (result == ExactResult::Ok)
        result = MoveDoubtfulCuts(run, points, slices);
    if (result != ExactResult::Ok)
        return result;
    return FinishSlices(run, points, slices);
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/slice_solve.h"

#include <algorithm>
#include <atomic>
#include <complex>
#include <type_traits>
#include <cstdint>
#include <memory>
#include <new>
#include <numeric>

#include "exact/state_vectors.h"
#include "parallel/pool.h"

namespace veltrim::detail {

namespace {

// Levels sought beyond a slice's count, so that its edge levels converge among others
// and the nearest levels outside its ends show.
constexpr int kNear = 2;
constexpr int kBlock = 4;
constexpr int kBasis = 32;
constexpr int kMaxRepairBlock = 16;
constexpr int kRepairRounds = 8;
// Restarts the levels beyond a slice's count get once its own have converged.
constexpr int kPatience = 8;
// Of each Ritz value of the inverse, relative; the levels are the states' Rayleigh
// quotients, whose error goes with the square of their residuals.
constexpr double kTolerance = 1e-10;
constexpr int kMaxRestarts = 1000;

// The states inside the slice into the lattice, ascending, with their Rayleigh quotients
// as their levels and their residuals.
template <class T>
void Place(const SliceRun& run, const Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>& vectors,
           const std::vector<double>& lambda, const std::vector<int>& inside, Slice& s)
{
    const PreparedProblem& problem = run.problem;
    const int side = problem.Side();
    const std::size_t values = problem.StateValues();
    const std::size_t count = inside.size();
    std::vector<T> scratch(std::size_t(kResidualRows) * side);
    std::vector<double> one(values);
    std::vector<double> level(count), residual(count);
    if (run.bKeep)
        s.vectors.assign(count * values, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        double* v = run.bKeep ? s.vectors.data() + i * values : one.data();
        const T* column = vectors.col(inside[i]).data();
        const double l = lambda[std::size_t(inside[i])];
        if constexpr (std::is_same_v<T, double>)
            residual[i] = PlaceState(problem.walls, problem.region, column, l, v, scratch.data(), &level[i],
                                     problem.Onsite());
        else
            residual[i] = PlaceState(problem.walls, problem.region, problem.hops, column, l,
                                     reinterpret_cast<std::complex<double>*>(v), scratch.data(), &level[i],
                                     problem.Onsite());
    }
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return level[a] < level[b]; });
    for (const std::size_t i : order) {
        s.lambda.push_back(level[i]);
        s.residual.push_back(residual[i]);
    }
    if (run.bKeep && !std::is_sorted(order.begin(), order.end())) {
        std::vector<double> sorted(count * values);
        for (std::size_t i = 0; i < count; ++i)
            std::copy_n(s.vectors.begin() + std::ptrdiff_t(order[i] * values), values,
                        sorted.begin() + std::ptrdiff_t(i * values));
        s.vectors.swap(sorted);
    }
}

void SolveDense(const SliceRun& run, Slice& s)
{
    std::vector<int> inside;
    for (int i = 0; i < int(run.denseLambda.size()); ++i) {
        const double l = run.denseLambda[std::size_t(i)];
        if (l >= s.from.sigma && l < s.below.sigma)
            inside.push_back(i);
        else
            s.near.push_back(l);
    }
    if (run.problem.bComplex)
        Place(run, run.denseComplex, run.denseLambda, inside, s);
    else
        Place(run, run.denseVectors, run.denseLambda, inside, s);
    s.bOk = int(s.lambda.size()) == s.Levels();
}

// The levels inside the slice from one factor at mu, and their states.
template <class T>
void SolveAt(const SliceRun& run, ShiftSolverOf<T>& solver, double mu, Slice& s, int index)
{
    const int m = s.Levels();
    const double a = s.from.sigma, b = s.below.sigma;
    // The count at the middle splits the slice's levels into those below and above it.
    const int belowMiddle = solver.NegativePivots() - s.from.count;
    if (belowMiddle < 0 || belowMiddle > m)
        return;
    std::vector<double> lambda;
    const int n = run.problem.Unknowns();
    Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> found(n, 0);
    auto tally = [&](int& under, int& inside) {
        under = inside = 0;
        for (const double l : lambda)
            if (l >= a && l < b) {
                ++inside;
                under += l < mu ? 1 : 0;
            }
    };
    int under = 0, inside = 0;
    for (int round = 0; round < kRepairRounds; ++round) {
        const int missing = m - inside;
        BlockLanczosParams params;
        params.bMagnitude = true;
        params.tolerance = kTolerance;
        params.maxRestarts = kMaxRestarts;
        params.seed = 12345 + std::uint64_t(index) * 7919 + std::uint64_t(round);
        // A search again is for the missing levels alone: the first found the nearest
        // outside already. Beyond them lie only farther ones, which the search then has to
        // converge beside the copies of a cluster it is taking (at 200 cells a side in a
        // field of 80 flux quanta, two such levels more cost 16000 solves instead of 120).
        params.wanted = std::min(n - int(lambda.size()), round == 0 ? missing + kNear : missing);
        if (params.wanted <= 0)
            break;
        if (round == 0) {
            params.needed = missing;
            params.patience = kPatience;
        }
        params.block = round == 0 ? kBlock : std::clamp((missing + 3) / 4 * 4, kBlock, kMaxRepairBlock);
        params.basis = std::max(kBasis, 2 * params.wanted + 2 * params.block);
        BlockLanczosResultOf<T> result;
        run.eigensolver.Lanczos(solver, n, params, found, nullptr, result);
        s.solves += result.solves;
        if (found.cols() == 0) {
            found = std::move(result.vectors);
        } else {
            const Eigen::Index old = found.cols();
            found.conservativeResize(n, old + result.vectors.cols());
            found.rightCols(result.vectors.cols()) = result.vectors;
        }
        for (Eigen::Index i = 0; i < result.theta.size(); ++i)
            lambda.push_back(mu + 1.0 / result.theta[i]);
        tally(under, inside);
        if (inside >= m || result.theta.size() == 0)
            break;
    }
    std::vector<int> in;
    for (int i = 0; i < int(lambda.size()); ++i)
        if (lambda[std::size_t(i)] >= a && lambda[std::size_t(i)] < b)
            in.push_back(i);
        else
            s.near.push_back(lambda[std::size_t(i)]);
    Place(run, found, lambda, in, s);
    for (const double r : s.residual)
        s.bInaccurate = s.bInaccurate || !(r <= run.residualLimit);
    s.bOk = inside == m && under == belowMiddle && !s.bInaccurate;
}

// Shift-invert block Lanczos at the slice's middle for the levels nearest it, then, while
// the count says some are missing, again for the nearest ones not yet found.
template <class T>
void SolveSparse(const SliceRun& run, Slice& s, int index)
{
    const double a = s.from.sigma, b = s.below.sigma;
    std::unique_ptr<ShiftSolverOf<T>> solver = run.problem.NewSolver<T>();
    // A middle whose pivots grew too large (close to a level of a leading block) solves
    // inaccurately, which the residuals show: the slice is solved again from beside it.
    for (const double f : {0.5, 0.45, 0.55}) {
        const double mu = a + f * (b - a);
        ++s.factorisations;
        if (!solver->Factorize(mu))
            continue;
        SolveAt(run, *solver, mu, s, index);
        if (s.bOk || !s.bInaccurate)
            return;
        s.Reset();
    }
}

} // namespace

std::size_t SliceBytes(const SliceRun& run, int levels, int threads)
{
    const std::size_t want = std::size_t(levels) + kNear;
    // The Lanczos basis with its last block (the levels it finds stay in it), and the
    // solves' work storage of a block.
    const std::size_t columns = std::max<std::size_t>(kBasis, 2 * want + 2 * kBlock) + 2 * kBlock;
    std::size_t bytes =
        run.FactorBytes(threads) + columns * std::size_t(run.problem.Unknowns()) * run.problem.ScalarBytes();
    if (run.bKeep)
        bytes += want * run.problem.StateValues() * sizeof(double);
    return bytes;
}

ExactResult SolveSlices(SliceRun& run, std::vector<Slice>& slices, const std::vector<int>& which)
{
    const int count = int(which.size());
    int most = 0;
    for (const int i : which)
        most = std::max(most, slices[std::size_t(i)].Levels());
    const int width = run.bDense ? 1 : run.Width(count, [&](int team) { return SliceBytes(run, most, team); });
    const int wave = run.opt.sink ? std::max(1, 4 * width) : std::max(1, count);
    const std::size_t cells = run.problem.StateValues();
    // The slice's place among the answer's states, and how many of its go there (those
    // beyond the K lowest are left out).
    auto place = [&](const Slice& s, int& first) {
        first = s.from.count - run.lo.count;
        return std::max(0, std::min(int(s.lambda.size()), run.wanted - first));
    };
    for (int start = 0; start < count; start += wave) {
        const int end = std::min(count, start + wave);
        run.Report(ExactProgress::Converging, std::min(run.done, run.wanted), run.wanted);
        std::atomic<bool> bNoMemory{false};
        std::atomic<int> found{0}; // levels of this wave's slices done so far
        ParallelTeams(end - start, width, [&](int slot, int t) {
            CheckStop(run.opt.stop);
            const int i = which[std::size_t(start + t)];
            Slice& s = slices[std::size_t(i)];
            if (s.Levels() <= 0) {
                s.bOk = s.Levels() == 0;
                return;
            }
            // A worker's failure stays in its task; the calling thread reports it.
            try {
                if (run.bDense)
                    SolveDense(run, s);
                else if (run.problem.bComplex)
                    SolveSparse<std::complex<double>>(run, s, i);
                else
                    SolveSparse<double>(run, s, i);
            } catch (const std::bad_alloc&) {
                bNoMemory = true;
            }
            int first = 0;
            const int keep = place(s, first);
            if (s.bOk && !run.opt.sink && run.opt.bVectors && keep > 0)
                std::copy(s.vectors.begin(), s.vectors.begin() + std::ptrdiff_t(std::size_t(keep) * cells),
                          run.out.vectors.begin() + std::ptrdiff_t(std::size_t(first) * cells));
            if (!run.opt.sink)
                std::vector<double>().swap(s.vectors);
            // Told on the calling thread, slot 0, as each of its slices is done.
            const int now = found.fetch_add(int(s.lambda.size())) + int(s.lambda.size());
            if (slot == 0)
                run.Report(ExactProgress::Converging, std::min(run.done + now, run.wanted), run.wanted);
        });
        if (bNoMemory)
            throw std::bad_alloc();
        // A stop asked for while the wave's last slices ended is seen here.
        CheckStop(run.opt.stop);
        for (int t = start; t < end; ++t) {
            Slice& s = slices[std::size_t(which[std::size_t(t)])];
            run.out.solves += s.solves;
            run.out.factorisations += s.factorisations;
            run.done += int(s.lambda.size());
            int first = 0;
            const int keep = place(s, first);
            if (s.bOk && keep > 0 && run.opt.sink && !run.opt.sink(first, keep, s.vectors.data()))
                return ExactResult::Stopped;
            std::vector<double>().swap(s.vectors);
        }
    }
    return ExactResult::Ok;
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/lowest_states.h"

#include <Eigen/Core>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <new>
#include <numeric>

#include "exact/detail/block_lanczos.h"
#include "exact/detail/dense_levels.h"
#include "exact/detail/dissection.h"
#include "exact/free_region.h"
#include "exact/shift_solver.h"
#include "exact/spectrum_slices.h"
#include "exact/state_vectors.h"
#include "parallel/pool.h"

namespace veltrim {

namespace {


// Below this many free cells a dense eigensolver is both faster and simpler.
constexpr int kDenseCells = 256;

// Relative accuracy of each Ritz value of the inverse; the eigenvalues come out far
// better than this (the error goes with its square), the vectors about this well.
constexpr double kTolerance = 1e-10;
constexpr int kMaxRestarts = 1000;

// Cells of the states' last touches (numbering, sign, residual) below which they stay on
// the calling thread.
constexpr long kCellsPerSlot = 1L << 16;

// The block method: vectors per solve and basis size. Four vectors a solve read the factor
// a quarter as often for about 1.6 times the solves of one-vector Lanczos; eight need
// still more solves and a larger basis, whose orthogonalisation then costs more than the
// solves save (measured at 300 and 1000 cells a side). From kLargeSide on a solve costs
// enough that a larger basis, which needs fewer of them (84 instead of 96 at 1000), pays.
constexpr int kBlock = 4;
constexpr int kBasis = 32;
constexpr int kLargeBasis = 40;
constexpr int kLargeSide = 600;

// Levels sought beyond K at first, so that the gap above the K-th level shows (a pair
// across K is common), and how many more when a cluster runs past all found.
constexpr int kExtra = 2;
constexpr int kMore = 4;

// A search for levels the count says are missing: a block as large as what is missing
// (so each missing copy of a level has a start direction of its own), up to this.
constexpr int kMaxRepairBlock = 16;
// Rounds of certifying and searching before the answer is given up.
constexpr int kMaxRounds = 16;

// The levels found so far, in the order found, with their vectors in the solver's
// numbering.
struct Found {
    std::vector<double> lambda;
    Eigen::MatrixXd vectors; // n x lambda.size()

    void Add(const std::vector<double>& lam, const Eigen::MatrixXd& vec)
    {
        const Eigen::Index old = vectors.cols();
        vectors.conservativeResize(vec.rows(), old + vec.cols());
        vectors.rightCols(vec.cols()) = vec;
        lambda.insert(lambda.end(), lam.begin(), lam.end());
    }
    // Indices in ascending order of level (the order found among equals).
    std::vector<int> Ascending() const
    {
        std::vector<int> index(lambda.size());
        std::iota(index.begin(), index.end(), 0);
        std::stable_sort(index.begin(), index.end(), [&](int a, int b) { return lambda[a] < lambda[b]; });
        return index;
    }
    std::vector<double> Levels() const
    {
        std::vector<double> l(lambda);
        std::sort(l.begin(), l.end());
        return l;
    }
};

// The broken solver of the tests (ExactOptions::dropFound): the first level it found is lost.
void LoseFirst(std::vector<double>& lambda, Eigen::MatrixXd& vectors)
{
    lambda.erase(lambda.begin());
    vectors = Eigen::MatrixXd(vectors.rightCols(vectors.cols() - 1));
}

void Report(const ExactOptions& opt, ExactProgress::Stage stage, int converged, int states)
{
    if (opt.progress)
        opt.progress({stage, converged, states});
}

// One run of the eigensolver on the factor at sigma, its levels added to those found.
class Search {
public:
    Search(int n, int side, const ExactOptions& opt, Found& found, ExactStates& out)
        : m_n(n), m_side(side), m_opt(opt), m_found(found), m_out(out), m_drop(opt.dropFound)
    {
    }

    // want more levels with the solver's factor at sigma: the lowest ones beyond those
    // found (sigma below the spectrum), or, with bNegative, those below sigma (sigma in a
    // gap). The number found.
    int Run(ShiftSolver& solver, double sigma, int want, bool bNegative, int seed)
    {
        BlockLanczosParams params;
        params.wanted = want;
        params.tolerance = kTolerance;
        params.maxRestarts = kMaxRestarts;
        params.bNegative = bNegative;
        params.seed = 12345 + std::uint64_t(seed);
        if (bNegative) {
            params.block = std::clamp((want + 3) / 4 * 4, kBlock, kMaxRepairBlock);
            params.basis = std::max(kBasis, want + 3 * params.block);
        } else {
            params.block = kBlock;
            const int basis = m_side >= kLargeSide ? kLargeBasis : kBasis;
            params.basis = std::max(basis, 3 * want);
        }
        const int before = int(m_found.lambda.size());
        BlockLanczosResult result;
        BlockLanczos(solver, m_n, params, m_found.vectors,
                     [&](int converged) { Report(m_opt, ExactProgress::Converging, before + converged, before + want); },
                     result);
        m_out.solves += result.solves;
        std::vector<double> lambda(std::size_t(result.theta.size()));
        for (std::size_t i = 0; i < lambda.size(); ++i)
            lambda[i] = sigma + 1.0 / result.theta[Eigen::Index(i)];
        Eigen::MatrixXd vectors = std::move(result.vectors);
        if (m_drop > 0 && !lambda.empty()) {
            --m_drop;
            LoseFirst(lambda, vectors);
        }
        m_found.Add(lambda, vectors);
        return int(lambda.size());
    }

private:
    int m_n;
    int m_side;
    const ExactOptions& m_opt;
    Found& m_found;
    ExactStates& m_out;
    int m_drop;
};

// Finds a shift in a gap above the K lowest levels found, counts the levels below it, and,
// while the count says some are missing, searches for them below that shift and counts
// again. search is null when the levels found are complete by construction. The solver
// holds the factor at sigma0, below the spectrum, on entry; it is refactorised at each
// shift and, should more levels be needed from below, at sigma0 again.
ExactResult CertifyLevels(ShiftSolver& solver, int n, int k, Found& found, Search* search, double sigma0,
                          const ExactOptions& opt, ExactStates& out)
{
    Certificate& cert = out.certificate;
    double held = sigma0; // the shift of the factor the solver holds
    int idle = 0;
    int skip = 0; // gaps above the K-th level too narrow for their count to be trusted
    for (int round = 0; round < kMaxRounds; ++round) {
        const std::vector<double> levels = found.Levels();
        int j = GapAfter(levels, k);
        for (int g = 0; g < skip && j >= 0; ++g)
            j = GapAfter(levels, j + 1);
        // Every level of the region found: the shift goes above them all.
        const bool bAll = j < 0 && int(levels.size()) == n;
        if (j < 0 && !bAll) {
            // The K-th level's cluster runs past every level found: look further up.
            if (!search)
                return ExactResult::NotCertified;
            if (held != sigma0) {
                Report(opt, ExactProgress::Factorising, 0, k);
                if (!solver.Factorize(sigma0))
                    return ExactResult::NotConverged;
                ++out.factorisations;
                held = sigma0;
            }
            if (search->Run(solver, sigma0, kMore, false, round) == 0 && ++idle >= 2)
                return ExactResult::NotCertified;
            continue;
        }
        // The count in the gap before levels[g] (above them all: g = n): at its middle,
        // unless that point sits so close to a level of a leading block that the pivots
        // grow past what the gap can stand (or one is zero); then at points beside it.
        // False when no factorisation succeeded.
        auto count = [&](int g) {
            const bool bTop = g == int(levels.size());
            const double at[] = {0.5, 0.3, 0.7};
            bool ok = false;
            for (const double f : at) {
                const double sigma = bTop ? levels.back() + 1.0 : levels[g - 1] + f * (levels[g] - levels[g - 1]);
                if (held == sigma && cert.shift == sigma)
                    return true;
                Report(opt, ExactProgress::Certifying, int(levels.size()), std::max(k, int(levels.size())));
                ++out.factorisations;
                const auto start = std::chrono::steady_clock::now();
                ok = CountBelow(solver, n, sigma, cert);
                out.certifySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                held = sigma;
                const double room = bTop ? 1.0 : std::min(sigma - levels[g - 1], levels[g] - sigma);
                if (bTop || (ok && cert.clearance < room))
                    break;
            }
            return ok;
        };
        if (bAll)
            j = int(levels.size());
        if (!count(j))
            return ExactResult::NotCertified;
        Judge(levels, cert);
        if (search && cert.countBelow - cert.levelsBelow > std::max(kMore, k / 4)) {
            // Many missing: the levels found are sparse copies of clusters, and the gap
            // above the K-th of them lies far up. The lowest gap whose count still reaches
            // K, found by bisection over the gaps, leaves the least to search for.
            std::vector<int> gaps;
            for (int g = 1; g < j; ++g)
                if (!SameLevel(levels[g - 1], levels[g]))
                    gaps.push_back(g);
            int lo = 0, hi = int(gaps.size()), best = j;
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (!count(gaps[mid]))
                    return ExactResult::NotCertified;
                if (cert.countBelow >= k) {
                    best = gaps[mid];
                    hi = mid;
                } else {
                    lo = mid + 1;
                }
            }
            if (!count(best)) // the factor at the last point probed may be another gap's
                return ExactResult::NotCertified;
            Judge(levels, cert);
        }
        if (cert.bHolds) {
            CountCluster(std::vector<double>(levels.begin(), levels.begin() + cert.levelsBelow), k, cert);
            return ExactResult::Ok;
        }
        const int missing = cert.countBelow - cert.levelsBelow;
        if (missing == 0 && !(cert.margin > cert.clearance)) {
            // The count agrees, but a level lies closer to the shift than the
            // factorisation's error (a pair split by less than that error allows, just above
            // the K-th level): the next gap up, with the pair below it.
            ++skip;
            continue;
        }
        if (!search || missing <= 0)
            return ExactResult::NotCertified; // more found than there are, or too close to call
        // The factor at the shift is the operator now: the levels below it are its
        // negative eigenvalues.
        if (search->Run(solver, cert.shift, missing, true, round + 1) == 0 && ++idle >= 2)
            return ExactResult::NotCertified;
    }
    return ExactResult::NotCertified;
}

// Vectors into the lattice's cells, and the last touches of every state.
void Finish(const LatticeWalls& walls, const FreeRegion& region, const std::vector<double>& onsite, const Found& found,
            ExactStates& out)
{
    const int side = walls.side;
    const std::size_t cells = std::size_t(side) * side;
    const int k = out.states;
    const std::vector<int> ascending = found.Ascending();
    out.lambda.resize(k);
    out.energy.resize(k);
    out.residual.resize(k);
    out.vectors.assign(std::size_t(k) * cells, 0.0);
    for (int s = 0; s < k; ++s)
        out.lambda[s] = found.lambda[ascending[s]];
    // One state a task, H v taken a few lattice rows at a time into the slot's buffer.
    std::vector<double> hv(std::size_t(Workers().Threads()) * kResidualRows * side);
    ParallelFor(k, SlotsFor(long(k) * long(cells), kCellsPerSlot), [&](int slot, int s) {
        double* v = out.vectors.data() + std::size_t(s) * cells;
        out.residual[s] = PlaceState(walls, region, found.vectors.col(ascending[s]).data(), out.lambda[s], v,
                                     hv.data() + std::size_t(slot) * kResidualRows * side, nullptr,
                                     onsite.empty() ? nullptr : onsite.data());
        out.energy[s] = EnergyOfLambda(out.lambda[s], side);
    });
}

ExactResult Solve(const LatticeWalls& walls, const ExactOptions& opt, int cells, ExactStates& out)
{
    const int side = walls.side;
    const int k = opt.states;
    const bool bDense = cells <= kDenseCells || 4 * std::max(kLargeBasis, 3 * (k + kExtra)) > cells;
    ExactEngine engine = opt.engine;
    if (engine == ExactEngine::Auto)
        engine = side >= kSupernodalSide ? ExactEngine::Supernodal : ExactEngine::Simplicial;
    const bool bSupernodal = !bDense && engine == ExactEngine::Supernodal;
    const FreeRegion region = FreeRegionOf(walls, bSupernodal ? NestedDissectionOrder(side) : std::vector<int>());
    const std::vector<double> onsite = OnsiteOfField(opt.field, side);
    const LowerMatrix h = AssembleFreeMatrix(region, onsite);
    const int n = region.Cells();
    // One factor serves the Lanczos method and the certificate: refactorised at its shift.
    std::unique_ptr<ShiftSolver> solver = bSupernodal ? NewSupernodalSolver(h) : NewLdltSolver(h);

    Found found;
    Report(opt, ExactProgress::Factorising, 0, k);
    ExactResult result;
    if (bDense) {
        Eigen::VectorXd lambda;
        Eigen::MatrixXd vectors;
        if (!DenseLevels(h, lambda, vectors))
            return ExactResult::NotConverged;
        std::vector<double> levels(lambda.data(), lambda.data() + lambda.size());
        if (opt.dropFound > 0)
            LoseFirst(levels, vectors);
        found.Add(levels, vectors);
        result = CertifyLevels(*solver, n, k, found, nullptr, 0.0, opt, out);
    } else {
        // Half a lower bound of the lowest level: H - sigma I is positive definite, and
        // the wanted states stand further apart in the inverse than with no shift at all.
        // A potential, which may be negative, moves the bound by its least value: the
        // shift then lies half the walls' own bound below it.
        const double sigma0 = BottomShift(walls, onsite);
        if (!solver->Factorize(sigma0) || solver->NegativePivots() != 0)
            return ExactResult::NotConverged;
        ++out.factorisations;
        // The iteration alternates parallel solves and products with short serial steps.
        AwakeWorkers awake;
        Search search(n, side, opt, found, out);
        search.Run(*solver, sigma0, std::min(n, k + kExtra), false, 0);
        result = CertifyLevels(*solver, n, k, found, &search, sigma0, opt, out);
    }
    if (result != ExactResult::Ok)
        return result;
    Finish(walls, region, onsite, found, out);
    Report(opt, ExactProgress::Converging, k, k);
    return ExactResult::Ok;
}

} // namespace

int FreeCells(const LatticeWalls& walls)
{
    return int(std::count(walls.wall.begin(), walls.wall.end(), std::uint8_t(0)));
}

ExactResult ComputeLowestStates(const LatticeWalls& walls, const ExactOptions& opt, ExactStates& out)
{
    out = ExactStates();
    out.side = walls.side;
    out.states = opt.states;
    out.freeCells = FreeCells(walls);
    if (out.freeCells == 0)
        return ExactResult::NoFreeCell;
    const bool bRange = opt.states <= 0;
    if (bRange ? !(opt.from < opt.below) : opt.states > out.freeCells)
        return ExactResult::TooManyStates;
    if (!opt.field.empty() && (opt.field.size() != walls.wall.size() ||
                               !std::all_of(opt.field.begin(), opt.field.end(), [](double v) { return std::isfinite(v); })))
        return ExactResult::BadField;
    try {
        // Only a certified answer reaches Finish: on failure there are no states to hand out.
        const bool bSliced = bRange || opt.bSlices || opt.states > kPlainStates;
        const ExactResult result = bSliced ? SliceSpectrum(walls, opt, out) : Solve(walls, opt, out.freeCells, out);
        if (result != ExactResult::Ok)
            return result;
        // The plain solve's states go to the sink as one slice.
        if (!bSliced && opt.sink) {
            if ((opt.start && !opt.start(out.states)) || !opt.sink(0, out.states, out.vectors.data()))
                return ExactResult::Stopped;
            if (!opt.bVectors)
                std::vector<double>().swap(out.vectors);
        }
    } catch (const std::bad_alloc&) {
        const int cells = out.freeCells;
        out = ExactStates();
        out.freeCells = cells;
        return ExactResult::NoMemory;
    }
    return ExactResult::Ok;
}

} // namespace veltrim

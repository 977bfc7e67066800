// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/spectrum_slices.h"

#include <Eigen/Core>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <numeric>

#include "exact/detail/block_lanczos.h"
#include "exact/detail/dense_levels.h"
#include "exact/detail/dissection.h"
#include "exact/free_region.h"
#include "exact/shift_solver.h"
#include "exact/state_vectors.h"
#include "parallel/pool.h"

namespace veltrim::detail {

namespace {

// Up to this many free cells a dense eigensolver gives every level faster than slices.
constexpr int kDenseCells = 1024;

// Levels a slice aims at. A slice costs two factorisations, solves that grow with its
// levels, and an orthogonalisation that grows with their square: small slices pay the
// factorisations too often, large ones the orthogonalisation (measured with
// bench/spectrum at 300 and 1000 cells a side).
constexpr int kSliceLevels = 48;
// Slices are cut until none holds more than this many times the aim.
constexpr double kSliceSpread = 1.5;
constexpr int kPlanRounds = 6;
// Rounds of moving cuts that do not hold.
constexpr int kMoves = 3;
// Of the levels' spacing, the error bound a new cut may have.
constexpr double kShaky = 0.02;

// Levels sought beyond a slice's count, so that its edge levels converge among others
// and the nearest levels outside its ends show.
constexpr int kNear = 2;
constexpr int kBlock = 4;
constexpr int kBasis = 32;
constexpr int kMaxRepairBlock = 16;
constexpr int kRepairRounds = 8;
// Of each Ritz value of the inverse, relative; the levels are the states' Rayleigh
// quotients, whose error goes with the square of their residuals.
constexpr double kTolerance = 1e-10;
constexpr int kMaxRestarts = 1000;
// |H v - lambda v| beyond which a state was not solved for well enough (the tolerance
// leaves far less), for a matrix of the walls' size, 8; a potential's scales it.
constexpr double kResidualLimit = 1e-6;

// For the K lowest: the count at the top may exceed K by this much (the extra levels are
// solved for nothing), and that many tries find such a top.
int TopSlack(int k)
{
    return std::max(4, k / 32);
}
constexpr int kTopProbes = 12;

constexpr std::size_t kDefaultMemory = std::size_t(4) << 30;

// A shift whose count is known.
struct Point {
    double sigma = 0.0;
    int count = 0;
    double clearance = 0.0;
    bool bOk = false;
};

// One slice [from.sigma, below.sigma) as solved.
struct Slice {
    Point from, below;
    std::vector<double> lambda;   // the levels inside, ascending
    std::vector<double> residual; // of each
    std::vector<double> near;     // levels found outside the ends
    std::vector<double> vectors;  // lattice layout, when asked for
    int solves = 0;
    int factorisations = 0;
    bool bOk = false;
    bool bInaccurate = false; // a state's residual is too large
    int Levels() const { return below.count - from.count; }
    void Reset()
    {
        const Point a = from, b = below;
        *this = Slice();
        from = a;
        below = b;
    }
};

// A fraction of the way from 0.4 to 0.6 for the j-th new shift: the shifts of a plan keep
// away from the round values where a symmetric region's levels pile up.
double Jitter(int j)
{
    const double golden = 0.6180339887498949;
    const double f = std::fmod(double(j + 1) * golden, 1.0);
    return 0.4 + 0.2 * f;
}

// Free cells and their edges against walls or the border: the leading terms of Weyl's law
// N(lambda) ~ A lambda / 4 pi - P sqrt(lambda) / 4 pi, a first guess of where the K-th
// level lies.
double WeylGuess(const LatticeWalls& walls, int k)
{
    const int side = walls.side;
    double area = 0.0, perimeter = 0.0;
    for (int cell = 0; cell < side * side; ++cell) {
        if (walls.wall[cell])
            continue;
        area += 1.0;
        int open = 0;
        ForNeighbours(side, cell, [&](int other) { open += walls.wall[other] ? 0 : 1; });
        perimeter += 4 - open;
    }
    const double pi = 3.14159265358979323846;
    const double x = (perimeter + std::sqrt(perimeter * perimeter + 16.0 * pi * area * k)) / (2.0 * area);
    return x * x;
}

// The same with a potential, semiclassically: each free cell holds (lambda - V)/4 pi
// levels below lambda where V is below it, less sqrt(lambda - V)/4 pi for each of its
// edges against a wall or the border. The lambda in [lo, hi] where that count is k.
double FieldGuess(const LatticeWalls& walls, const std::vector<double>& onsite, int k, double lo, double hi)
{
    const int side = walls.side;
    std::vector<double> v;
    std::vector<int> edges;
    for (int cell = 0; cell < side * side; ++cell) {
        if (walls.wall[cell])
            continue;
        int open = 0;
        ForNeighbours(side, cell, [&](int other) { open += walls.wall[other] ? 0 : 1; });
        v.push_back(onsite[std::size_t(cell)]);
        edges.push_back(4 - open);
    }
    const double pi = 3.14159265358979323846;
    auto count = [&](double lambda) {
        double n = 0.0;
        for (std::size_t i = 0; i < v.size(); ++i)
            if (lambda > v[i])
                n += (lambda - v[i]) - edges[i] * std::sqrt(lambda - v[i]);
        return n / (4.0 * pi);
    };
    for (int step = 0; step < 60; ++step) {
        const double mid = 0.5 * (lo + hi);
        (count(mid) < k ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

class Slicer {
public:
    Slicer(const LatticeWalls& walls, const ExactOptions& opt, ExactStates& out) : m_walls(walls), m_opt(opt), m_out(out)
    {
    }

    ExactResult Run();

private:
    std::unique_ptr<ShiftSolver> NewSolver() const
    {
        return m_plan ? NewSupernodalSolver(m_n, m_plan) : NewLdltSolver(m_h);
    }
    // Bytes of one factor, and of one slice's solve beside it.
    std::size_t FactorBytes() const;
    std::size_t SliceBytes(int levels) const;
    int Width(int tasks, std::size_t each) const;

    bool Count(double sigma, Point& p) const;
    bool CountAll(std::vector<Point>& points, int tasks);
    ExactResult FindTop(double lo, Point& top, std::vector<Point>& probes);
    double FirstGuess(double lo, double ceiling, int target) const;
    double Further(double lo, const Point& below, double factor) const;
    bool Plan(std::vector<Point>& points);
    void SolveDense(Slice& s) const;
    void SolveSparse(Slice& s, int index) const;
    void SolveAt(ShiftSolver& solver, double mu, Slice& s, int index) const;
    ExactResult SolveSlices(std::vector<Slice>& slices, const std::vector<int>& which);
    std::vector<double> Margins(const std::vector<Point>& points, const std::vector<Slice>& slices) const;
    std::vector<int> DoubtfulCuts(const std::vector<Point>& points, const std::vector<Slice>& slices) const;
    bool MoveCut(const std::vector<Point>& points, const std::vector<Slice>& slices, int p, Point& moved) const;
    ExactResult Finish(const std::vector<Point>& points, const std::vector<Slice>& slices);
    void Place(const Eigen::MatrixXd& vectors, const std::vector<double>& lambda, const std::vector<int>& inside,
               Slice& s) const;
    void Report(ExactProgress::Stage stage, int converged, int states) const
    {
        if (m_opt.progress)
            m_opt.progress({stage, converged, states});
    }

    const LatticeWalls& m_walls;
    const ExactOptions& m_opt;
    ExactStates& m_out;
    FreeRegion m_region;
    std::vector<double> m_onsite; // the potential in H's scale; empty: none
    double m_ceiling = 8.5;       // above every level (Gershgorin)
    double m_residualLimit = kResidualLimit;
    LowerMatrix m_h;
    int m_n = 0;
    std::shared_ptr<const SupernodalPlan> m_plan;
    bool m_bDense = false;
    std::vector<double> m_denseLambda;
    Eigen::MatrixXd m_denseVectors;
    bool m_bKeep = false; // the slices' vectors are wanted (kept or sunk)
    int m_aim = kSliceLevels;
    bool m_bRange = false;
    Point m_lo;        // the lower end
    int m_wanted = 0;  // states in the answer
    int m_done = 0;    // levels found so far, for the progress
    mutable std::atomic<int> m_drops{0}; // runs of the eigensolver still to lose a level (tests)
};

std::size_t Slicer::FactorBytes() const
{
    // The supernodal factor's size is known; Eigen's simplicial one, on the small sides it
    // serves, is about as large per cell. Work storage about half again.
    const std::size_t perCell = m_plan ? 0 : 80;
    const std::size_t doubles = m_plan ? SupernodalFactorSize(*m_plan) : perCell * std::size_t(m_n);
    return (doubles + std::size_t(m_n)) * sizeof(double) * 3 / 2;
}

std::size_t Slicer::SliceBytes(int levels) const
{
    const std::size_t want = std::size_t(levels) + kNear;
    // The Lanczos basis with its last block, and the levels found beside it.
    const std::size_t columns = std::max<std::size_t>(kBasis, 2 * want + 2 * kBlock) + kBlock + want;
    std::size_t bytes = FactorBytes() + columns * std::size_t(m_n) * sizeof(double);
    if (m_bKeep)
        bytes += want * std::size_t(m_walls.side) * m_walls.side * sizeof(double);
    return bytes;
}

// How many of `tasks` run side by side, each taking `each` bytes; 1 means one after
// another, each on the whole pool.
int Slicer::Width(int tasks, std::size_t each) const
{
    const std::size_t budget = m_opt.memoryBytes ? m_opt.memoryBytes : kDefaultMemory;
    const int threads = Workers().Threads();
    const int byMemory = int(std::min<std::size_t>(std::size_t(threads), std::max<std::size_t>(1, budget / each)));
    const int width = std::min(tasks, byMemory);
    // Too few to keep many threads busy: each is better off with all of the pool, whose
    // factorisations and solves share out less well than slices do.
    return width < std::min(4, threads) ? 1 : width;
}

bool Slicer::Count(double sigma, Point& p) const
{
    p = Point();
    std::unique_ptr<ShiftSolver> solver = NewSolver();
    // A shift on a level (a zero pivot) moves aside by a little.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double at = sigma + 1e-7 * attempt * std::max(std::fabs(sigma), 1e-3);
        if (solver->Factorize(at)) {
            p.sigma = at;
            p.count = solver->NegativePivots();
            p.clearance = Clearance(*solver, m_n);
            p.bOk = true;
            return true;
        }
    }
    return false;
}

// Counts at the shifts of the points [size - tasks, size) (their sigma set), side by side.
bool Slicer::CountAll(std::vector<Point>& points, int tasks)
{
    const int first = int(points.size()) - tasks;
    const int width = Width(tasks, FactorBytes());
    std::atomic<bool> bNoMemory{false};
    ParallelFor(tasks, width, [&](int, int i) {
        Point& p = points[std::size_t(first + i)];
        // A worker's failure stays in its task; the calling thread reports it.
        try {
            Count(p.sigma, p);
        } catch (const std::bad_alloc&) {
            bNoMemory = true;
        }
    });
    if (bNoMemory)
        throw std::bad_alloc();
    m_out.factorisations += tasks;
    for (int i = first; i < int(points.size()); ++i)
        if (!points[std::size_t(i)].bOk)
            return false;
    return true;
}

// A shift above the K lowest levels whose count exceeds K by little: from Weyl's guess,
// then by the counts' own interpolation. The probes below it are kept as cuts.
ExactResult Slicer::FindTop(double lo, Point& top, std::vector<Point>& probes)
{
    const int k = m_opt.states;
    const int target = std::min(m_n, k + TopSlack(k) / 2);
    const int limit = std::min(m_n, k + TopSlack(k));
    // Every level lies below 8 plus the potential's highest value (Gershgorin); above it
    // the count is all of them.
    const double ceiling = m_ceiling;
    double guess = FirstGuess(lo, ceiling, target);
    Point below{lo, 0, 0.0, true}; // the highest probe with a count under K
    bool bAbove = false;
    Point above;                    // the lowest with a count at least K
    for (int probe = 0; probe < kTopProbes; ++probe) {
        Report(ExactProgress::Factorising, 0, k);
        Point p;
        if (!Count(guess, p))
            return ExactResult::NotConverged;
        ++m_out.factorisations;
        probes.push_back(p);
        if (p.count >= k && p.count <= limit) {
            top = p;
            return ExactResult::Ok;
        }
        if (p.count < k) {
            if (p.sigma > below.sigma)
                below = p;
        } else if (!bAbove || p.sigma < above.sigma) {
            above = p;
            bAbove = true;
        }
        if (bAbove) {
            // Between the two: the count grows about linearly over a short stretch.
            const double f = double(target - below.count) / double(above.count - below.count);
            guess = below.sigma + std::clamp(f, 0.05, 0.95) * (above.sigma - below.sigma);
        } else {
            // Still below: as far again as the count says is missing, in Weyl's measure.
            const double grow = below.count > 0 ? double(target) / below.count : 4.0;
            guess = std::min(ceiling, Further(lo, below, std::clamp(grow * 1.05, 1.05, 4.0)));
            if (below.sigma >= ceiling)
                return ExactResult::NotCertified;
        }
    }
    if (!bAbove)
        return ExactResult::NotCertified;
    top = above;
    return ExactResult::Ok;
}

// Where the count should be about target: Weyl's law on the walls alone, or with a
// potential its semiclassical count, above the bottom lo.
double Slicer::FirstGuess(double lo, double ceiling, int target) const
{
    if (m_onsite.empty())
        return std::min(ceiling, std::max(lo * 1.5, WeylGuess(m_walls, target)));
    const double rise = LowestLevelBound(m_walls);
    return std::min(ceiling, std::max(lo + rise, FieldGuess(m_walls, m_onsite, target, lo, ceiling)));
}

// The count grows about as the shift's distance above the bottom of the spectrum: a
// factor further from it than the highest probe below. Without a potential the
// distance is taken from 0, as the levels' own scale.
double Slicer::Further(double lo, const Point& below, double factor) const
{
    if (m_onsite.empty())
        return below.sigma * factor;
    return lo + (below.sigma - lo) * factor;
}

// Cuts the range between the first and last point (ascending) until no slice holds more
// than the spread allows, placing each cut where the counts at its ends put the levels
// evenly.
bool Slicer::Plan(std::vector<Point>& points)
{
    if (m_bDense)
        return true;
    int serial = 0;
    for (int round = 0; round < kPlanRounds; ++round) {
        std::vector<Point> added;
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const Point& a = points[i];
            const Point& b = points[i + 1];
            const int levels = b.count - a.count;
            if (levels <= kSliceSpread * m_aim)
                continue;
            const int parts = (levels + m_aim - 1) / m_aim;
            for (int j = 1; j < parts; ++j) {
                Point p;
                const double f = (j - 1 + 2.0 * Jitter(serial++)) / parts;
                p.sigma = a.sigma + std::clamp(f, 0.5 / parts, 1.0 - 0.5 / parts) * (b.sigma - a.sigma);
                added.push_back(p);
            }
        }
        if (added.empty())
            return true;
        const int tasks = int(added.size());
        points.insert(points.end(), added.begin(), added.end());
        Report(ExactProgress::Factorising, 0, points.back().count);
        if (!CountAll(points, tasks))
            return false;
        std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.sigma < b.sigma; });
        // Counts must grow with the shift, or a factorisation is not to be trusted.
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
            if (points[i + 1].count < points[i].count)
                return false;
        // A new cut whose error bound is no longer small beside the levels' spacing there
        // (its pivots grew, as they do close to a level) is likely to fail its margin:
        // it goes, and the next round cuts that stretch elsewhere.
        if (round + 1 < kPlanRounds)
            for (std::size_t i = 1; i + 1 < points.size(); ++i) {
                const Point& a = points[i - 1];
                const Point& b = points[i + 1];
                const double spacing = (b.sigma - a.sigma) / std::max(1, b.count - a.count);
                const bool bNew = std::any_of(added.begin(), added.end(),
                                              [&](const Point& q) { return q.sigma == points[i].sigma; });
                if (bNew && points[i].clearance > kShaky * spacing)
                    points.erase(points.begin() + std::ptrdiff_t(i--));
            }
    }
    return true;
}

// The states inside the slice into the lattice, ascending, with their Rayleigh quotients
// as their levels and their residuals.
void Slicer::Place(const Eigen::MatrixXd& vectors, const std::vector<double>& lambda, const std::vector<int>& inside,
                   Slice& s) const
{
    const int side = m_walls.side;
    const std::size_t cells = std::size_t(side) * side;
    const std::size_t count = inside.size();
    std::vector<double> scratch(std::size_t(kResidualRows) * side);
    std::vector<double> one(cells);
    std::vector<double> level(count), residual(count);
    if (m_bKeep)
        s.vectors.assign(count * cells, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        double* v = m_bKeep ? s.vectors.data() + i * cells : one.data();
        residual[i] = PlaceState(m_walls, m_region, vectors.col(inside[i]).data(), lambda[std::size_t(inside[i])], v,
                                 scratch.data(), &level[i], m_onsite.empty() ? nullptr : m_onsite.data());
    }
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return level[a] < level[b]; });
    for (const std::size_t i : order) {
        s.lambda.push_back(level[i]);
        s.residual.push_back(residual[i]);
    }
    if (m_bKeep && !std::is_sorted(order.begin(), order.end())) {
        std::vector<double> sorted(count * cells);
        for (std::size_t i = 0; i < count; ++i)
            std::copy_n(s.vectors.begin() + std::ptrdiff_t(order[i] * cells), cells,
                        sorted.begin() + std::ptrdiff_t(i * cells));
        s.vectors.swap(sorted);
    }
}

void Slicer::SolveDense(Slice& s) const
{
    std::vector<int> inside;
    for (int i = 0; i < int(m_denseLambda.size()); ++i) {
        const double l = m_denseLambda[std::size_t(i)];
        if (l >= s.from.sigma && l < s.below.sigma)
            inside.push_back(i);
        else
            s.near.push_back(l);
    }
    Place(m_denseVectors, m_denseLambda, inside, s);
    s.bOk = int(s.lambda.size()) == s.Levels();
}

// Shift-invert block Lanczos at the slice's middle for the levels nearest it, then, while
// the count says some are missing, again for the nearest ones not yet found.
void Slicer::SolveSparse(Slice& s, int index) const
{
    const double a = s.from.sigma, b = s.below.sigma;
    std::unique_ptr<ShiftSolver> solver = NewSolver();
    // A middle whose pivots grew too large (close to a level of a leading block) solves
    // inaccurately, which the residuals show: the slice is solved again from beside it.
    for (const double f : {0.5, 0.45, 0.55}) {
        const double mu = a + f * (b - a);
        ++s.factorisations;
        if (!solver->Factorize(mu))
            continue;
        SolveAt(*solver, mu, s, index);
        if (s.bOk || !s.bInaccurate)
            return;
        s.Reset();
    }
}

void Slicer::SolveAt(ShiftSolver& solver, double mu, Slice& s, int index) const
{
    const int m = s.Levels();
    const double a = s.from.sigma, b = s.below.sigma;
    // The count at the middle splits the slice's levels into those below and above it.
    const int belowMiddle = solver.NegativePivots() - s.from.count;
    if (belowMiddle < 0 || belowMiddle > m)
        return;
    std::vector<double> lambda;
    Eigen::MatrixXd found(m_n, 0);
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
        params.wanted = std::min(m_n - int(lambda.size()), missing + kNear);
        if (params.wanted <= 0)
            break;
        params.block = round == 0 ? kBlock : std::clamp((missing + 3) / 4 * 4, kBlock, kMaxRepairBlock);
        params.basis = std::max(kBasis, 2 * params.wanted + 2 * params.block);
        BlockLanczosResult result;
        BlockLanczos(solver, m_n, params, found, nullptr, result);
        s.solves += result.solves;
        if (result.theta.size() > 0 && m_drops.fetch_sub(1) > 0) {
            // The broken solver of the tests: the first level it found is lost.
            result.theta = Eigen::VectorXd(result.theta.tail(result.theta.size() - 1));
            result.vectors = Eigen::MatrixXd(result.vectors.rightCols(result.vectors.cols() - 1));
        }
        if (found.cols() == 0) {
            found = std::move(result.vectors);
        } else {
            const Eigen::Index old = found.cols();
            found.conservativeResize(m_n, old + result.vectors.cols());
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
    Place(found, lambda, in, s);
    for (const double r : s.residual)
        s.bInaccurate = s.bInaccurate || !(r <= m_residualLimit);
    s.bOk = inside == m && under == belowMiddle && !s.bInaccurate;
}

ExactResult Slicer::Run()
{
    const int side = m_walls.side;
    const int cells = FreeCells(m_walls);
    m_bDense = cells <= kDenseCells;
    const bool bSupernodal = !m_bDense && (m_opt.engine == ExactEngine::Supernodal ||
                                           (m_opt.engine == ExactEngine::Auto && side >= kSupernodalSide));
    m_region = FreeRegionOf(m_walls, bSupernodal ? NestedDissectionOrder(side) : std::vector<int>());
    m_onsite = OnsiteOfField(m_opt.field, side);
    m_ceiling = 8.5 + HighestOnsite(m_walls, m_onsite);
    for (const double v : m_onsite)
        m_residualLimit = std::max(m_residualLimit, kResidualLimit * (8.0 + std::fabs(v)) / 8.0);
    m_h = AssembleFreeMatrix(m_region, m_onsite);
    m_n = m_region.Cells();
    m_bKeep = bool(m_opt.sink) || m_opt.bVectors;
    m_aim = m_opt.sliceLevels > 0 ? m_opt.sliceLevels : kSliceLevels;
    m_drops = m_opt.dropFound;
    if (bSupernodal) {
        m_plan = NewSupernodalPlan(m_h);
        if (!m_plan)
            return ExactResult::NoMemory;
    }
    const bool bRange = m_opt.states <= 0;
    const int k = m_opt.states;

    if (m_bDense) {
        Report(ExactProgress::Factorising, 0, k);
        Eigen::VectorXd lambda;
        if (!DenseLevels(m_h, lambda, m_denseVectors))
            return ExactResult::NotConverged;
        m_denseLambda.assign(lambda.data(), lambda.data() + lambda.size());
        if (m_opt.dropFound > 0) {
            m_denseLambda.erase(m_denseLambda.begin());
            m_denseVectors = Eigen::MatrixXd(m_denseVectors.rightCols(m_denseVectors.cols() - 1));
        }
    }

    // The ends: the bottom below every level (its count, 0, is taken all the same), a
    // lower end of a range, and the top: the range's end, or a shift above the K lowest.
    const double bottom = BottomShift(m_walls, m_onsite);
    std::vector<Point> points;
    Point lo;
    Report(ExactProgress::Factorising, 0, k);
    if (!Count(std::isfinite(m_opt.from) ? m_opt.from : bottom, lo))
        return ExactResult::NotConverged;
    ++m_out.factorisations;
    points.push_back(lo);
    Point hi;
    if (bRange) {
        const double top = std::isfinite(m_opt.below) ? m_opt.below : m_ceiling;
        if (!Count(top, hi))
            return ExactResult::NotConverged;
        ++m_out.factorisations;
        // A range's ends are the user's: a shift that had to move off a level is no
        // answer to the question asked.
        if (hi.sigma != top || (std::isfinite(m_opt.from) && lo.sigma != m_opt.from)) {
            m_out.doubtfulEnd = hi.sigma != top ? top : m_opt.from;
            return ExactResult::NotCertified;
        }
    } else if (m_bDense) {
        // Every level is known: the top goes in the middle of the gap above the K-th.
        std::vector<double> levels(m_denseLambda);
        std::sort(levels.begin(), levels.end());
        const int j = GapAfter(levels, k);
        const double top = j < 0 ? levels.back() + 1.0 : 0.5 * (levels[std::size_t(j - 1)] + levels[std::size_t(j)]);
        if (!Count(top, hi))
            return ExactResult::NotConverged;
        ++m_out.factorisations;
    } else {
        std::vector<Point> probes;
        const ExactResult found = FindTop(lo.sigma, hi, probes);
        if (found != ExactResult::Ok)
            return found;
        for (const Point& p : probes)
            if (p.sigma > lo.sigma && p.sigma < hi.sigma)
                points.push_back(p);
    }
    points.push_back(hi);
    std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.sigma < b.sigma; });
    if (hi.count < lo.count)
        return ExactResult::NotCertified;
    m_lo = lo;
    m_wanted = bRange ? hi.count - lo.count : k;
    // The ends' counts give the size of the answer: the sink hears it before the cuts are
    // counted, so a file too large for its folder is refused at once.
    if (m_opt.sink && m_opt.start && !m_opt.start(m_wanted))
        return ExactResult::Stopped;
    if (!Plan(points))
        return ExactResult::NotCertified;
    m_bRange = bRange;
    if (m_opt.bVectors && !m_opt.sink)
        m_out.vectors.assign(std::size_t(m_wanted) * std::size_t(side) * side, 0.0);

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
    ExactResult result = SolveSlices(slices, all);
    // A cut too close to a level for its count to be trusted, or one whose count a slice
    // could not match, moves into a gap among the levels found beside it, and the slices
    // on either side are solved again.
    for (int move = 0; result == ExactResult::Ok; ++move) {
        const std::vector<int> bad = DoubtfulCuts(points, slices);
        if (bad.empty())
            break;
        if (move == kMoves)
            return ExactResult::NotCertified;
        std::vector<int> again;
        for (const int p : bad) {
            // The ends of a range and the bottom are not ours to move.
            if (p == 0 || (bRange && p + 1 == int(points.size()))) {
                m_out.doubtfulEnd = points[std::size_t(p)].sigma;
                return ExactResult::NotCertified;
            }
            Point moved;
            if (!MoveCut(points, slices, p, moved))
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
        if (m_opt.bVectors && !m_opt.sink)
            m_out.vectors.resize(std::size_t(m_wanted) * std::size_t(side) * side, 0.0);
        result = SolveSlices(slices, again);
    }
    if (result != ExactResult::Ok)
        return result;
    return Finish(points, slices);
}

// Solves the slices listed, a wave at a time: as many side by side as memory allows, and
// with a sink a few times that many to a wave, whose states reach it on this thread.
// Without a sink a slice's vectors go straight to their place, or are dropped: one wave.
ExactResult Slicer::SolveSlices(std::vector<Slice>& slices, const std::vector<int>& which)
{
    const int count = int(which.size());
    int most = 0;
    for (const int i : which)
        most = std::max(most, slices[std::size_t(i)].Levels());
    const int width = m_bDense ? 1 : Width(count, SliceBytes(most));
    const int wave = m_opt.sink ? std::max(1, 4 * width) : std::max(1, count);
    const std::size_t cells = std::size_t(m_walls.side) * m_walls.side;
    // The slice's place among the answer's states, and how many of its go there (those
    // beyond the K lowest are left out).
    auto place = [&](const Slice& s, int& first) {
        first = s.from.count - m_lo.count;
        return std::max(0, std::min(int(s.lambda.size()), m_wanted - first));
    };
    for (int start = 0; start < count; start += wave) {
        const int end = std::min(count, start + wave);
        Report(ExactProgress::Converging, m_done, m_wanted);
        std::atomic<bool> bNoMemory{false};
        ParallelFor(end - start, width, [&](int, int t) {
            const int i = which[std::size_t(start + t)];
            Slice& s = slices[std::size_t(i)];
            if (s.Levels() <= 0) {
                s.bOk = s.Levels() == 0;
                return;
            }
            // A worker's failure stays in its task; the calling thread reports it.
            try {
                if (m_bDense)
                    SolveDense(s);
                else
                    SolveSparse(s, i);
            } catch (const std::bad_alloc&) {
                bNoMemory = true;
            }
            int first = 0;
            const int keep = place(s, first);
            if (s.bOk && !m_opt.sink && m_opt.bVectors && keep > 0)
                std::copy(s.vectors.begin(), s.vectors.begin() + std::ptrdiff_t(std::size_t(keep) * cells),
                          m_out.vectors.begin() + std::ptrdiff_t(std::size_t(first) * cells));
            if (!m_opt.sink)
                std::vector<double>().swap(s.vectors);
        });
        if (bNoMemory)
            throw std::bad_alloc();
        for (int t = start; t < end; ++t) {
            Slice& s = slices[std::size_t(which[std::size_t(t)])];
            m_out.solves += s.solves;
            m_out.factorisations += s.factorisations;
            m_done += int(s.lambda.size());
            int first = 0;
            const int keep = place(s, first);
            if (s.bOk && keep > 0 && m_opt.sink && !m_opt.sink(first, keep, s.vectors.data()))
                return ExactResult::Stopped;
            std::vector<double>().swap(s.vectors);
        }
    }
    return ExactResult::Ok;
}

// From each cut to the nearest level found on either side of it.
std::vector<double> Slicer::Margins(const std::vector<Point>& points, const std::vector<Slice>& slices) const
{
    std::vector<double> margin(points.size(), std::numeric_limits<double>::infinity());
    auto near = [&](std::size_t p, double l) { margin[p] = std::min(margin[p], std::fabs(l - points[p].sigma)); };
    for (std::size_t i = 0; i < slices.size(); ++i)
        for (const std::vector<double>* levels : {&slices[i].lambda, &slices[i].near})
            for (const double l : *levels) {
                near(i, l);
                near(i + 1, l);
            }
    return margin;
}

// The cuts that do not hold: too close to a level found for their factorisation's error,
// or beside a slice that did not find what the counts said. The top of the K lowest must
// besides lie clear of the K-th level's copies.
std::vector<int> Slicer::DoubtfulCuts(const std::vector<Point>& points, const std::vector<Slice>& slices) const
{
    const std::vector<double> margin = Margins(points, slices);
    std::vector<int> bad;
    const int last = int(points.size()) - 1;
    for (int p = 0; p <= last; ++p) {
        const Point& q = points[std::size_t(p)];
        bool bDoubt = margin[std::size_t(p)] <= q.clearance;
        if (p == last && !m_bRange)
            bDoubt = bDoubt || margin[std::size_t(p)] <= kSameLevel * std::fabs(q.sigma);
        // A failed slice blames the cuts that may be moved; with none, its fixed ends.
        const bool bLeft = p > 0 && !slices[std::size_t(p - 1)].bOk;
        const bool bRight = p < last && !slices[std::size_t(p)].bOk;
        const bool bFixed = p == 0 || (m_bRange && p == last);
        if (!bFixed && (bLeft || bRight))
            bDoubt = true;
        if (bDoubt)
            bad.push_back(p);
    }
    return bad;
}

// A new place for cut p: the middle of the widest of the gaps nearest it among the levels
// found in the two slices beside it (above it, for the top of the K lowest), where its
// factorisation's error stays well inside the gap.
bool Slicer::MoveCut(const std::vector<Point>& points, const std::vector<Slice>& slices, int p, Point& moved) const
{
    const double lo = points[std::size_t(p - 1)].sigma;
    const bool bTop = p + 1 == int(points.size());
    const double hi = bTop ? std::numeric_limits<double>::infinity() : points[std::size_t(p + 1)].sigma;
    const double at = points[std::size_t(p)].sigma;
    std::vector<double> levels;
    for (int i : {p - 1, p})
        if (i < int(slices.size()))
            for (const std::vector<double>* found : {&slices[std::size_t(i)].lambda, &slices[std::size_t(i)].near})
                for (const double l : *found)
                    if (l > lo && l < hi && (!bTop || l > at - 1e-12))
                        levels.push_back(l);
    std::sort(levels.begin(), levels.end());
    struct Gap {
        double a, b;
    };
    std::vector<Gap> gaps;
    for (std::size_t i = 0; i + 1 < levels.size(); ++i)
        if (!SameLevel(levels[i], levels[i + 1]))
            gaps.push_back({levels[i], levels[i + 1]});
    // The nearest few, widest first.
    std::sort(gaps.begin(), gaps.end(), [&](const Gap& x, const Gap& y) {
        return std::fabs(0.5 * (x.a + x.b) - at) < std::fabs(0.5 * (y.a + y.b) - at);
    });
    gaps.resize(std::min<std::size_t>(gaps.size(), 6));
    std::stable_sort(gaps.begin(), gaps.end(), [](const Gap& x, const Gap& y) { return x.b - x.a > y.b - y.a; });
    for (const Gap& g : gaps)
        for (const double f : {0.5, 0.3, 0.7}) {
            Point q;
            if (!Count(g.a + f * (g.b - g.a), q))
                continue;
            ++m_out.factorisations;
            if (q.clearance < 0.1 * (g.b - g.a) && (!bTop || q.count >= m_opt.states)) {
                moved = q;
                return true;
            }
        }
    return false;
}

// The answer and its proofs, once every slice found what its counts said.
ExactResult Slicer::Finish(const std::vector<Point>& points, const std::vector<Slice>& slices)
{
    const std::vector<double> margin = Margins(points, slices);
    const Point& lo = points.front();
    const Point& hi = points.back();
    Certificate& cert = m_out.certificate;
    cert = Certificate();
    cert.shift = hi.sigma;
    cert.countBelow = hi.count;
    cert.levelsBelow = lo.count;
    cert.margin = std::numeric_limits<double>::infinity();
    cert.bHolds = true;
    // The whole range's margin and clearance are those of its tightest cut.
    double tightest = std::numeric_limits<double>::infinity();
    std::vector<double> all;
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const Slice& s = slices[i];
        SliceProof proof;
        proof.from = s.from.sigma;
        proof.below = s.below.sigma;
        proof.countFrom = s.from.count;
        proof.countBelow = s.below.count;
        proof.levels = int(s.lambda.size());
        proof.margin = std::min(margin[i], margin[i + 1]);
        proof.clearance = std::max(s.from.clearance, s.below.clearance);
        proof.bHolds = s.bOk && proof.levels == s.Levels() && margin[i] > s.from.clearance &&
                       margin[i + 1] > s.below.clearance;
        cert.bHolds = cert.bHolds && proof.bHolds;
        cert.levelsBelow += proof.levels;
        for (const std::size_t p : {i, i + 1}) {
            const double ratio = margin[p] / std::max(points[p].clearance, 1e-300);
            if (ratio < tightest) {
                tightest = ratio;
                cert.margin = margin[p];
                cert.clearance = points[p].clearance;
            }
        }
        m_out.slices.push_back(proof);
        all.insert(all.end(), s.lambda.begin(), s.lambda.end());
    }
    if (!cert.bHolds)
        return ExactResult::NotCertified;
    if (!m_bRange)
        CountCluster(all, m_opt.states, cert);

    const int side = m_walls.side;
    m_out.from = m_bRange && std::isfinite(m_opt.from) ? lo.sigma : -std::numeric_limits<double>::infinity();
    m_out.countFrom = lo.count;
    m_out.states = m_wanted;
    m_out.lambda.clear();
    m_out.residual.clear();
    for (const Slice& s : slices) {
        m_out.lambda.insert(m_out.lambda.end(), s.lambda.begin(), s.lambda.end());
        m_out.residual.insert(m_out.residual.end(), s.residual.begin(), s.residual.end());
    }
    m_out.lambda.resize(std::size_t(m_wanted));
    m_out.residual.resize(std::size_t(m_wanted));
    m_out.energy.resize(std::size_t(m_wanted));
    for (int i = 0; i < m_wanted; ++i)
        m_out.energy[std::size_t(i)] = EnergyOfLambda(m_out.lambda[std::size_t(i)], side);
    Report(ExactProgress::Converging, m_wanted, m_wanted);
    return ExactResult::Ok;
}

} // namespace

ExactResult SliceSpectrum(const LatticeWalls& walls, const ExactOptions& opt, ExactStates& out)
{
    Slicer slicer(walls, opt, out);
    return slicer.Run();
}

} // namespace veltrim::detail

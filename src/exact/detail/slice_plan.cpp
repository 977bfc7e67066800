// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/slice_plan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "exact/certificate.h"
#include "parallel/pool.h"

namespace veltrim::detail {

namespace {

// Slices are cut until none holds more than this many times the aim.
constexpr double kSliceSpread = 1.5;
constexpr int kPlanRounds = 6;
// Of the levels' spacing, the error bound a new cut may have.
constexpr double kShaky = 0.02;

// For the K lowest: the count at the top may exceed K by this much (the extra levels are
// solved for nothing), and that many tries find such a top.
int TopSlack(int k)
{
    return std::max(4, k / 32);
}
constexpr int kTopProbes = 12;

// A fraction of the way from 0.475 to 0.525 for the j-th new shift: the shifts of a plan
// keep away from the round values where a symmetric region's levels pile up. Slight, as
// the slices come out within a tenth of each other: their largest sets the memory each
// takes, and so how many fit side by side (from 0.4 to 0.6, N = 1000, K = 1000 had slices
// of 30 to 65 levels, and only one at a time fit in 4 GiB, at twice the processor time).
double Jitter(int j)
{
    const double golden = 0.6180339887498949;
    const double f = std::fmod(double(j + 1) * golden, 1.0);
    return 0.475 + 0.05 * f;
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

// Counts at the shifts of the points [size - tasks, size) (their sigma set), side by side.
bool CountAll(SliceRun& run, std::vector<Point>& points, int tasks)
{
    const int first = int(points.size()) - tasks;
    const int width = run.Width(tasks, [&](int team) { return run.CountBytes(team); });
    std::atomic<bool> bNoMemory{false};
    ParallelTeams(tasks, width, [&](int, int i) {
        Point& p = points[std::size_t(first + i)];
        // A worker's failure stays in its task; the calling thread reports it.
        try {
            run.Count(p.sigma, p);
        } catch (const std::bad_alloc&) {
            bNoMemory = true;
        }
    });
    if (bNoMemory)
        throw std::bad_alloc();
    run.out.factorisations += tasks;
    for (int i = first; i < int(points.size()); ++i)
        if (!points[std::size_t(i)].bOk)
            return false;
    return true;
}

// Where the count should be about target: Weyl's law on the walls alone, or with a
// potential its semiclassical count, above the bottom lo.
double FirstGuess(const PreparedProblem& problem, double lo, double ceiling, int target)
{
    if (problem.onsite.empty())
        return std::min(ceiling, std::max(lo * 1.5, WeylGuess(problem.walls, target)));
    const double rise = problem.wallBound;
    return std::min(ceiling, std::max(lo + rise, FieldGuess(problem.walls, problem.onsite, target, lo, ceiling)));
}

// The count grows about as the shift's distance above the bottom of the spectrum: a
// factor further from it than the highest probe below. Without a potential the
// distance is taken from 0, as the levels' own scale.
double Further(const PreparedProblem& problem, double lo, const Point& below, double factor)
{
    if (problem.onsite.empty())
        return below.sigma * factor;
    return lo + (below.sigma - lo) * factor;
}

// A shift above the K lowest levels whose count exceeds K by little: from Weyl's guess,
// then by the counts' own interpolation. The probes below it are kept as cuts.
ExactResult FindTop(SliceRun& run, double lo, Point& top, std::vector<Point>& probes)
{
    const int k = run.question.states;
    const int target = std::min(run.problem.Unknowns(), k + TopSlack(k) / 2);
    const int limit = std::min(run.problem.Unknowns(), k + TopSlack(k));
    // Every level lies below 8 plus the potential's highest value (Gershgorin); above it
    // the count is all of them.
    const double ceiling = run.problem.ceiling;
    double guess = FirstGuess(run.problem, lo, ceiling, target);
    Point below{lo, 0, 0.0, true}; // the highest probe with a count under K
    bool bAbove = false;
    Point above;                    // the lowest with a count at least K
    // Probes since both were found that came out on one side in a row: below, negative.
    int streak = 0;
    for (int probe = 0; probe < kTopProbes; ++probe) {
        run.Report(ExactProgress::Factorising, 0, k);
        Point p;
        if (!run.Count(guess, p))
            return ExactResult::NotConverged;
        ++run.out.factorisations;
        probes.push_back(p);
        if (p.count >= k && p.count <= limit) {
            top = p;
            return ExactResult::Ok;
        }
        if (p.count < k) {
            if (p.sigma > below.sigma)
                below = p;
            if (bAbove)
                streak = streak < 0 ? streak - 1 : -1;
        } else if (!bAbove || p.sigma < above.sigma) {
            if (bAbove)
                streak = streak > 0 ? streak + 1 : 1;
            above = p;
            bAbove = true;
        }
        if (bAbove) {
            // Between the two: the count grows about linearly over a short stretch. Where
            // it does not (a cluster lies between them), the probes would creep towards it
            // a twentieth at a time from the same side: each one more from that side
            // doubles the step, up to halving.
            const double f = double(target - below.count) / double(above.count - below.count);
            const double step = 0.05 * double(1 << std::min(std::abs(streak) > 1 ? std::abs(streak) - 1 : 0, 4));
            const double least = streak < -1 ? std::min(0.5, step) : 0.05;
            const double most = streak > 1 ? std::max(0.5, 1.0 - step) : 0.95;
            guess = below.sigma + std::clamp(f, least, most) * (above.sigma - below.sigma);
        } else {
            // Still below: as far again as the count says is missing, in Weyl's measure.
            const double grow = below.count > 0 ? double(target) / below.count : 4.0;
            guess = std::min(ceiling, Further(run.problem, lo, below, std::clamp(grow * 1.05, 1.05, 4.0)));
            if (below.sigma >= ceiling)
                return ExactResult::NotCertified;
        }
    }
    if (!bAbove)
        return ExactResult::NotCertified;
    top = above;
    return ExactResult::Ok;
}

} // namespace

ExactResult CountEnds(SliceRun& run, std::vector<Point>& points)
{
    const bool bRange = run.question.IsRange();
    const int k = run.question.states;
    Point lo;
    run.Report(ExactProgress::Factorising, 0, k);
    if (!run.Count(run.question.HasLowerEnd() ? run.question.from : run.problem.bottom, lo))
        return ExactResult::NotConverged;
    ++run.out.factorisations;
    points.push_back(lo);
    Point hi;
    if (bRange) {
        const double top = std::isfinite(run.question.below) ? run.question.below : run.problem.ceiling;
        if (!run.Count(top, hi))
            return ExactResult::NotConverged;
        ++run.out.factorisations;
        // A range's ends are the user's: a shift that had to move off a level is no
        // answer to the question asked.
        if (hi.sigma != top || (run.question.HasLowerEnd() && lo.sigma != run.question.from)) {
            run.out.doubtfulEnd = hi.sigma != top ? top : run.question.from;
            return ExactResult::NotCertified;
        }
    } else if (run.bDense) {
        // Every level is known: the top goes in the middle of the gap above the K-th.
        std::vector<double> levels(run.denseLambda);
        std::sort(levels.begin(), levels.end());
        const int j = GapAfter(levels, k);
        const double top = j < 0 ? levels.back() + 1.0 : 0.5 * (levels[std::size_t(j - 1)] + levels[std::size_t(j)]);
        if (!run.Count(top, hi))
            return ExactResult::NotConverged;
        ++run.out.factorisations;
    } else {
        std::vector<Point> probes;
        const ExactResult found = FindTop(run, lo.sigma, hi, probes);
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
    run.lo = lo;
    run.wanted = bRange ? hi.count - lo.count : k;
    return ExactResult::Ok;
}

int MostSliceLevels(const SliceRun& run)
{
    const int most = int(kSliceSpread * run.aim);
    const int k = run.question.states;
    return run.question.IsRange() ? most : std::min(most, k + TopSlack(k));
}

// Each cut goes where the counts at its ends put the levels evenly, a little off the
// round fractions.
bool PlanCuts(SliceRun& run, std::vector<Point>& points)
{
    if (run.bDense)
        return true;
    int serial = 0;
    for (int round = 0; round < kPlanRounds; ++round) {
        std::vector<Point> added;
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const Point& a = points[i];
            const Point& b = points[i + 1];
            const int levels = b.count - a.count;
            if (levels <= kSliceSpread * run.aim)
                continue;
            const int parts = (levels + run.aim - 1) / run.aim;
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
        run.Report(ExactProgress::Factorising, 0, points.back().count);
        if (!CountAll(run, points, tasks))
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

} // namespace veltrim::detail

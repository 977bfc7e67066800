// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/slice_proof.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "exact/certificate.h"
#include "lattice/energy_unit.h"

namespace veltrim::detail {

namespace {

// From each cut to the nearest level found on either side of it.
std::vector<double> Margins(const std::vector<Point>& points, const std::vector<Slice>& slices)
{
    // A cut with no level in the slices beside it keeps an infinite margin, which passes any
    // finite clearance.
    std::vector<double> margin(points.size(), std::numeric_limits<double>::infinity());
    auto near = [&](std::size_t p, double l) { margin[p] = std::min(margin[p], std::fabs(l - points[p].sigma)); };
    // Slice i lies between points i and i + 1, so each level is measured against both cuts of its
    // slice, and an inner cut gets the nearer of its two sides. The near levels count here too,
    // though not towards a slice's own total.
    for (std::size_t i = 0; i < slices.size(); ++i)
        for (const std::vector<double>* levels : {&slices[i].lambda, &slices[i].near})
            for (const double l : *levels) {
                near(i, l);
                near(i + 1, l);
            }
    return margin;
}

} // namespace

std::vector<int> DoubtfulCuts(const SliceRun& run, const std::vector<Point>& points, const std::vector<Slice>& slices)
{
    const bool bRange = run.question.IsRange();
    const std::vector<double> margin = Margins(points, slices);
    std::vector<int> bad;
    const int last = int(points.size()) - 1;
    for (int p = 0; p <= last; ++p) {
        const Point& q = points[std::size_t(p)];
        bool bDoubt = margin[std::size_t(p)] <= q.clearance;
        if (p == last && !bRange)
            bDoubt = bDoubt || margin[std::size_t(p)] <= kSameLevel * std::fabs(q.sigma);
        // A failed slice blames the cuts that may be moved; with none, its fixed ends.
        const bool bLeft = p > 0 && !slices[std::size_t(p - 1)].bOk;
        // Slice p - 1 ends at cut p and slice p starts there: in a range of three slices, a
        // failure of slice 1 puts cuts 1 and 2 in doubt.
        const bool bRight = p < last && !slices[std::size_t(p)].bOk;
        const bool bFixed = p == 0 || (bRange && p == last);
        if (!bFixed && (bLeft || bRight))
            bDoubt = true;
        if (bDoubt)
            bad.push_back(p);
    }
    return bad;
}

// Needs p of at least 1. Tries up to six gaps at three points each, so at most 18 counts; moved is
// written only on success, and points is left as it was.
bool MoveCut(SliceRun& run, const std::vector<Point>& points, const std::vector<Slice>& slices, int p, Point& moved)
{
    const double lo = points[std::size_t(p - 1)].sigma;
    const bool bTop = p + 1 == int(points.size());
    const double hi = bTop ? std::numeric_limits<double>::infinity() : points[std::size_t(p + 1)].sigma;
    const double at = points[std::size_t(p)].sigma;
    std::vector<double> levels;
    // The top cut has a slice on its lower side only. For it, just the levels from the present cut
    // upwards are kept, so it can move up but not down.
    for (int i : {p - 1, p})
        if (i < int(slices.size()))
            for (const std::vector<double>* found : {&slices[std::size_t(i)].lambda, &slices[std::size_t(i)].near})
                for (const double l : *found)
                    if (l > lo && l < hi && (!bTop || l > at - 1e-12))
                        levels.push_back(l);
    // Neighbours in sorted order bound the gaps; a level listed by both slices gives no gap, as
    // SameLevel drops the pair.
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
    // Stable, so that of equally wide gaps the nearer is still tried first.
    std::stable_sort(gaps.begin(), gaps.end(), [](const Gap& x, const Gap& y) { return x.b - x.a > y.b - y.a; });
    for (const Gap& g : gaps)
        for (const double f : {0.5, 0.3, 0.7}) {
            Point q;
            if (!run.Count(g.a + f * (g.b - g.a), q))
                continue;
            ++run.out.factorisations;
            // The points tried lie at least 0.3 of the width from either level: in a gap of 0.02
            // that is 0.006, against a clearance that must be under 0.002. A new top must also
            // still have K levels below it.
            if (q.clearance < 0.1 * (g.b - g.a) && (!bTop || q.count >= run.question.states)) {
                moved = q;
                return true;
            }
        }
    return false;
}

// The certificate and the slices' proofs are filled in even when the answer is NotCertified; the
// levels and energies are written only once every slice holds.
ExactResult FinishSlices(SliceRun& run, const std::vector<Point>& points, const std::vector<Slice>& slices)
{
    const bool bRange = run.question.IsRange();
    const std::vector<double> margin = Margins(points, slices);
    const Point& lo = points.front();
    const Point& hi = points.back();
    Certificate& cert = run.out.certificate;
    cert = Certificate();
    cert.shift = hi.sigma;
    cert.countBelow = hi.count;
    // Starts from the count at the lower end, and each slice adds the levels it found: 10 below,
    // then slices of 20 and 22, give 52 to set against countBelow.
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
        // Strictly greater, matching DoubtfulCuts, where a margin equal to the clearance is
        // already in doubt.
        proof.bHolds = s.bOk && proof.levels == s.Levels() && margin[i] > s.from.clearance &&
                       margin[i + 1] > s.below.clearance;
        cert.bHolds = cert.bHolds && proof.bHolds;
        cert.levelsBelow += proof.levels;
        for (const std::size_t p : {i, i + 1}) {
            // Tightness is the ratio, not the margin alone: 1e-3 over 1e-6 is tighter than 1e-4
            // over 1e-9. The floor avoids dividing by a zero clearance.
            const double ratio = margin[p] / std::max(points[p].clearance, 1e-300);
            if (ratio < tightest) {
                tightest = ratio;
                cert.margin = margin[p];
                cert.clearance = points[p].clearance;
            }
        }
        run.out.slices.push_back(proof);
        // Levels past the K-th stay in this list, so that CountCluster can see copies lying above
        // it.
        all.insert(all.end(), s.lambda.begin(), s.lambda.end());
    }
    if (!cert.bHolds)
        return ExactResult::NotCertified;
    // The copies of the last level given: of the K-th for the K lowest, of the range's
    // last for a range (none in an empty one).
    CountCluster(all, bRange ? int(all.size()) : run.question.states, cert);

    const int side = run.problem.Side();
    run.out.from = run.question.HasLowerEnd() ? lo.sigma : -std::numeric_limits<double>::infinity();
    run.out.countFrom = lo.count;
    run.out.states = run.wanted;
    run.out.lambda.clear();
    run.out.residual.clear();
    for (const Slice& s : slices) {
        run.out.lambda.insert(run.out.lambda.end(), s.lambda.begin(), s.lambda.end());
        run.out.residual.insert(run.out.residual.end(), s.residual.begin(), s.residual.end());
    }
    // The top may have a few more than K levels below it; the surplus is cut off the end here,
    // which relies on the slices being joined in ascending order.
    run.out.lambda.resize(std::size_t(run.wanted));
    run.out.residual.resize(std::size_t(run.wanted));
    run.out.energy.resize(std::size_t(run.wanted));
    for (int i = 0; i < run.wanted; ++i)
        run.out.energy[std::size_t(i)] = EnergyOfLambda(run.out.lambda[std::size_t(i)], side);
    run.Report(ExactProgress::Converging, run.wanted, run.wanted);
    return ExactResult::Ok;
}

} // namespace veltrim::detail

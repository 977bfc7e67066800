// SPDX-License-Identifier: GPL-3.0-or-later
// The multifrontal L D L^T: its factor reconstructs the shifted matrix, its inertia counts
// the eigenvalues below the shift (against a dense eigensolver and the empty lattice's
// closed form, on rooms of equal levels and shifts at gap edges), solves with it solve,
// agree with CHOLMOD's Cholesky where that exists, and every thread count gives the same
// bits.
#include <gtest/gtest.h>

#include <Eigen/Core>
#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "exact/detail/dissection.h"
#include "lattice/lattice_matrix.h"
#include "exact/detail/multifrontal.h"
#include "exact/shift_solver.h"
#include "exact/detail/supernodal_analysis.h"
#include "exact/detail/supernodal_solve.h"
#include "support/lattices.h"
#include "support/thread_counts.h"

using namespace veltrim::detail;

namespace {

// A wall map with its matrix in nested-dissection order and CHOLMOD's analysis of it.
struct Problem {
    // The initialiser list follows the declaration order of the members, which is the order C++
    // runs it in: h is assembled before the analysis reads it.
    explicit Problem(const LatticeWalls& w)
        : walls(w), h(AssembleLatticeMatrix(w, NestedDissectionOrder(w.side))),
          analysis(std::make_unique<SupernodalAnalysis>(h))
    {
    }
    // Keep this order: the analysis is built from h, so h has to be declared ahead of it.
    LatticeWalls walls;
    LowerMatrix h;
    std::unique_ptr<SupernodalAnalysis> analysis;
};

// One factorisation's results. The view's x points into this struct's own vector, so moving a
// Factor keeps the view valid (the buffer moves along), while a copy's view would still point at
// the original's buffer.
struct Factor {
    std::vector<double> x, d;
    LdltStats stats;
    bool bOk = false;
    SupernodalFactor view;
};

// bCount: the pivots and stats alone, with no factor to write (x stays empty). bPacked:
// in the packed layout (supernodal_factor.h) instead of CHOLMOD's.
Factor FactorOf(const Problem& pr, double sigma, bool bCount = false, bool bPacked = false)
{
    // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and so need
    // a void function; a failed analysis is recorded and the code runs on.
    EXPECT_TRUE(pr.analysis->Ok());
    const SupernodalFactor& f = bPacked ? pr.analysis->Packed() : pr.analysis->Structure();
    Factor fa;
    MultifrontalLdlt ldlt;
    ldlt.Plan(f, pr.analysis->Perm(), pr.h);
    // NaN marks the entries the factorisation leaves unwritten: NaN equals nothing, itself
    // included, so such an entry fails the exact comparisons in the tests.
    if (!bCount)
        fa.x.assign(bPacked ? pr.analysis->PackedSize() : pr.analysis->Size(),
                    std::numeric_limits<double>::quiet_NaN());
    // The pivots get storage in both modes, because a count produces them too.
    fa.d.assign(std::size_t(pr.h.n), std::numeric_limits<double>::quiet_NaN());
    // A null factor pointer is what asks for a count; the pivots and stats are filled either way.
    fa.bOk = ldlt.Factorize(sigma, bCount ? nullptr : fa.x.data(), fa.d.data(), fa.stats);
    // The analysis holds the structure, this factorisation the numbers: the view joins the two.
    // After a count x is empty, so the view must not be used for a solve.
    fa.view = f;
    fa.view.x = fa.x.data();
    return fa;
}

// Writes each stored entry of the lower triangle to both of its mirrored places; a diagonal entry
// lands twice on the same place with the same value. Rows and columns stay in h's own numbering,
// not the factor's.
Eigen::MatrixXd Dense(const LowerMatrix& h)
{
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(h.n, h.n);
    for (int c = 0; c < h.n; ++c)
        for (int q = h.colStart[c]; q < h.colStart[c + 1]; ++q)
            a(h.row[q], c) = a(c, h.row[q]) = h.value[q];
    return a;
}

// Eigen returns the eigenvalues of a self-adjoint matrix in ascending order, which CountBelow and
// Place rely on. Time grows with the cube of n and memory with its square, so this suits small
// maps only.
std::vector<double> DenseLevels(const LowerMatrix& h)
{
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(Dense(h), Eigen::EigenvaluesOnly);
    const Eigen::VectorXd v = eig.eigenvalues();
    return std::vector<double>(v.data(), v.data() + v.size());
}

// The empty lattice's levels: 4 - 2 cos(a pi / (N + 1)) - 2 cos(b pi / (N + 1)), ascending.
std::vector<double> ClosedFormLevels(int side)
{
    // With side 2 the cosines are 1 and -1, giving the levels 2, 4, 4, 6: the pairs (a, b) and (b,
    // a) both stay in the list, so a repeated level counts as often as it occurs.
    std::vector<double> cosines(side);
    for (int a = 1; a <= side; ++a)
        cosines[a - 1] = 2.0 * std::cos(a * M_PI / (side + 1));
    std::vector<double> levels;
    levels.reserve(std::size_t(side) * side);
    for (int a = 0; a < side; ++a)
        for (int b = 0; b < side; ++b)
            levels.push_back(4.0 - cosines[a] - cosines[b]);
    // The double loop yields the levels in order of a and b, not of size, and the binary search in
    // CountBelow needs them ascending.
    std::sort(levels.begin(), levels.end());
    return levels;
}

// The index of the first level not less than the shift is the number of levels strictly below it.
// For 2, 4, 4, 6 a shift of 3 gives 1 and a shift of 5 gives 3; a level equal to the shift is not
// counted.
int CountBelow(const std::vector<double>& levels, double sigma)
{
    return int(std::lower_bound(levels.begin(), levels.end(), sigma) - levels.begin());
}

// Where a test puts its shift, from the ascending levels.
struct Shift {
    // The order matters: Name() uses the kind as an index into its array of texts.
    enum Kind { Below, Above, Between, TinyGap, At } kind;
    double value; // the level's index, or the shift itself (At)
    std::string Name() const
    {
        // One text per kind, in the enum's order. The tiniest gap has no number to show, as Place
        // finds it by itself.
        const char* names[] = {"just below level ", "just above level ", "between levels ", "in the tiniest gap",
                               "at "};
        return names[kind] + (kind == TinyGap ? std::string() : std::to_string(value));
    }
};

// The shift, 1e-9 relative from a level for Below and Above; TinyGap: the middle of the
// narrowest gap between neighbouring levels among the lowest 60 that still stands out
// from the rounding of the levels themselves.
double Place(const Shift& s, const std::vector<double>& levels)
{
    // For At this truncates the shift itself, 3.9 to 3 say, and the result goes unused; the other
    // kinds hold whole numbers, which convert exactly.
    const int k = int(s.value);
    switch (s.kind) {
    // The factor moves the shift down only because the levels are positive: a level of 2 gives
    // 1.999999998. For a negative level Below and Above would change places.
    case Shift::Below: return levels[k] * (1.0 - 1e-9);
    case Shift::Above: return levels[k] * (1.0 + 1e-9);
    // Needs a level k + 1. If the two levels are equal the middle falls on them, which the
    // callers' Clearance check would catch.
    case Shift::Between: return 0.5 * (levels[k] + levels[k + 1]);
    case Shift::TinyGap: {
        int best = -1;
        // Sixty levels have 59 gaps between neighbours, so i ends at 58; a shorter list ends one
        // before its last level.
        for (int i = 0; i + 1 < std::min<int>(60, int(levels.size())); ++i) {
            const double gap = levels[i + 1] - levels[i];
            // Copies of one level come out a few roundings apart, and the middle of such a gap
            // would test nothing but noise. A gap has to exceed 1e-10 of its upper level to take
            // part; among those that do, the first of the narrowest wins.
            if (gap > 1e-10 * levels[i + 1] && (best < 0 || gap < levels[best + 1] - levels[best]))
                best = i;
        }
        return 0.5 * (levels[best] + levels[best + 1]);
    }
    case Shift::At: return s.value;
    }
    // Reached by none of the listed kinds, as each case returns.
    return 0.0;
}

// Distance from the shift to the nearest level, relative to the level.
double Clearance(const std::vector<double>& levels, double sigma)
{
    // Starts at infinity, so an empty list of levels gives unlimited clearance. The floor of
    // 1e-300 keeps a level of exactly zero from dividing by zero.
    double best = HUGE_VAL;
    for (const double v : levels)
        best = std::min(best, std::fabs(v - sigma) / std::max(std::fabs(v), 1e-300));
    return best;
}

// Spreads the supernodes' columns into a dense unit lower L, multiplies L D L^T out and compares
// it with the permuted matrix less the shift. The same dense L and D then serve to recompute the
// stats that the factorisation reports.
TEST(Multifrontal, FactorReconstructsTheShiftedMatrix)
{
    struct Case {
        const char* name;
        LatticeWalls walls;
        std::vector<double> sigmas;
    };
    // The shift of -0.5 lies below the empty lattice's positive levels, so its pivots are all
    // positive; a shift inside the spectrum brings negative ones.
    const Case cases[] = {
        {"empty", Empty(14), {-0.5, 0.2, 1.7, 3.9}},
        {"lopsided", Lopsided(19), {0.0, 0.6, 2.9}},
        {"equal rooms", EqualRooms(3, 5), {0.5, 1.0, 3.2}},
    };
    for (const Case& c : cases) {
        const Problem pr(c.walls);
        const SupernodalFactor& f = pr.analysis->Structure();
        const int n = pr.h.n;
        // perm[i] is the row of h that the factor holds at position i, so the factor's entry (i,
        // j) belongs to a(perm[i], perm[j]).
        const int* perm = pr.analysis->Perm();
        const Eigen::MatrixXd a = Dense(pr.h);
        for (const double sigma : c.sigmas) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(sigma));
            const Factor fa = FactorOf(pr, sigma);
            ASSERT_TRUE(fa.bOk);
            Eigen::MatrixXd l = Eigen::MatrixXd::Zero(n, n);
            for (int k = 0; k < f.nsuper; ++k) {
                // A supernode is a dense block of nscol columns that share nsrow rows, the first
                // nscol of them being its own columns.
                const int nscol = f.super[k + 1] - f.super[k];
                const int nsrow = f.pi[k + 1] - f.pi[k];
                for (int jj = 0; jj < nscol; ++jj)
                    for (int t = 0; t < nsrow; ++t) {
                        // Columns lie one after another, nsrow entries apart, with the part above
                        // the diagonal stored as well. With 5 rows, row 3 of column 1 is entry 1 *
                        // 5 + 3 = 8 of the block.
                        const double v = fa.x[std::size_t(f.px[k]) + std::size_t(jj) * nsrow + t];
                        if (t < jj)
                            EXPECT_EQ(v, 0.0) << "above the diagonal of supernode " << k;
                        else if (t == jj)
                            EXPECT_EQ(v, 1.0) << "diagonal of supernode " << k;
                        else
                            l(f.rows[f.pi[k] + t], f.super[k] + jj) = v;
                    }
            }
            // The loop above only checks the stored ones on the diagonal and does not copy them,
            // so they are set here.
            for (int i = 0; i < n; ++i)
                l(i, i) = 1.0;
            const Eigen::Map<const Eigen::VectorXd> d(fa.d.data(), n);
            const Eigen::MatrixXd ldl = l * d.asDiagonal() * l.transpose();
            // The sizes of the terms that add up to each entry, with no cancellation. This matrix
            // is positive semidefinite, so its largest entry is on the diagonal, and the
            // diagonal's maximum bounds the terms behind every entry.
            const Eigen::MatrixXd bars = l.cwiseAbs() * d.cwiseAbs().asDiagonal() * l.cwiseAbs().transpose();
            double misfit = 0.0;
            // The target is A - sigma I, so taking it away adds sigma back on the diagonal.
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    misfit = std::max(misfit, std::fabs(ldl(i, j) - a(perm[i], perm[j]) + (i == j ? sigma : 0.0)));
            // Rounding errors scale with the terms summed, not with the result: without pivoting
            // these may be far larger than A's entries, and a bound fixed to A would then fail a
            // correct factor.
            EXPECT_LT(misfit, 1e-13 * std::max(1.0, bars.diagonal().maxCoeff()));
            EXPECT_EQ(fa.stats.negative, int((d.array() < 0).count()));
            // Exact, since both sides are the least absolute value among the same pivots.
            EXPECT_EQ(fa.stats.smallest, d.cwiseAbs().minCoeff());
            // The growth is a sum, and the dense product may add its terms in another order, hence
            // a tolerance here.
            EXPECT_NEAR(fa.stats.growth, bars.diagonal().maxCoeff(), 1e-12 * fa.stats.growth);
        }
    }
}

// A - sigma I = L D L^T is a congruence, so by Sylvester's law of inertia D has as many negative
// entries as A has levels below sigma. The test holds the count of negative pivots against the
// dense levels.
TEST(Multifrontal, NegativePivotsCountTheLevelsBelowTheShift)
{
    struct Map {
        const char* name;
        LatticeWalls walls;
    };
    const Map maps[] = {
        {"empty 24", Empty(24)},
        {"lopsided 30", Lopsided(30)},
        {"nine equal rooms", EqualRooms(3, 8)},
        {"four equal rooms", EqualRooms(2, 16)},
    };
    struct Case {
        int map;
        Shift shift;
    };
    // The first number picks the map, the second the level or the shift. Rooms with the same
    // levels repeat each level once per room, so with nine rooms indices 0 to 8 hold one level and
    // 9 starts the next; with four rooms the first such edge lies between 3 and 4.
    const Case cases[] = {
        {0, {Shift::Below, 0}},   {0, {Shift::Above, 0}},   {0, {Shift::Below, 1}},  {0, {Shift::Above, 2}},
        {0, {Shift::Between, 9}}, {0, {Shift::TinyGap, 0}}, {0, {Shift::At, 3.9}},   {0, {Shift::At, -0.25}},
        {1, {Shift::Below, 0}},   {1, {Shift::Above, 5}},   {1, {Shift::Below, 40}}, {1, {Shift::TinyGap, 0}},
        {1, {Shift::At, 3.9}},    {2, {Shift::Below, 0}},   {2, {Shift::Above, 0}},  {2, {Shift::Above, 8}},
        {2, {Shift::Below, 9}},   {2, {Shift::Above, 26}},  {2, {Shift::At, 3.9}},   {2, {Shift::TinyGap, 0}},
        {3, {Shift::Above, 3}},   {3, {Shift::Below, 4}},   {3, {Shift::Above, 11}}, {3, {Shift::At, 3.9}},
    };
    std::vector<double> levels[std::size(maps)];
    std::unique_ptr<Problem> problems[std::size(maps)];
    for (const Case& c : cases) {
        const Map& map = maps[c.map];
        // The analysis and the dense levels depend on the map and not on the shift, so they are
        // made at a map's first case and kept for its later ones.
        if (!problems[c.map]) {
            problems[c.map] = std::make_unique<Problem>(map.walls);
            levels[c.map] = DenseLevels(problems[c.map]->h);
        }
        const double sigma = Place(c.shift, levels[c.map]);
        SCOPED_TRACE(std::string(map.name) + ", " + c.shift.Name() + " (" + std::to_string(sigma) + ")");
        // A level closer than this could be on either side of the shift by the eigensolver's own
        // rounding. The placed shifts leave room: Below and Above stand 1e-9 from their level, and
        // half of the narrowest gap that Place accepts is still 5e-11.
        ASSERT_GT(Clearance(levels[c.map], sigma), 1e-11) << "the dense levels cannot tell";
        const Factor fa = FactorOf(*problems[c.map], sigma);
        ASSERT_TRUE(fa.bOk);
        EXPECT_EQ(fa.stats.negative, CountBelow(levels[c.map], sigma)) << "growth " << fa.stats.growth << " smallest " << fa.stats.smallest;
    }
}

// Without pivoting, a shift at a level of a block eliminated early (here half a room of
// odd side, cut along its middle row, shares the room's levels whose modes vanish there)
// leaves a tiny pivot in the middle of the elimination; the count may then be wrong, and
// the growth says so: it exceeds what rounding can resolve at the shift's distance.
TEST(Multifrontal, GrowthShowsShiftsAtTheLevelsOfEarlyBlocks)
{
    const struct {
        const char* name;
        LatticeWalls walls;
        Shift shift;
    } cases[] = {
        {"nine rooms of odd side", EqualRooms(3, 7), {Shift::Above, 26}},
        {"four rooms of odd side", EqualRooms(2, 15), {Shift::Below, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Problem pr(c.walls);
        const std::vector<double> levels = DenseLevels(pr.h);
        const double sigma = Place(c.shift, levels);
        const Factor fa = FactorOf(pr, sigma);
        ASSERT_TRUE(fa.bOk);
        // Clearance is relative to the level, and the shift is almost equal to that level, so
        // multiplying by the shift gives the absolute distance closely enough.
        const double distance = Clearance(levels, sigma) * std::fabs(sigma);
        // Growth times epsilon estimates the absolute error that rounding puts into the shifted
        // matrix. Once it exceeds the distance, a level may have crossed the shift, so the count
        // itself is not checked here.
        EXPECT_GT(fa.stats.growth * std::numeric_limits<double>::epsilon(), distance);
    }
}

// With 300 * 300 = 90000 levels a dense eigensolver is out of reach, so the formula supplies the
// levels. One analysis serves all the shifts.
TEST(Multifrontal, NegativePivotsMatchTheClosedFormOfTheEmptyLattice)
{
    const int side = 300;
    const Problem pr(Empty(side));
    const std::vector<double> levels = ClosedFormLevels(side);
    // The levels lie between 0 and 8, so the shift at 7.99 is near the top and makes almost all
    // pivots negative, while those near level 0 leave none or one.
    const Shift shifts[] = {
        {Shift::Below, 0}, {Shift::Above, 0},       {Shift::Between, 9}, {Shift::Below, 10},
        {Shift::At, 3.9},  {Shift::TinyGap, 0},     {Shift::Above, 50},  {Shift::At, 7.99},
    };
    for (const Shift& s : shifts) {
        const double sigma = Place(s, levels);
        SCOPED_TRACE(s.Name() + " (" + std::to_string(sigma) + ")");
        // Stricter than on the small maps: a shift in the middle of a gap passes only if the gap
        // is wider than about 2e-10 of the level, twice what Place asks for.
        ASSERT_GT(Clearance(levels, sigma), 1e-10);
        const Factor fa = FactorOf(pr, sigma);
        ASSERT_TRUE(fa.bOk);
        EXPECT_EQ(fa.stats.negative, CountBelow(levels, sigma));
    }
}

// Without pivoting there is no other row to turn to, so a pivot that is zero or not finite has to
// end in failure, whether the factor is stored or only counted.
TEST(Multifrontal, ZeroOrNonFinitePivotsFail)
{
    const Problem pr(Lopsided(40));
    // The first pivot is its cell's diagonal, 4, less the shift.
    const struct {
        const char* name;
        double sigma;
        bool bZero;
    } cases[] = {
        {"a zero pivot", 4.0, true},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), false},
        {"infinite", HUGE_VAL, false},
    };
    for (const auto& c : cases)
        for (const bool bCount : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bCount ? ", counted" : ""));
            const Factor fa = FactorOf(pr, c.sigma, bCount);
            EXPECT_FALSE(fa.bOk);
            // The zero pivot is exact, 4 - 4 with nothing yet subtracted, so the smallest pivot
            // must be exactly 0. For the shifts that are not finite the stats are left unchecked.
            if (c.bZero) {
                EXPECT_EQ(fa.stats.smallest, 0.0);
            }
        }
}

// max |(A - sigma) y - x| over max(|x|, |A - sigma| |y|), for the lower triangle.
double Misfit(const LowerMatrix& h, double sigma, const double* y, const double* x)
{
    // out gathers the product (A - sigma) y, size the same terms by absolute value, so that
    // cancellation in the product does not shrink the scale it is judged by.
    std::vector<double> out(std::size_t(h.n), 0.0), size(std::size_t(h.n), 0.0);
    for (int c = 0; c < h.n; ++c)
        for (int q = h.colStart[c]; q < h.colStart[c + 1]; ++q) {
            const int r = h.row[q];
            // The shift enters through the stored diagonal entries, so each column needs its
            // diagonal present in h.
            const double v = h.value[q] - (r == c ? sigma : 0.0);
            out[r] += v * y[c];
            size[r] += std::fabs(v * y[c]);
            // An entry below the diagonal also stands for its mirror image above it. A diagonal
            // entry must be applied once only, or it would count double.
            if (r != c) {
                out[c] += v * y[r];
                size[c] += std::fabs(v * y[r]);
            }
        }
    double worst = 0.0, scale = 0.0;
    for (int i = 0; i < h.n; ++i) {
        worst = std::max(worst, std::fabs(out[i] - x[i]));
        scale = std::max({scale, std::fabs(x[i]), size[i]});
    }
    // One ratio for the whole vector: the worst residual over the largest scale, wherever the two
    // occur. Needs x or y to have an entry other than zero.
    return worst / scale;
}

// The fixed seed makes a failure repeatable: the same count and seed give the same vector on each
// run of the same build.
std::vector<double> RandomVectors(std::size_t count, unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> x(count);
    for (double& v : x)
        v = uniform(rng);
    return x;
}

TEST(Multifrontal, FactorsAndSolvesAreTheSameBitsForEveryThreadCount)
{
    // Large enough that the fronts above the subtrees are shared out in tiles.
    const Problem pr(Lopsided(360));
    const int n = pr.h.n;
    const double sigmas[] = {1e-5, 0.0123}; // positive definite, then between levels
    const int cols = 4;
    const std::vector<double> x = RandomVectors(std::size_t(cols) * n, 11);
    // The whole layout and the packed one are each taken through both shifts, with a fresh
    // reference for every pair.
    for (const bool bPacked : {false, true})
    for (const double sigma : sigmas) {
        SCOPED_TRACE(std::string(bPacked ? "packed" : "whole") + " sigma " + std::to_string(sigma));
        // The result of the first thread count, against which the later ones are compared; an
        // empty x means that there is none yet. It cannot outlive a layout, because the two store
        // different numbers of entries.
        Factor first;
        std::vector<double> firstY;
        for (const int threads : ThreadCounts()) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            // Declared ahead of the factorisation and the solve, so that it is in force for both.
            PoolSize pool(threads);
            Factor fa = FactorOf(pr, sigma, false, bPacked);
            ASSERT_TRUE(fa.bOk);
            SupernodalSolver solver;
            // The solver is given a view into fa's storage, so fa has to hold still until the
            // solve is done; it is moved away only afterwards.
            solver.Plan(fa.view);
            std::vector<double> y(x.size());
            solver.Solve(x.data(), y.data(), cols, pr.analysis->Perm(), fa.d.data());
            // Equal bits alone could be equally wrong, so the first result is also checked against
            // the matrix itself, column by column.
            if (first.x.empty()) {
                for (int b = 0; b < cols; ++b)
                    EXPECT_LT(Misfit(pr.h, sigma, y.data() + std::size_t(b) * n, x.data() + std::size_t(b) * n),
                              1e-13)
                        << "column " << b;
                first = std::move(fa);
                firstY = y;
                continue;
            }
            // Compared with == and no tolerance: a sum taken in another order by another thread
            // would show in the last digits.
            EXPECT_EQ(fa.x, first.x);
            EXPECT_EQ(fa.d, first.d);
            // A count alone forms the same pivots without the factor's storage.
            const Factor counted = FactorOf(pr, sigma, true);
            ASSERT_TRUE(counted.bOk);
            // The count runs on the whole layout even in the packed round, so this also ties the
            // two layouts' pivots to each other.
            EXPECT_EQ(counted.d, first.d);
            EXPECT_EQ(counted.stats.negative, first.stats.negative);
            EXPECT_EQ(counted.stats.growth, first.stats.growth);
            EXPECT_EQ(counted.stats.smallest, first.stats.smallest);
            EXPECT_EQ(fa.stats.negative, first.stats.negative);
            EXPECT_EQ(fa.stats.growth, first.stats.growth);
            EXPECT_EQ(fa.stats.smallest, first.stats.smallest);
            EXPECT_EQ(y, firstY);
        }
    }
}

// The packed factor is the whole one's lower part, entry for entry, and solves with it give
// the same bits at every width of block, with pivots or without (a solve of the factor's
// L L^T alone divides by its unit diagonal).
TEST(Multifrontal, PackedFactorIsTheWholeOnesLowerPartAndSolvesAlike)
{
    const struct {
        const char* name;
        LatticeWalls walls;
        double sigma;
    } cases[] = {
        {"empty", Empty(14), 0.2},
        {"lopsided", Lopsided(360), 0.0123},
        {"equal rooms", EqualRooms(4, 30), 1e-3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Problem pr(c.walls);
        const int n = pr.h.n;
        const Factor whole = FactorOf(pr, c.sigma);
        const Factor packed = FactorOf(pr, c.sigma, false, true);
        ASSERT_TRUE(whole.bOk);
        ASSERT_TRUE(packed.bOk);
        EXPECT_EQ(packed.d, whole.d);
        EXPECT_EQ(packed.stats.growth, whole.stats.growth);
        const SupernodalFactor& f = whole.view;
        const SupernodalFactor& g = packed.view;
        // Counts the entries compared. Equality with the packed size at the end shows that the
        // packed factor holds nothing besides the lower part.
        std::size_t entries = 0;
        for (int k = 0; k < f.nsuper; ++k) {
            const int nscol = f.super[k + 1] - f.super[k];
            const int nsrow = f.pi[k + 1] - f.pi[k];
            // Each column starts at its diagonal. A supernode of 2 columns and 5 rows has 5 + 4 =
            // 9 packed entries, against 10 in the whole layout.
            for (int jj = 0; jj < nscol; ++jj)
                for (int t = jj; t < nsrow; ++t, ++entries)
                    ASSERT_EQ(packed.x[std::size_t(g.px[k] + ColumnOffset(g, nsrow, jj) + t)],
                              whole.x[std::size_t(f.px[k]) + std::size_t(jj) * nsrow + t])
                        << "supernode " << k << " column " << jj << " row " << t;
        }
        EXPECT_EQ(entries, packed.x.size());
        // Each solver is planned once and used for every width, with its factor's storage kept
        // alive by whole and packed.
        SupernodalSolver a, b;
        a.Plan(f);
        b.Plan(g);
        for (const int cols : {1, 2, 3, 4, 8}) {
            SCOPED_TRACE("cols " + std::to_string(cols));
            const std::vector<double> x = RandomVectors(std::size_t(cols) * n, 17);
            std::vector<double> ya(x.size()), yb(x.size()), za(x.size()), zb(x.size());
            a.Solve(x.data(), ya.data(), cols, pr.analysis->Perm(), whole.d.data());
            b.Solve(x.data(), yb.data(), cols, pr.analysis->Perm(), packed.d.data());
            EXPECT_EQ(ya, yb);
            // No pivots are passed here, so this pair solves with L L^T alone.
            a.Solve(x.data(), za.data(), cols, pr.analysis->Perm());
            b.Solve(x.data(), zb.data(), cols, pr.analysis->Perm());
            EXPECT_EQ(za, zb);
        }
    }
}

// A Cholesky factorisation exists only for a positive definite matrix, so each shift lies below
// the lowest level. For the empty lattice of side 150 that level is 4 - 4 cos(pi / 151), about
// 8.7e-4, well above the shift of 1e-4.
TEST(Multifrontal, PositiveDefiniteSolvesAgreeWithCholmodsCholesky)
{
    const struct {
        const char* name;
        LatticeWalls walls;
        double sigma;
    } cases[] = {
        {"empty", Empty(150), 1e-4},
        {"lopsided", Lopsided(170), -0.3},
        {"equal rooms", EqualRooms(4, 30), 0.001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Problem pr(c.walls);
        const int n = pr.h.n;
        const Factor fa = FactorOf(pr, c.sigma);
        ASSERT_TRUE(fa.bOk);
        // Confirms that the shift is below the spectrum, which the comparison depends on.
        EXPECT_EQ(fa.stats.negative, 0);
        std::unique_ptr<ShiftSolver> cholmod = NewCholmodSolver(pr.h);
        ASSERT_TRUE(cholmod->Factorize(c.sigma));
        const int cols = 2;
        const std::vector<double> x = RandomVectors(std::size_t(cols) * n, 5);
        std::vector<double> ours(x.size()), theirs(x.size());
        SupernodalSolver solver;
        solver.Plan(fa.view);
        // The permutation goes in with the solve, so x and the result are in h's order, the same
        // as for the CHOLMOD solver, and can be compared entry by entry.
        solver.Solve(x.data(), ours.data(), cols, pr.analysis->Perm(), fa.d.data());
        cholmod->SolveBlock(x.data(), theirs.data(), cols);
        double gap = 0.0, size = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            gap = std::max(gap, std::fabs(ours[i] - theirs[i]));
            size = std::max(size, std::fabs(theirs[i]));
        }
        // Relative to the largest entry of the solution over both columns, so small entries are
        // not held to their own size.
        EXPECT_LT(gap, 1e-11 * size);
    }
}

// The solver's count gives its factor's storage back; the count is the one a factor at
// that shift has, and the solver factorises and solves as before after it.
TEST(Multifrontal, TheSolversCountMatchesItsFactorAndSolvesFollowAFactorisation)
{
    const Problem pr(Lopsided(40));
    const int n = pr.h.n;
    const std::vector<double> levels = DenseLevels(pr.h);
    // The levels are positive, so half the lowest lies below them all and makes the shifted matrix
    // positive definite.
    const double below = 0.5 * levels[0];
    const double between = Place({Shift::Between, 9}, levels);
    std::unique_ptr<ShiftSolver> solver = NewSupernodalSolver(pr.h);
    // A second solver that factorises at the counted shift, to give the count something
    // independent of the first solver's state.
    std::unique_ptr<ShiftSolver> other = NewSupernodalSolver(pr.h);
    const std::vector<double> x = RandomVectors(std::size_t(n), 3);
    std::vector<double> first(x.size()), again(x.size());
    ASSERT_TRUE(solver->Factorize(below));
    solver->Solve(x.data(), first.data());
    ASSERT_TRUE(solver->Count(between));
    ASSERT_TRUE(other->Factorize(between));
    // Read before the solver factorises again, since the next factorisation replaces the count.
    EXPECT_EQ(solver->NegativePivots(), CountBelow(levels, between));
    EXPECT_EQ(solver->NegativePivots(), other->NegativePivots());
    EXPECT_EQ(solver->Growth(), other->Growth());
    ASSERT_TRUE(solver->Factorize(below));
    // Zero shows that the pivots now come from this factorisation and not from the count before
    // it.
    EXPECT_EQ(solver->NegativePivots(), 0);
    solver->Solve(x.data(), again.data());
    EXPECT_EQ(again, first);
    EXPECT_LT(Misfit(pr.h, below, again.data(), x.data()), 1e-13);
}

// A plan that gave its maps back makes them again for the next factorisation or count:
// the same factor, pivots and solves, also with several solvers of one plan, one resting
// while the other factorises.
TEST(Multifrontal, APlanAtRestFactorisesAsBefore)
{
    const Problem pr(Lopsided(40));
    const int n = pr.h.n;
    const std::vector<double> levels = DenseLevels(pr.h);
    const double below = 0.5 * levels[0];
    const double between = Place({Shift::Between, 9}, levels);
    MultifrontalLdlt ldlt;
    ldlt.Plan(pr.analysis->Packed(), pr.analysis->Perm(), pr.h);
    // Uses the one ldlt without planning it again, which is the point of the test; FactorOf would
    // make a new plan each time. The view stays unset, as nothing is solved with these factors.
    auto factor = [&](double sigma, bool bCount) {
        Factor fa;
        if (!bCount)
            fa.x.assign(pr.analysis->PackedSize(), 0.0);
        fa.d.assign(std::size_t(n), 0.0);
        fa.bOk = ldlt.Factorize(sigma, bCount ? nullptr : fa.x.data(), fa.d.data(), fa.stats);
        return fa;
    };
    const Factor first = factor(below, false);
    const Factor count = factor(between, true);
    ASSERT_TRUE(first.bOk);
    ASSERT_TRUE(count.bOk);
    // Each round rests before a factorisation and again before a count, so both have to rebuild
    // the maps; the second round does so from maps that were themselves rebuilt.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ldlt.Rest();
        const Factor again = factor(below, false);
        ASSERT_TRUE(again.bOk);
        EXPECT_EQ(again.x, first.x);
        EXPECT_EQ(again.d, first.d);
        ldlt.Rest();
        const Factor counted = factor(between, true);
        ASSERT_TRUE(counted.bOk);
        EXPECT_EQ(counted.d, count.d);
        EXPECT_EQ(counted.stats.negative, CountBelow(levels, between));
    }
    // Through the solver, on a plan shared with another solver.
    const auto plan = NewSupernodalPlan(pr.h);
    std::unique_ptr<ShiftSolver> a = NewSupernodalSolver(n, plan);
    std::unique_ptr<ShiftSolver> b = NewSupernodalSolver(n, plan);
    const std::vector<double> x = RandomVectors(std::size_t(n), 7);
    std::vector<double> ya(x.size()), yb(x.size());
    ASSERT_TRUE(a->Factorize(below));
    // The first solver rests before the second factorises on the same plan, so its factor has to
    // survive both the rest and the other's work.
    a->Rest();
    ASSERT_TRUE(b->Factorize(below));
    b->Rest();
    // Both solvers are at rest by now, so a solve must not need what Rest gave back.
    a->Solve(x.data(), ya.data());
    b->Solve(x.data(), yb.data());
    EXPECT_EQ(ya, yb);
    EXPECT_LT(Misfit(pr.h, below, ya.data(), x.data()), 1e-13);
    // Asks the rested solver for a count, at another shift than the factor it held.
    ASSERT_TRUE(a->Count(between));
    EXPECT_EQ(a->NegativePivots(), CountBelow(levels, between));
}

} // namespace

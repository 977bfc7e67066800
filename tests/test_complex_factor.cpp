// SPDX-License-Identifier: GPL-3.0-or-later
// The L D L^H of a Hermitian H - sigma I in a magnetic field (Peierls phases), simplicial
// and supernodal: its inertia counts the levels below the shift (against a dense
// Hermitian eigensolver on the matrix built here from the phases, with shifts at gap
// edges, in tiny gaps and at the clusters of four equal rooms), its factor reconstructs
// the shifted matrix, solves with it solve, a count alone gives the factor's pivots, and
// every thread count gives the same bits. A real and a complex matrix of one region share
// their structure.
#include <gtest/gtest.h>

#include <Eigen/Core>
#include <Eigen/Eigenvalues>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "exact/detail/dissection.h"
#include "exact/detail/multifrontal.h"
#include "exact/detail/multifrontal_plan.h"
#include "exact/detail/supernodal_analysis.h"
#include "exact/detail/supernodal_solve.h"
#include "exact/free_region.h"
#include "exact/shift_solver.h"
#include "lattice/peierls.h"
#include "parallel/stop.h"
#include "support/lattices.h"
#include "support/thread_counts.h"

using namespace veltrim::detail;

namespace {

using Complex = std::complex<double>;

// A potential without symmetry, side * side values.
std::vector<double> Slope(int side, double size)
{
    std::vector<double> v(std::size_t(side) * side);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            v[std::size_t(r) * side + c] = size * (double(r) / side + 0.5 * std::sin(0.7 * c + 0.3 * r * r / side));
    return v;
}

// Takes the flux through the whole lattice and spreads it over (side + 1)^2 plaquettes, as alpha
// is the flux through one: 4 on side 18 gives 4 / 361, about 0.0111. The tubes come on top and
// keep their own fluxes.
MagneticLattice Field(int side, double flux, std::vector<PlaquetteFlux> tubes = {})
{
    MagneticLattice m;
    m.alpha = flux / ((side + 1.0) * (side + 1.0));
    m.tubes = std::move(tubes);
    return m;
}

struct Map {
    std::string name;
    LatticeWalls walls;
    MagneticLattice field;
    std::vector<double> onsite; // empty: none
    // Last and defaulted, so that a list of maps can leave it out. The gauge changes the phases of
    // the hops but not the levels.
    Gauge gauge = Gauge::LandauX;
};

// A map's complex matrix in both numberings the solvers take (row by row for the
// simplicial one, nested dissection for the supernodal one).
struct Problem {
    // Members are initialised in the order they are declared, and the two matrices are assembled
    // from the phases and the regions, so those must stay declared first. An empty order gives the
    // row by row numbering.
    explicit Problem(const Map& m)
        : map(m), phases(m.walls.side, m.field, m.gauge), rows(FreeRegionOf(m.walls, {})),
          nested(FreeRegionOf(m.walls, NestedDissectionOrder(m.walls.side))),
          hRows(AssembleFreeMatrix(rows, phases, m.onsite)), hNested(AssembleFreeMatrix(nested, phases, m.onsite))
    {
    }
    Map map;
    PeierlsPhases phases;
    FreeRegion rows, nested;
    ComplexLowerMatrix hRows, hNested;
};

// H on the free cells numbered row by row, straight from the phases' definition:
// H[to][from] = Hop(from, to) for neighbours, 4 plus the potential on the diagonal.
Eigen::MatrixXcd DenseOfCells(const Map& m, const PeierlsPhases& phases, const FreeRegion& region)
{
    const int side = m.walls.side;
    const int n = region.Cells();
    Eigen::MatrixXcd a = Eigen::MatrixXcd::Zero(n, n);
    // Each free cell fills its own column, and so both triangles are written from Hop itself;
    // nothing is taken from the conjugate of the other half.
    for (int p = 0; p < n; ++p) {
        const int cell = region.cell[p];
        a(p, p) = 4.0 + (m.onsite.empty() ? 0.0 : m.onsite[std::size_t(cell)]);
        ForNeighbours(side, cell, [&](int other) {
            if (!m.walls.wall[other])
                a(region.unknown[other], p) = phases.Hop(cell, other);
        });
    }
    return a;
}

std::vector<double> DenseLevels(const Eigen::MatrixXcd& a)
{
    // Eigen returns the eigenvalues in ascending order, which Place and the binary search in
    // CountBelow need.
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXcd> eig(a, Eigen::EigenvaluesOnly);
    const Eigen::VectorXd v = eig.eigenvalues();
    return std::vector<double>(v.data(), v.data() + v.size());
}

// Counts the levels strictly below sigma: with levels 1, 2, 2, 5 a shift of 2 gives 1 and a shift
// of 3 gives 3.
int CountBelow(const std::vector<double>& levels, double sigma)
{
    return int(std::lower_bound(levels.begin(), levels.end(), sigma) - levels.begin());
}

// Where a test puts its shift, from the ascending levels: 1e-9 relative from a level
// (Below, Above), midway to the next (Between), the middle of the narrowest gap among
// the lowest 60 levels that stands out from their rounding (TinyGap), or the value (At).
struct Shift {
    // Name indexes its texts by this order, so a new kind needs its text in the same place.
    enum Kind { Below, Above, Between, TinyGap, At } kind;
    // The index of a level for Below, Above and Between, the shift itself for At, and not used for
    // TinyGap.
    double value;
    std::string Name() const
    {
        const char* names[] = {"just below level ", "just above level ", "between levels ", "in the tiniest gap",
                               "at "};
        return names[kind] + (kind == TinyGap ? std::string() : std::to_string(value));
    }
};

double Place(const Shift& s, const std::vector<double>& levels)
{
    // Only the kinds that name a level use k. Between also reads level k + 1, so k must not be the
    // last one.
    const int k = int(s.value);
    switch (s.kind) {
    // The step is taken from the absolute value, so it goes down for a negative level too: -2
    // gives -2.000000002.
    case Shift::Below: return levels[k] - 1e-9 * std::fabs(levels[k]);
    case Shift::Above: return levels[k] + 1e-9 * std::fabs(levels[k]);
    case Shift::Between: return 0.5 * (levels[k] + levels[k + 1]);
    case Shift::TinyGap: {
        int best = -1;
        for (int i = 0; i + 1 < std::min<int>(60, int(levels.size())); ++i) {
            const double gap = levels[i + 1] - levels[i];
            // Equal levels that rounding has split do not count as gaps: of 1, 1 + 1e-14, 1.001
            // and 1.5 the first pair is skipped, the second is kept with its gap of 0.001, and the
            // shift lands at about 1.0005.
            if (gap > 1e-10 * std::fabs(levels[i + 1]) && (best < 0 || gap < levels[best + 1] - levels[best]))
                best = i;
        }
        return 0.5 * (levels[best] + levels[best + 1]);
    }
    case Shift::At: return s.value;
    }
    return 0.0;
}

// Distance from the shift to the nearest level, relative to the level.
double Clearance(const std::vector<double>& levels, double sigma)
{
    double best = HUGE_VAL;
    // The floor of 1e-300 keeps the division defined for a level of exactly 0.
    for (const double v : levels)
        best = std::min(best, std::fabs(v - sigma) / std::max(std::fabs(v), 1e-300));
    return best;
}

enum class Kind { Simplicial, Supernodal };

const char* NameOf(Kind k)
{
    return k == Kind::Simplicial ? "simplicial" : "supernodal";
}

std::unique_ptr<ComplexShiftSolver> SolverOf(const Problem& pr, Kind k)
{
    return k == Kind::Simplicial ? NewLdltSolver(pr.hRows) : NewSupernodalSolver(pr.hNested);
}

// Must choose as SolverOf does: Misfit multiplies by this matrix a solution numbered by that
// solver's unknowns.
const ComplexLowerMatrix& MatrixOf(const Problem& pr, Kind k)
{
    return k == Kind::Simplicial ? pr.hRows : pr.hNested;
}

// max |(H - sigma) y - x| over max(|x|, |H - sigma| |y|), for the lower triangle.
double Misfit(const ComplexLowerMatrix& h, double sigma, const Complex* y, const Complex* x)
{
    std::vector<Complex> out(std::size_t(h.n), 0.0);
    std::vector<double> size(std::size_t(h.n), 0.0);
    // Each stored entry off the diagonal stands for two: v at (r, c) and its conjugate at (c, r).
    // A diagonal entry must be added once only, hence the test on r != c.
    for (int c = 0; c < h.n; ++c)
        for (int q = h.colStart[c]; q < h.colStart[c + 1]; ++q) {
            const int r = h.row[q];
            const Complex v = h.value[q] - (r == c ? sigma : 0.0);
            out[r] += v * y[c];
            // Sizes are summed without cancellation, so that a row whose large terms cancel is
            // judged by those terms and not by its small result.
            size[r] += std::abs(v * y[c]);
            if (r != c) {
                out[c] += std::conj(v) * y[r];
                size[c] += std::abs(v * y[r]);
            }
        }
    double worst = 0.0, scale = 0.0;
    for (int i = 0; i < h.n; ++i) {
        worst = std::max(worst, std::abs(out[i] - x[i]));
        scale = std::max({scale, std::abs(x[i]), size[i]});
    }
    return worst / scale;
}

std::vector<Complex> RandomVectors(std::size_t count, unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<Complex> x(count);
    for (Complex& v : x)
        v = Complex(uniform(rng), uniform(rng));
    return x;
}

// The maps of the counting and solving tests: fields, tubes, potentials, both gauges,
// and four equal rooms (a uniform field leaves their levels four times each).
std::vector<Map> Maps()
{
    // The tests refer to these by position, so a new map goes at the end. The sides follow from
    // the rooms and the walls between them: 2 * 11 + 1 = 23 and 3 * 9 + 2 = 29.
    return {
        {"empty 18, F = 4", Empty(18), Field(18, 4.0), {}},
        {"lopsided 30, F = 2.5, a tube, a potential", Lopsided(30),
         Field(30, 2.5, {{12, 9, 0.3}}), Slope(30, 0.4)},
        {"ring 26, a tube through the hole", Ring(26, 5), Field(26, 0.0, {{12, 12, 0.37}}), {}},
        {"four equal rooms 11, F = 30, LandauY", EqualRooms(2, 11), Field(23, 30.0), {}, Gauge::LandauY},
        {"nine equal rooms 9, F = 12", EqualRooms(3, 9), Field(29, 12.0), {}},
        {"lopsided 36, F = 7, two tubes, a potential, LandauY", Lopsided(36),
         Field(36, 7.0, {{5, 30, -0.45}, {25, 6, 0.21}}), Slope(36, 1.5), Gauge::LandauY},
    };
}

TEST(ComplexFactor, NegativePivotsCountTheLevelsBelowTheShift)
{
    const std::vector<Map> maps = Maps();
    struct Case {
        int map;
        Shift shift;
    };
    // On the four equal rooms the shifts sit at the edges of clusters: just above level 3 the
    // count should be 4, just below level 4 still 4, just above level 7 it is 8. For the nine
    // rooms levels 8, 9 and 26 play the same part. Map 0 has no potential, so its diagonal of 4
    // outweighs at most four hops of modulus 1, and a shift of -0.25 lies below the whole
    // spectrum: the count is 0.
    const Case cases[] = {
        {0, {Shift::Below, 0}},  {0, {Shift::Above, 0}},    {0, {Shift::Between, 9}}, {0, {Shift::TinyGap, 0}},
        {0, {Shift::At, 3.9}},   {0, {Shift::At, -0.25}},   {1, {Shift::Below, 0}},   {1, {Shift::Above, 5}},
        {1, {Shift::Below, 40}}, {1, {Shift::TinyGap, 0}},  {1, {Shift::At, 4.3}},    {2, {Shift::Below, 0}},
        {2, {Shift::Above, 1}},  {2, {Shift::TinyGap, 0}},  {2, {Shift::Between, 30}}, {3, {Shift::Below, 0}},
        {3, {Shift::Above, 3}},  {3, {Shift::Below, 4}},    {3, {Shift::Above, 7}},   {3, {Shift::Below, 16}},
        {3, {Shift::TinyGap, 0}}, {4, {Shift::Above, 8}},   {4, {Shift::Below, 9}},   {4, {Shift::Above, 26}},
        {4, {Shift::At, 3.9}},   {5, {Shift::Below, 0}},    {5, {Shift::Between, 20}}, {5, {Shift::TinyGap, 0}},
        {5, {Shift::Above, 99}},
    };
    std::vector<std::unique_ptr<Problem>> problems(maps.size());
    std::vector<std::vector<double>> levels(maps.size());
    for (const Case& c : cases) {
        if (!problems[c.map]) {
            problems[c.map] = std::make_unique<Problem>(maps[c.map]);
            const Problem& pr = *problems[c.map];
            levels[c.map] = DenseLevels(DenseOfCells(pr.map, pr.phases, pr.rows));
        }
        const Problem& pr = *problems[c.map];
        const std::vector<double>& lv = levels[c.map];
        const double sigma = Place(c.shift, lv);
        // The dense levels carry rounding of their own, so a shift closer than this would make the
        // expected count itself uncertain. The steps of 1e-9 in Place are well clear of it.
        ASSERT_GT(Clearance(lv, sigma), 1e-11) << pr.map.name << ": the dense levels cannot tell";
        for (const Kind kind : {Kind::Simplicial, Kind::Supernodal}) {
            SCOPED_TRACE(pr.map.name + ", " + c.shift.Name() + " (" + std::to_string(sigma) + "), " + NameOf(kind));
            std::unique_ptr<ComplexShiftSolver> solver = SolverOf(pr, kind);
            ASSERT_TRUE(solver->Factorize(sigma));
            EXPECT_EQ(solver->NegativePivots(), CountBelow(lv, sigma));
            EXPECT_TRUE(std::isfinite(solver->Growth()));
            EXPECT_GE(solver->Growth(), 1.0 - 1e-12);
            // Saved before Count, which replaces both results in the same solver. The two passes
            // must agree to the last bit.
            const int negative = solver->NegativePivots();
            const double growth = solver->Growth();
            ASSERT_TRUE(solver->Count(sigma));
            EXPECT_EQ(solver->NegativePivots(), negative);
            EXPECT_EQ(solver->Growth(), growth);
        }
    }
    // The rooms' levels do come in fours: the shifts above are at clusters.
    const std::vector<double>& rooms = levels[3];
    // The lowest four agree to 1e-12 and the fifth is over 1e-3 away, so a shift 1e-9 relative
    // from the cluster's edge lies outside it, and the count jumps by four from one side to the
    // other.
    EXPECT_LT(rooms[3] - rooms[0], 1e-12);
    EXPECT_GT(rooms[4] - rooms[3], 1e-3);
}

// What one factorisation leaves: x holds the supernodes' entries of L and stays empty after a
// count, d the pivots by factor unknown.
struct Factor {
    std::vector<Complex> x;
    std::vector<double> d;
    LdltStats stats;
    bool bOk = false;
};

Factor FactorOf(const ComplexMultifrontalLdlt& ldlt, const SupernodalAnalysis& analysis, int n, double sigma,
                bool bCount = false)
{
    Factor fa;
    // NaN marks the entries not yet written. It equals nothing, itself included, so an entry the
    // factorisation leaves out fails the equality checks of the tests.
    if (!bCount)
        fa.x.assign(analysis.Size(), Complex(std::numeric_limits<double>::quiet_NaN(), 0.0));
    fa.d.assign(std::size_t(n), std::numeric_limits<double>::quiet_NaN());
    fa.bOk = ldlt.Factorize(sigma, bCount ? nullptr : fa.x.data(), fa.d.data(), fa.stats);
    return fa;
}

TEST(ComplexFactor, FactorReconstructsTheShiftedMatrix)
{
    const std::vector<Map> maps = Maps();
    const struct {
        int map;
        std::vector<double> sigmas;
    } cases[] = {
        {0, {-0.5, 0.3, 2.1, 4.2}},
        {1, {0.0, 0.9, 3.7}},
        {2, {0.6, 5.5}},
        {3, {0.4, 1.3}},
    };
    for (const auto& c : cases) {
        const Problem pr(maps[c.map]);
        const ComplexLowerMatrix& h = pr.hNested;
        const int n = h.n;
        const SupernodalAnalysis analysis(h);
        ASSERT_TRUE(analysis.Ok());
        const SupernodalFactor& f = analysis.Structure();
        const int* perm = analysis.Perm();
        ComplexMultifrontalLdlt ldlt;
        ldlt.Plan(f, perm, h);
        // The truth in the cells' row-by-row numbering; factor unknown i is cell
        // nested.cell[perm[i]].
        const Eigen::MatrixXcd a = DenseOfCells(pr.map, pr.phases, pr.rows);
        // Takes factor unknown i through perm to its nested unknown, from there to its cell and on
        // to the cell's row by row number, so that L D L^H can be set against the dense matrix
        // entry by entry.
        std::vector<int> at(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            at[std::size_t(i)] = pr.rows.unknown[pr.nested.cell[perm[i]]];
        for (const double sigma : c.sigmas) {
            SCOPED_TRACE(pr.map.name + " at " + std::to_string(sigma));
            const Factor fa = FactorOf(ldlt, analysis, n, sigma);
            ASSERT_TRUE(fa.bOk);
            Eigen::MatrixXcd l = Eigen::MatrixXcd::Zero(n, n);
            // Each supernode is a dense block stored column by column, nsrow scalars to a column.
            // With 2 columns and 5 rows, row 3 of column 1 is scalar 1 * 5 + 3 = 8 of the block.
            for (int k = 0; k < f.nsuper; ++k) {
                const int nscol = f.super[k + 1] - f.super[k];
                const int nsrow = f.pi[k + 1] - f.pi[k];
                for (int jj = 0; jj < nscol; ++jj)
                    for (int t = 0; t < nsrow; ++t) {
                        const Complex v = fa.x[std::size_t(f.px[k]) + std::size_t(jj) * nsrow + t];
                        // The first nscol rows of a block are its own columns, so its top is a
                        // unit lower triangle: zeros above, ones on the diagonal, both stored and
                        // checked here. Only the entries below go into l, at the row the structure
                        // names.
                        if (t < jj)
                            EXPECT_EQ(v, 0.0) << "above the diagonal of supernode " << k;
                        else if (t == jj)
                            EXPECT_EQ(v, 1.0) << "diagonal of supernode " << k;
                        else
                            l(f.rows[f.pi[k] + t], f.super[k] + jj) = v;
                    }
            }
            for (int i = 0; i < n; ++i)
                l(i, i) = 1.0;
            const Eigen::Map<const Eigen::VectorXd> d(fa.d.data(), n);
            const Eigen::MatrixXcd ldl = l * d.cast<Complex>().asDiagonal() * l.adjoint();
            const Eigen::MatrixXd l2 = l.cwiseAbs2();
            // Entry i is the sum over j of |l(i, j)|^2 |d(j)|, the size of the terms that make up
            // diagonal entry i before they cancel. With an indefinite shift it can be far above
            // the entry itself, and the rounding error grows with it.
            const Eigen::VectorXd growth = l2 * d.cwiseAbs();
            double misfit = 0.0;
            // The product should be a - sigma I, so sigma is added back on the diagonal before the
            // comparison with 0. The index list built above carries both indices to the dense
            // numbering.
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    misfit = std::max(misfit, std::abs(ldl(i, j) - a(at[i], at[j]) + (i == j ? sigma : 0.0)));
            EXPECT_LT(misfit, 1e-13 * std::max(1.0, growth.maxCoeff()));
            EXPECT_EQ(fa.stats.negative, int((d.array() < 0).count()));
            // Exact, since it is the size of one of the pivots; growth is a sum whose rounding
            // depends on the order, and so gets a tolerance.
            EXPECT_EQ(fa.stats.smallest, d.cwiseAbs().minCoeff());
            EXPECT_NEAR(fa.stats.growth, growth.maxCoeff(), 1e-12 * fa.stats.growth);
        }
    }
}

TEST(ComplexFactor, SolvesSolveTheShiftedSystem)
{
    const std::vector<Map> maps = Maps();
    const struct {
        int map;
        double sigma;
    } cases[] = {{0, 0.2}, {1, 1.1}, {2, -0.3}, {3, 2.7}, {5, 0.8}};
    for (const auto& c : cases) {
        const Problem pr(maps[c.map]);
        for (const Kind kind : {Kind::Simplicial, Kind::Supernodal}) {
            const ComplexLowerMatrix& h = MatrixOf(pr, kind);
            const int n = h.n;
            std::unique_ptr<ComplexShiftSolver> solver = SolverOf(pr, kind);
            ASSERT_TRUE(solver->Factorize(c.sigma));
            // 8 side by side, then 3 (blocks of 2 and 1), then one alone.
            for (const int cols : {8, 3, 1}) {
                SCOPED_TRACE(pr.map.name + ", " + NameOf(kind) + ", " + std::to_string(cols) + " columns");
                const std::vector<Complex> x = RandomVectors(std::size_t(cols) * n, 7 + cols);
                std::vector<Complex> y(x.size());
                if (cols == 1)
                    solver->Solve(x.data(), y.data());
                else
                    solver->SolveBlock(x.data(), y.data(), cols);
                for (int b = 0; b < cols; ++b) {
                    const std::size_t at = std::size_t(b) * n;
                    // The bound widens with the growth, as the rounding error of the factor does
                    // at an indefinite shift.
                    EXPECT_LT(Misfit(h, c.sigma, y.data() + at, x.data() + at), 1e-12 * solver->Growth())
                        << "column " << b;
                }
            }
        }
    }
}

// Large enough for many subtrees, several waves above them, and fronts whose tiles are
// shared out.
TEST(ComplexFactor, FactorsCountsAndSolvesAreTheSameBitsForEveryThreadCount)
{
    const int side = 190;
    const Map map{"lopsided 190, F = 20, a tube, a potential", Lopsided(side),
                  Field(side, 20.0, {{60, 70, 0.4}}), Slope(side, 0.3)};
    const Problem pr(map);
    const ComplexLowerMatrix& h = pr.hNested;
    const int n = h.n;
    const SupernodalAnalysis analysis(h);
    ASSERT_TRUE(analysis.Ok());
    FrontPlan plan;
    PlanFronts(analysis.Structure(), analysis.Perm(), n, h.colStart, h.row, plan);
    ASSERT_TRUE(plan.bOk);
    // These guard the test's premise: on a plan with few subtrees or waves, equal bits would say
    // little about the sharing of work.
    EXPECT_GT(plan.root.size(), 8u);
    EXPECT_GT(plan.waveStart.size(), 3u) << "waves above the subtrees";
    SupernodalFactor view = analysis.Structure();
    const int cols = 8;
    const std::vector<Complex> x = RandomVectors(std::size_t(cols) * n, 19);
    // Positive definite, then among the levels.
    for (const double sigma : {1e-4, 0.031}) {
        SCOPED_TRACE("sigma " + std::to_string(sigma));
        Factor first;
        std::vector<Complex> firstY;
        for (const int threads : ThreadCounts()) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            PoolSize pool(threads);
            ComplexMultifrontalLdlt ldlt;
            ldlt.Plan(analysis.Structure(), analysis.Perm(), h);
            Factor fa = FactorOf(ldlt, analysis, n, sigma);
            ASSERT_TRUE(fa.bOk);
            SupernodalSolver solver;
            solver.Plan(view);
            std::vector<Complex> y(x.size()), work;
            solver.SolveWith(fa.x.data(), work, x.data(), y.data(), cols, analysis.Perm(), fa.d.data());
            // A count alone forms the same pivots without the factor's storage.
            const Factor counted = FactorOf(ldlt, analysis, n, sigma, true);
            ASSERT_TRUE(counted.bOk);
            EXPECT_EQ(counted.d, fa.d);
            EXPECT_EQ(counted.stats.negative, fa.stats.negative);
            EXPECT_EQ(counted.stats.growth, fa.stats.growth);
            EXPECT_EQ(counted.stats.smallest, fa.stats.smallest);
            EXPECT_TRUE(std::isfinite(fa.stats.growth));
            // Empty only at the first thread count. That run alone is checked for accuracy; the
            // later ones must match it bit for bit, which carries the result over to them.
            if (first.x.empty()) {
                for (int b = 0; b < cols; ++b)
                    EXPECT_LT(Misfit(h, sigma, y.data() + std::size_t(b) * n, x.data() + std::size_t(b) * n),
                              1e-12 * fa.stats.growth)
                        << "column " << b;
                // Eigen's simplicial factor, an independent count.
                std::unique_ptr<ComplexShiftSolver> simplicial = NewLdltSolver(pr.hRows);
                ASSERT_TRUE(simplicial->Factorize(sigma));
                EXPECT_EQ(fa.stats.negative, simplicial->NegativePivots());
                if (sigma < 0.01) {
                    EXPECT_EQ(fa.stats.negative, 0);
                } else {
                    EXPECT_GT(fa.stats.negative, 0);
                }
                // Moved last, since the checks above still read fa; the continue then keeps the
                // comparisons below from an emptied factor.
                first = std::move(fa);
                firstY = y;
                continue;
            }
            EXPECT_EQ(fa.x, first.x);
            EXPECT_EQ(fa.d, first.d);
            EXPECT_EQ(fa.stats.negative, first.stats.negative);
            EXPECT_EQ(fa.stats.growth, first.stats.growth);
            EXPECT_EQ(fa.stats.smallest, first.stats.smallest);
            EXPECT_EQ(y, firstY);
        }
    }
}

TEST(ComplexFactor, ARealAndAComplexMatrixOfOneRegionShareTheirStructure)
{
    const int side = 40;
    const Map map{"lopsided 40, F = 3", Lopsided(side), Field(side, 3.0, {{10, 10, 0.25}}), Slope(side, 0.5)};
    const Problem pr(map);
    const LowerMatrix real = AssembleFreeMatrix(pr.nested, map.onsite);
    const ComplexLowerMatrix& h = pr.hNested;
    ASSERT_EQ(real.n, h.n);
    EXPECT_EQ(real.colStart, h.colStart);
    EXPECT_EQ(real.row, h.row);
    int phased = 0;
    for (int c = 0; c < h.n; ++c)
        for (int q = h.colStart[c]; q < h.colStart[c + 1]; ++q) {
            if (h.row[q] == c) {
                EXPECT_EQ(h.value[q], Complex(real.value[q], 0.0));
                continue;
            }
            EXPECT_NEAR(std::abs(h.value[q]), 1.0, 1e-15);
            // The comparison adds 1 for each hop with an imaginary part. Needing more than a
            // quarter as many as there are unknowns makes sure that the field is really in the
            // matrix.
            phased += h.value[q].imag() != 0.0;
        }
    EXPECT_GT(phased, h.n / 4);
    const SupernodalAnalysis a(real), b(h);
    ASSERT_TRUE(a.Ok());
    ASSERT_TRUE(b.Ok());
    const SupernodalFactor& fa = a.Structure();
    const SupernodalFactor& fb = b.Structure();
    ASSERT_EQ(fa.nsuper, fb.nsuper);
    EXPECT_TRUE(std::equal(fa.super, fa.super + fa.nsuper + 1, fb.super));
    EXPECT_TRUE(std::equal(fa.pi, fa.pi + fa.nsuper + 1, fb.pi));
    EXPECT_TRUE(std::equal(fa.px, fa.px + fa.nsuper + 1, fb.px));
    EXPECT_TRUE(std::equal(fa.rows, fa.rows + fa.pi[fa.nsuper], fb.rows));
    EXPECT_TRUE(std::equal(a.Perm(), a.Perm() + h.n, b.Perm()));

    // A complex factor takes twice the bytes for each scalar; the scalars are the same.
    const auto realPlan = NewSupernodalPlan(real);
    const auto complexPlan = NewSupernodalPlan(h);
    ASSERT_TRUE(realPlan && complexPlan);
    EXPECT_EQ(SupernodalFactorSize(*realPlan), SupernodalFactorSize(*complexPlan));
    for (const int threads : {1, 4}) {
        for (const bool bCount : {false, true}) {
            const std::size_t r =
                bCount ? SupernodalCountBytes(*realPlan, threads) : SupernodalWorkBytes(*realPlan, threads);
            const std::size_t c =
                bCount ? SupernodalCountBytes(*complexPlan, threads) : SupernodalWorkBytes(*complexPlan, threads);
            // Strictly between the two: the scalars double in size, but not all of the bytes are
            // scalars.
            EXPECT_GT(c, r);
            EXPECT_LT(c, 2 * r);
        }
    }

    // Without a field the complex matrix is the real one, and so are the factorisations'
    // counts and pivots, but for rounding.
    const Map plain{"lopsided 40", Lopsided(side), MagneticLattice(), Slope(side, 0.5)};
    const Problem zero(plain);
    for (std::size_t q = 0; q < real.value.size(); ++q)
        ASSERT_EQ(zero.hNested.value[q], Complex(real.value[q], 0.0));
    const double sigma = 0.17;
    std::unique_ptr<ShiftSolver> rs = NewSupernodalSolver(real);
    std::unique_ptr<ComplexShiftSolver> cs = NewSupernodalSolver(zero.hNested);
    ASSERT_TRUE(rs->Factorize(sigma));
    ASSERT_TRUE(cs->Factorize(sigma));
    EXPECT_EQ(rs->NegativePivots(), cs->NegativePivots());
    // The counts are whole numbers and must agree; complex arithmetic may round otherwise than
    // real, so the growth gets a tolerance.
    EXPECT_NEAR(rs->Growth(), cs->Growth(), 1e-12 * rs->Growth());
}

TEST(ComplexFactor, ZeroOrNonFinitePivotsFailAndAStopThrows)
{
    // The first pivot is its cell's diagonal, 4, less the shift.
    const Map map{"lopsided 40, F = 3", Lopsided(40), Field(40, 3.0), {}};
    const Problem pr(map);
    // The map has no potential, so each diagonal entry is exactly 4 and 4 - 4 is exactly 0; with a
    // slope a shift of 4 need not meet a zero pivot.
    const struct {
        const char* name;
        double sigma;
    } cases[] = {
        {"a zero pivot", 4.0},
        {"not a number", std::numeric_limits<double>::quiet_NaN()},
        {"infinite", HUGE_VAL},
    };
    for (const auto& c : cases)
        for (const Kind kind : {Kind::Simplicial, Kind::Supernodal}) {
            SCOPED_TRACE(std::string(c.name) + ", " + NameOf(kind));
            std::unique_ptr<ComplexShiftSolver> solver = SolverOf(pr, kind);
            // All three shifts are reported by a false return, not by an exception, and Count must
            // refuse what Factorize refuses.
            EXPECT_FALSE(solver->Factorize(c.sigma));
            EXPECT_FALSE(solver->Count(c.sigma));
        }
    for (const Kind kind : {Kind::Simplicial, Kind::Supernodal}) {
        SCOPED_TRACE(NameOf(kind));
        // Set before the work begins, so the first look at it must stop the work. Declared before
        // the solver, which is given its address, so it is destroyed after it.
        std::atomic<bool> stop{true};
        std::unique_ptr<ComplexShiftSolver> solver = SolverOf(pr, kind);
        solver->StopOn(&stop);
        EXPECT_THROW(solver->Factorize(0.1), StopRequest);
        EXPECT_THROW(solver->Count(0.1), StopRequest);
    }
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The exact solver with a potential: the matrix it factorises and its unit; separable
// potentials (harmonic, tilted, a double well, attractive, uniformly negative, a huge
// step) against the sums of their one-dimensional lattice levels, in every engine, plain
// and sliced, for the K lowest and for ranges; the continuum's closed forms (the
// oscillator's levels and degeneracies with the error falling as h^2, Airy's zeros, a
// double well's splitting from its transcendental equation); and the certificate on deep
// wells and huge barriers that no symmetry helps, against a dense solver.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "exact/free_region.h"
#include "exact/lowest_states.h"
#include "exact/problem.h"
#include "support/lattices.h"

using namespace veltrim::detail;

namespace {

const double kPi = 3.14159265358979323846;

// The cell centres' coordinates on the unit square: column c, row r (row 0 at the top).
double X(int c, int n)
{
    return double(c + 1) / double(n + 1);
}
double Y(int r, int n)
{
    return double(n - r) / double(n + 1);
}

using Profile = std::function<double(double)>;

// V(x, y) = f(x) + g(y) at every cell, in the energy unit.
std::vector<double> Separable(int n, const Profile& f, const Profile& g)
{
    std::vector<double> v(std::size_t(n) * n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            v[std::size_t(r) * n + c] = f(X(c, n)) + g(Y(r, n));
    return v;
}

// Every level of the line of n cells with the profile f at t = (i+1)/(n+1): the
// tridiagonal matrix 2 + LambdaOfEnergy(f), -1 beside, in H's scale (the lattice's two
// directions each take half of the diagonal 4).
std::vector<double> LineLevels(int n, const Profile& f)
{
    Eigen::MatrixXd t = Eigen::MatrixXd::Zero(n, n);
    for (int i = 0; i < n; ++i) {
        t(i, i) = 2.0 + LambdaOfEnergy(f(double(i + 1) / double(n + 1)), n);
        if (i + 1 < n)
            t(i, i + 1) = t(i + 1, i) = -1.0;
    }
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(t, Eigen::EigenvaluesOnly);
    return std::vector<double>(eig.eigenvalues().data(), eig.eigenvalues().data() + n);
}

// Every level of the empty lattice with f(x) + g(y): each sum of a level of f's line and
// one of g's, ascending.
std::vector<double> SumLevels(int n, const Profile& f, const Profile& g)
{
    const std::vector<double> a = LineLevels(n, f), b = LineLevels(n, g);
    std::vector<double> all;
    for (const double p : a)
        for (const double q : b)
            all.push_back(p + q);
    std::sort(all.begin(), all.end());
    return all;
}

int Below(const std::vector<double>& ascending, double sigma)
{
    return int(std::lower_bound(ascending.begin(), ascending.end(), sigma) - ascending.begin());
}

// The levels against the truth at ten digits (of 1 where a level is near 0), the
// residuals against the size of H (8 and the potential's largest value, in H's scale),
// and a certificate that counts what the truth has below it.
void ExpectTruth(const ExactStates& s, const std::vector<double>& truth, int first, const std::vector<double>& field)
{
    double size = 8.0;
    for (const double v : field)
        size = std::max(size, 8.0 + std::fabs(LambdaOfEnergy(v, s.side)));
    for (std::size_t e = 0; e < s.lambda.size(); ++e) {
        const double t = truth[std::size_t(first) + e];
        EXPECT_NEAR(s.lambda[e], t, 1e-10 * std::max(1.0, std::fabs(t))) << "state " << e;
        EXPECT_LT(s.residual[e], 1e-9 * size) << "state " << e;
        EXPECT_EQ(s.energy[e], EnergyOfLambda(s.lambda[e], s.side));
    }
    const Certificate& c = s.certificate;
    EXPECT_TRUE(c.bHolds);
    EXPECT_EQ(c.countBelow, Below(truth, c.shift));
    EXPECT_EQ(c.countBelow, c.levelsBelow);
}

// A point in the gap after truth[j], or further up where levels are copies.
double GapAbove(const std::vector<double>& truth, int j)
{
    while (std::fabs(truth[std::size_t(j) + 1] - truth[std::size_t(j)]) < 1e-6 * std::max(1.0, std::fabs(truth[j])))
        ++j;
    return 0.5 * (truth[std::size_t(j)] + truth[std::size_t(j) + 1]);
}

ExactStates Solve(const LatticeWalls& w, const std::vector<double>& field, int k, ExactEngine engine, bool bSlices)
{
    ExactOptions opt;
    opt.states = k;
    opt.engine = engine;
    opt.bSlices = bSlices;
    opt.field = field;
    ExactStates s;
    EXPECT_EQ(ComputeLowestStates(w, opt, s), ExactResult::Ok);
    return s;
}

// The first root in (lo, hi) of f, which changes sign there, by bisection.
double Root(const std::function<double(double)>& f, double lo, double hi)
{
    const bool bLow = f(lo) < 0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        ((f(mid) < 0) == bLow ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

} // namespace

TEST(ExactField, IsOnTheDiagonalOfEveryFreeCellInTheEnergyUnit)
{
    // Walls, and a potential that differs from cell to cell: the free cells' matrix is the
    // walls' one with LambdaOfEnergy(V) added on the diagonal, whatever the numbering, and
    // H x is the product with it.
    const int n = 12;
    LatticeWalls w = Lopsided(n);
    std::vector<double> field(std::size_t(n) * n);
    for (std::size_t i = 0; i < field.size(); ++i)
        field[i] = std::sin(double(i)) * 300.0 - 50.0;
    const std::vector<double> onsite = OnsiteOfField(field, n);
    for (std::size_t i = 0; i < field.size(); ++i)
        ASSERT_EQ(onsite[i], LambdaOfEnergy(field[i], n));
    EXPECT_NEAR(LambdaOfEnergy(1.0, n) * (n + 1) * (n + 1), kPi * kPi, 1e-13);
    const FreeRegion plain = FreeRegionOf(w, {});
    const LowerMatrix bare = AssembleFreeMatrix(plain);
    const LowerMatrix with = AssembleFreeMatrix(plain, onsite);
    ASSERT_EQ(with.row, bare.row);
    for (int p = 0; p < with.n; ++p)
        for (int at = with.colStart[p]; at < with.colStart[p + 1]; ++at)
            EXPECT_EQ(with.value[at], with.row[at] == p ? 4.0 + onsite[plain.cell[p]] : bare.value[at]);

    std::vector<double> x(field.size()), y(field.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = w.wall[i] ? 0.0 : std::cos(3.0 * double(i));
    ApplyFreeRows(w, x.data(), 0, n, y.data(), onsite.data());
    for (int p = 0; p < with.n; ++p) {
        double sum = 0.0;
        const int cell = plain.cell[p];
        for (int q = 0; q < with.n; ++q)
            for (int at = with.colStart[std::min(p, q)]; at < with.colStart[std::min(p, q) + 1]; ++at)
                if (with.row[at] == std::max(p, q))
                    sum += with.value[at] * x[plain.cell[q]];
        EXPECT_NEAR(y[cell], sum, 1e-12 * (1.0 + std::fabs(sum)));
    }
}

TEST(ExactField, ZeroChangesNoBitAndAConstantShiftsEveryEnergyByItself)
{
    const int n = 40;
    const LatticeWalls w = Lopsided(n);
    const ExactStates none = Solve(w, {}, 6, ExactEngine::Auto, false);
    const ExactStates zero = Solve(w, std::vector<double>(std::size_t(n) * n, 0.0), 6, ExactEngine::Auto, false);
    EXPECT_EQ(zero.lambda, none.lambda);
    EXPECT_EQ(zero.vectors, none.vectors);
    EXPECT_EQ(zero.residual, none.residual);
    // V in the energy unit: V = -300 everywhere moves every energy by -300.
    for (const double v0 : {-300.0, 1234.5}) {
        const ExactStates shifted = Solve(w, std::vector<double>(std::size_t(n) * n, v0), 6, ExactEngine::Auto, false);
        for (int e = 0; e < 6; ++e)
            EXPECT_NEAR(shifted.energy[e], none.energy[e] + v0, 1e-9 * std::fabs(v0)) << v0 << " state " << e;
    }

    // A field of another size, or with a value that is not a number, is no field at all.
    ExactOptions opt;
    opt.states = 3;
    opt.field.assign(std::size_t(n) * n - 1, 0.0);
    ExactStates s;
    EXPECT_EQ(ComputeLowestStates(w, opt, s), ExactResult::BadField);
    opt.field.assign(std::size_t(n) * n, 0.0);
    opt.field[77] = std::nan("");
    EXPECT_EQ(ComputeLowestStates(w, opt, s), ExactResult::BadField);
    EXPECT_TRUE(s.lambda.empty());
}

TEST(ExactField, SeparablePotentialsGiveTheSumsOfTheirLinesLevels)
{
    struct Case {
        const char* name;
        int side, states;
        Profile f, g;
    };
    const Profile zero = [](double) { return 0.0; };
    const Case cases[] = {
        {"oscillator", 60, 10, [](double t) { return 2000.0 * (t - 0.5) * (t - 0.5); },
         [](double t) { return 2000.0 * (t - 0.5) * (t - 0.5); }},
        {"tilted", 50, 8, zero, [](double t) { return 800.0 * t; }},
        {"double well", 61, 8, [](double t) { return std::fabs(t - 0.5) < 0.08 ? 900.0 : 0.0; }, zero},
        {"attractive", 56, 10, [](double t) { return -3000.0 * std::exp(-(t - 0.35) * (t - 0.35) / 0.005); },
         [](double t) { return -1500.0 * std::exp(-(t - 0.6) * (t - 0.6) / 0.01); }},
        {"uniformly negative", 48, 6, [](double) { return -1e4; }, zero},
        {"huge step", 52, 8, [](double t) { return t < 0.4 ? 1e7 : 0.0; }, zero},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const LatticeWalls w = Empty(k.side);
        const std::vector<double> field = Separable(k.side, k.f, k.g);
        const std::vector<double> truth = SumLevels(k.side, k.f, k.g);
        for (const ExactEngine engine : {ExactEngine::Simplicial, ExactEngine::Supernodal})
            for (const bool bSlices : {false, true}) {
                SCOPED_TRACE(std::string(bSlices ? "sliced" : "plain") + " engine " + std::to_string(int(engine)));
                const ExactStates s = Solve(w, field, k.states, engine, bSlices);
                ASSERT_EQ(s.states, k.states);
                ExpectTruth(s, truth, 0, field);
            }
        // A range in the middle of the levels, its ends in gaps.
        ExactOptions opt;
        opt.states = 0;
        opt.field = field;
        opt.from = GapAbove(truth, 1);
        opt.below = GapAbove(truth, k.states);
        ExactStates range;
        ASSERT_EQ(ComputeLowestStates(w, opt, range), ExactResult::Ok);
        const int first = Below(truth, opt.from);
        EXPECT_EQ(range.countFrom, first);
        EXPECT_EQ(range.states, Below(truth, opt.below) - first);
        ExpectTruth(range, truth, first, field);
    }
}

TEST(ExactField, EveryLevelOfAHugePotentialLiesBelowTheTopOfTheRange)
{
    // Levels far above the walls' Gershgorin bound of 8: a range without an end holds
    // every one of them, on the dense path and on sliced factors.
    for (const int n : {20, 33}) {
        SCOPED_TRACE(n);
        const Profile f = [](double t) { return 5e4 * t; };
        const Profile g = [](double t) { return 2e4 * t * t; };
        ExactOptions opt;
        opt.states = 0;
        opt.field = Separable(n, f, g);
        ExactStates s;
        ASSERT_EQ(ComputeLowestStates(Empty(n), opt, s), ExactResult::Ok);
        const std::vector<double> truth = SumLevels(n, f, g);
        ASSERT_GT(truth.back(), 20.0);
        ASSERT_EQ(s.states, n * n);
        ExpectTruth(s, truth, 0, opt.field);
    }
}

TEST(ExactField, OscillatorLevelsAndDegeneraciesConvergeAsTheSquareOfTheCell)
{
    // V = c((x-1/2)^2 + (y-1/2)^2): levels 2 sqrt(c) (n+1) / pi with n+1 copies each; c is
    // large enough that the square's border is 10^-7 of the width of the states away.
    const double c = 2000.0;
    double last = 0.0;
    for (const int n : {39, 79, 159}) {
        SCOPED_TRACE(n);
        const std::vector<double> field = Separable(
            n, [&](double t) { return c * (t - 0.5) * (t - 0.5); }, [&](double t) { return c * (t - 0.5) * (t - 0.5); });
        const ExactStates s = Solve(Empty(n), field, 10, ExactEngine::Auto, false);
        EXPECT_TRUE(s.certificate.bHolds);
        double error = 0.0;
        int e = 0;
        for (int level = 0; level < 4; ++level) {
            const double expected = 2.0 * std::sqrt(c) * (level + 1) / kPi;
            for (int copy = 0; copy <= level; ++copy, ++e)
                error = std::max(error, std::fabs(s.energy[e] - expected) / expected);
        }
        // The lattice's own error, O(h^2) with h = 1/(N+1): 1.8 % at N = 39 (the fourth
        // level's), a quarter of it at twice the cells.
        EXPECT_LT(error, 0.02 * 40.0 * 40.0 / ((n + 1) * (n + 1)));
        if (last > 0.0) {
            EXPECT_GT(last / error, 3.5);
            EXPECT_LT(last / error, 4.5);
        }
        last = error;
        // Between the levels' clusters lies the oscillator's whole spacing.
        for (const int top : {0, 2, 5})
            EXPECT_GT(s.energy[top + 1] - s.energy[top], 0.9 * 2.0 * std::sqrt(c) / kPi);
    }
}

TEST(ExactField, ALinearFieldGivesAirysZerosAlongItAndSinesAcross)
{
    // V = F y on the square: m^2 + (F/pi)^(2/3) a_k, a_k the zeros of Ai(-z), with the
    // square's top far enough up that it does not matter; the lattice's error falls as
    // h^2 (0.1 % at N = 159).
    const double f = 2000.0;
    const double airy[] = {2.338107410459767, 4.087949444130971, 5.520559828095551, 6.786708090071759};
    std::vector<double> expected;
    for (int m = 1; m <= 12; ++m)
        for (const double a : airy)
            expected.push_back(double(m * m) + std::cbrt(f * f / (kPi * kPi)) * a);
    std::sort(expected.begin(), expected.end());
    double last = 0.0;
    for (const int n : {79, 159}) {
        SCOPED_TRACE(n);
        const std::vector<double> field = Separable(n, [](double) { return 0.0; }, [&](double t) { return f * t; });
        const ExactStates s = Solve(Empty(n), field, 8, ExactEngine::Auto, false);
        EXPECT_TRUE(s.certificate.bHolds);
        double error = 0.0;
        for (int e = 0; e < 8; ++e)
            error = std::max(error, std::fabs(s.energy[e] - expected[e]) / expected[e]);
        EXPECT_LT(error, 2e-3 * 160.0 * 160.0 / ((n + 1) * (n + 1)));
        if (last > 0.0) {
            EXPECT_NEAR(last / error, 4.0, 0.5);
        }
        last = error;
    }
}

TEST(ExactField, ADoubleWellsPairSplitsAsItsTranscendentalEquationSaysAndFallsExponentially)
{
    // A barrier of height B and width 2w across the middle of the square. Along x, in the
    // energy unit (-psi''/pi^2 + V psi = E psi), with k = pi sqrt(E), kappa = pi sqrt(B-E)
    // and a = 1/2 - w, the even and odd states of the pair solve
    //     k cot(k a) = -kappa tanh(kappa w)   and   k cot(k a) = -kappa coth(kappa w);
    // along y the states are sines, the same for both. N = 160 puts the barrier's 16 cells
    // on (1/2 - 8/161, 1/2 + 8/161) exactly.
    const int n = 160;
    const double w = 8.0 / 161.0, a = 0.5 - w;
    auto barrier = [&](double b) {
        return Separable(
            n, [=](double t) { return std::fabs(t - 0.5) < 0.05 ? b : 0.0; }, [](double) { return 0.0; });
    };
    std::vector<double> gaps, splits, kappas;
    for (const double b : {100.0, 200.0, 400.0, 800.0}) {
        SCOPED_TRACE(b);
        auto match = [&](bool bOdd) {
            return [=](double e) {
                const double k = kPi * std::sqrt(e), kappa = kPi * std::sqrt(b - e);
                const double t = std::tanh(kappa * w);
                return k / std::tan(k * a) + kappa * (bOdd ? 1.0 / t : t);
            };
        };
        // Each lies between the ground of a well twice as wide and that of the well alone.
        const double even = Root(match(false), 0.25 / (a * a), 0.999 / (a * a));
        const double odd = Root(match(true), 0.25 / (a * a), 0.999 / (a * a));
        ASSERT_GT(odd, even);
        const ExactStates s = Solve(Empty(n), barrier(b), 3, ExactEngine::Auto, false);
        EXPECT_TRUE(s.certificate.bHolds);
        const double gap = s.energy[1] - s.energy[0];
        // The lattice's error grows with kappa h, the decay across one cell.
        const double kh = kPi * std::sqrt(b - even) / (n + 1);
        EXPECT_NEAR(gap / (odd - even), 1.0, kh * kh);
        EXPECT_NEAR(s.energy[0] - 1.0, even, 2e-3 * even); // the sine across adds 1
        // The pair stands apart from the next level.
        EXPECT_GT(s.energy[2] - s.energy[1], 10.0 * gap);
        gaps.push_back(gap);
        splits.push_back(odd - even);
        kappas.push_back(kPi * std::sqrt(b - even));
    }
    EXPECT_GT(gaps.front() / gaps.back(), 500.0);
    // ln(gap) falls as kappa times the barrier's width 2w (and the log of a prefactor
    // near 1/kappa), on the lattice as in the continuum.
    for (std::size_t i = 0; i + 1 < gaps.size(); ++i) {
        SCOPED_TRACE(i);
        const double dk = kappas[i + 1] - kappas[i];
        const double slope = std::log(gaps[i] / gaps[i + 1]) / dk;
        const double exact = std::log(splits[i] / splits[i + 1]) / dk;
        EXPECT_GT(exact, 2.0 * w);
        EXPECT_LT(exact, 2.0 * w + 2.0 / kappas[i]);
        EXPECT_NEAR(slope, exact, 0.1 * exact);
    }

    // A barrier so high that the second pair splits by less than the certificate's error
    // can tell from a gap: K = 3 ends inside it, and the shift goes above the pair.
    const ExactStates high = Solve(Empty(n), barrier(2400.0), 3, ExactEngine::Auto, false);
    EXPECT_TRUE(high.certificate.bHolds);
    EXPECT_EQ(high.certificate.countBelow, 4);
    EXPECT_LT(high.energy[1] - high.energy[0], 1e-6);
}

TEST(ExactField, CertifiesDeepWellsAndHugeBarriersAgainstADenseSolver)
{
    // No symmetry: walls across an L of cells, two deep wells (one pair of nearly equal
    // depth) and a barrier a hundred million units high over part of the room.
    const int n = 30;
    LatticeWalls w = Lopsided(n);
    std::vector<double> field(std::size_t(n) * n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const double x = X(c, n), y = Y(r, n);
            const double d1 = (x - 0.25) * (x - 0.25) + (y - 0.25) * (y - 0.25);
            const double d2 = (x - 0.7) * (x - 0.7) + (y - 0.3) * (y - 0.3);
            double v = -20000.0 * std::exp(-d1 / 0.004) - 19990.0 * std::exp(-d2 / 0.004);
            if (x > 0.8 && y > 0.6)
                v += 1e8;
            field[std::size_t(r) * n + c] = v;
        }
    const std::vector<double> onsite = OnsiteOfField(field, n);
    const FreeRegion region = FreeRegionOf(w, {});
    const LowerMatrix h = AssembleFreeMatrix(region, onsite);
    Eigen::MatrixXd dense = Eigen::MatrixXd::Zero(h.n, h.n);
    for (int col = 0; col < h.n; ++col)
        for (int at = h.colStart[col]; at < h.colStart[col + 1]; ++at)
            dense(h.row[at], col) = dense(col, h.row[at]) = h.value[at];
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(dense, Eigen::EigenvaluesOnly);
    const std::vector<double> truth(eig.eigenvalues().data(), eig.eigenvalues().data() + h.n);
    ASSERT_LT(truth[0], -5.0); // bound states far below the walls' levels
    EXPECT_LE(LowestLevelBound(w, onsite), truth[0]);
    EXPECT_GE(8.0 + HighestOnsite(w, onsite), truth.back());
    // The prepared problem's shifts below and above every level, in either numbering.
    for (const bool bSupernodal : {false, true}) {
        const PreparedProblem problem(w, field, bSupernodal);
        EXPECT_LT(problem.bottom, truth[0]) << bSupernodal;
        EXPECT_GT(problem.ceiling, truth.back()) << bSupernodal;
    }
    for (const ExactEngine engine : {ExactEngine::Simplicial, ExactEngine::Supernodal})
        for (const bool bSlices : {false, true}) {
            SCOPED_TRACE(std::string(bSlices ? "sliced" : "plain") + " engine " + std::to_string(int(engine)));
            const ExactStates s = Solve(w, field, 8, engine, bSlices);
            ExpectTruth(s, truth, 0, field);
            EXPECT_GT(s.certificate.margin, s.certificate.clearance);
        }
}

// The plain solve lets a supernodal problem's matrix go while it only solves: made again,
// it is the same matrix, entry for entry, real with a field or complex in a magnetic one.
TEST(ExactField, APreparedMatrixGivenBackIsMadeAgainTheSame)
{
    const LatticeWalls w = Lopsided(23);
    std::vector<double> field(std::size_t(w.side) * w.side);
    for (std::size_t i = 0; i < field.size(); ++i)
        field[i] = 50.0 * std::sin(0.37 * double(i));
    MagneticLattice magnetic;
    magnetic.alpha = 0.07;
    for (const bool bComplex : {false, true}) {
        SCOPED_TRACE(bComplex ? "complex" : "real");
        const PreparedProblem problem(w, field, true, nullptr, nullptr, bComplex ? magnetic : MagneticLattice());
        ASSERT_TRUE(problem.HasPlan());
        const LowerMatrix h = problem.h;
        const ComplexLowerMatrix hc = problem.hc;
        problem.RestMatrix();
        EXPECT_TRUE(bComplex ? problem.hc.value.empty() : problem.h.value.empty());
        problem.ReadyMatrix();
        EXPECT_EQ(problem.h.colStart, h.colStart);
        EXPECT_EQ(problem.h.row, h.row);
        EXPECT_EQ(problem.h.value, h.value);
        EXPECT_EQ(problem.hc.colStart, hc.colStart);
        EXPECT_EQ(problem.hc.row, hc.row);
        EXPECT_EQ(problem.hc.value, hc.value);
        EXPECT_FALSE(bComplex ? problem.hc.value.empty() : problem.h.value.empty());
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The level statistics: the region's area and perimeter against closed forms, Weyl's law
// against the staircases of closed-form and dense-solver spectra, Brody's fit against
// samples of known laws and random matrices, and the whole chain on a rectangle (regular)
// and a quarter stadium (chaotic).
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "spectrum/brody.h"
#include "spectrum/level_statistics.h"
#include "spectrum/region_outline.h"
#include "spectrum/weyl_law.h"

using namespace veltrim::detail;

namespace {

const double kPi = 3.14159265358979323846;

struct Map {
    int side = 0;
    std::vector<std::uint8_t> wall;
};

Map Draw(int side, const std::function<bool(int, int)>& bFree)
{
    Map m{side, std::vector<std::uint8_t>(std::size_t(side) * side, 1)};
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            m.wall[std::size_t(r) * side + c] = !bFree(r, c);
    return m;
}

// Every level of the free cells, by a dense solver on a matrix assembled here.
std::vector<double> DenseLevels(const Map& m)
{
    const int side = m.side;
    std::vector<int> index(m.wall.size(), -1);
    int n = 0;
    for (std::size_t i = 0; i < m.wall.size(); ++i)
        if (!m.wall[i])
            index[i] = n++;
    Eigen::MatrixXd h = Eigen::MatrixXd::Zero(n, n);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const int i = index[std::size_t(r) * side + c];
            if (i < 0)
                continue;
            h(i, i) = 4;
            const int right = c + 1 < side ? index[std::size_t(r) * side + c + 1] : -1;
            const int down = r + 1 < side ? index[std::size_t(r + 1) * side + c] : -1;
            if (right >= 0)
                h(i, right) = h(right, i) = -1;
            if (down >= 0)
                h(i, down) = h(down, i) = -1;
        }
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(h, Eigen::EigenvaluesOnly);
    EXPECT_EQ(eig.info(), Eigen::Success);
    const Eigen::VectorXd& v = eig.eigenvalues();
    return std::vector<double>(v.data(), v.data() + v.size());
}

double Level1D(int p, int length)
{
    return 2 - 2 * std::cos(p * kPi / (length + 1));
}

// The a x b box: 4 - 2cos(p pi/(a+1)) - 2cos(q pi/(b+1)).
std::vector<double> BoxLevels(int a, int b)
{
    std::vector<double> v;
    for (int p = 1; p <= a; ++p)
        for (int q = 1; q <= b; ++q)
            v.push_back(Level1D(p, a) + Level1D(q, b));
    std::sort(v.begin(), v.end());
    return v;
}

// The cells strictly below the diagonal of an (n+1) x (n+1) box hold the box's levels odd
// under the reflection in it: p > q.
std::vector<double> TriangleLevels(int n)
{
    std::vector<double> v;
    for (int p = 1; p <= n + 1; ++p)
        for (int q = 1; q < p; ++q)
            v.push_back(Level1D(p, n + 1) + Level1D(q, n + 1));
    std::sort(v.begin(), v.end());
    return v;
}

Map Box(int side, int r0, int r1, int c0, int c1)
{
    return Draw(side, [=](int r, int c) { return r >= r0 && r < r1 && c >= c0 && c < c1; });
}

Map LShape(int m, int notch)
{
    return Draw(m, [=](int r, int c) { return !(r < notch && c >= m - notch); });
}

Map Triangle(int n)
{
    return Draw(n, [](int r, int c) { return c <= r; });
}

// A quarter of the stadium of radius r and straight sides 2r: the corner at the top left,
// the quarter circle at the right. Its two cut sides are where the whole stadium's odd
// states vanish; the quarter has no symmetry left.
Map QuarterStadium(int r)
{
    const int straight = r;
    return Draw(straight + r, [=](int row, int c) {
        const double x = c + 0.5 - straight, y = row + 0.5;
        return row < r && (c < straight || x * x + y * y <= double(r) * r);
    });
}

LevelStatistics Statistics(const std::vector<double>& levels, const Map& m)
{
    return ComputeLevelStatistics(levels, m.side, m.wall.data());
}

// ------------------------------------------------------------------ area and perimeter

TEST(RegionOutline, ClosedForms)
{
    const double root2 = std::sqrt(2.0);
    struct Case {
        std::string name;
        Map map;
        double area, perimeter, perimeterSlack;
    };
    const Case cases[] = {
        {"one cell", Box(1, 0, 1, 0, 1), 4, 8, 0},
        {"empty 30 x 30", Box(30, 0, 30, 0, 30), 31 * 31, 4 * 31, 0},
        {"box 5 x 12 inside walls", Box(20, 3, 8, 4, 16), 6 * 13, 2 * (6 + 13), 0},
        {"L-shape", LShape(40, 18), 41 * 41 - 18 * 18, 4 * 41, 0},
        // A pillar of 4 x 3 wall cells is a hole of 3 x 2: Dirichlet at its cells' centres.
        {"room with a pillar", Draw(30, [](int r, int c) { return !(r >= 10 && r < 14 && c >= 12 && c < 15); }),
         31 * 31 - 3 * 2, 4 * 31 + 2 * (3 + 2), 0},
        // Exactly the 62 x 62 box's odd half; the staircase's ends at the two acute corners
        // are short of the sharp tips by less than a cell each.
        {"45-degree triangle", Triangle(60), 62 * 62 / 2.0, (2 + root2) * 62, 2},
        // A wall along the diagonal is a mirror line: it takes no area from the square.
        {"square cut by a diagonal wall", Draw(40, [](int r, int c) { return r != c; }), 41 * 41,
         (4 + 2 * root2) * 41, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const RegionOutline o = MeasureOutline(k.map.side, k.map.wall.data());
        EXPECT_NEAR(o.area, k.area, 1e-9);
        EXPECT_NEAR(o.perimeter, k.perimeter, k.perimeterSlack + 1e-9);
    }
}

// The triangle's and the diagonal cut's closed forms rest on the reflection; the dense
// solver confirms their levels, so the outline's terms are checked against real spectra.
TEST(RegionOutline, ReflectedShapesHaveTheirClosedFormLevels)
{
    const std::vector<double> dense = DenseLevels(Triangle(30));
    const std::vector<double> closed = TriangleLevels(30);
    ASSERT_EQ(dense.size(), closed.size());
    for (std::size_t i = 0; i < dense.size(); ++i)
        EXPECT_NEAR(dense[i], closed[i], 1e-11) << i;
}

// ------------------------------------------------------------------ Weyl's law

TEST(WeylLaw, CutIsWhereTheLatticeStopsBeingIsotropic)
{
    // Lattice wavenumbers along an axis and a diagonal for a given lambda, by bisection on
    // the dispersion itself.
    auto wavenumber = [](double lambda, bool bDiagonal) {
        double lo = 0, hi = kPi;
        for (int i = 0; i < 200; ++i) {
            const double k = 0.5 * (lo + hi);
            const double l = bDiagonal ? 4 - 4 * std::cos(k / std::sqrt(2.0)) : 2 - 2 * std::cos(k);
            (l < lambda ? lo : hi) = k;
        }
        return lo;
    };
    const double cut = ContinuumCut();
    EXPECT_NEAR(cut, 0.446, 5e-4);
    const double axis = wavenumber(cut, false), diagonal = wavenumber(cut, true);
    EXPECT_NEAR(axis * axis / (diagonal * diagonal), 1.02, 1e-9);
}

TEST(WeylLaw, AreaTermIsTheLatticeDensityOfStates)
{
    // Share of the Brillouin zone below lambda, by quadrature over kx.
    auto lattice = [](double lambda) {
        const int n = 200000;
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            const double kx = (i + 0.5) * kPi / n;
            const double c = 2 - lambda / 2 - std::cos(kx);
            sum += c >= 1 ? 0 : c <= -1 ? kPi : std::acos(c);
        }
        return sum / n / kPi; // states per cell = per unit area
    };
    for (double lambda : {0.05, 0.2, ContinuumCut()}) {
        SCOPED_TRACE(lambda);
        const double exact = lattice(lambda);
        EXPECT_NEAR(WeylAreaCount(lambda, 1) / exact, 1, 2e-4);
        // The plain continuum count would be off by more than the whole perimeter term of
        // a large region.
        if (lambda > 0.4) {
            EXPECT_GT(1 - lambda / (4 * kPi) / exact, 0.02);
        }
    }
}

void ExpectFollowsWeyl(const std::vector<double>& levels, const LevelStatistics& st, double constant)
{
    const int below = int(std::count_if(levels.begin(), levels.end(), [&](double l) { return l < st.cut; }));
    EXPECT_EQ(st.levelsUsed, below);
    EXPECT_NEAR(st.residualMean, constant, 0.25);
    // Each half of the levels on its own, so that a drift cannot average out.
    double halves[2] = {0, 0};
    const int half = st.levelsUsed / 2;
    for (int i = 0; i < 2 * half; ++i)
        halves[i / half] += (i + 0.5 - WeylCount(st.levels[std::size_t(i)], st.area, st.perimeter)) / half;
    EXPECT_NEAR(halves[0], constant, 0.4);
    EXPECT_NEAR(halves[1], constant, 0.4);
}

// Corner constants: a right angle, a reflex one of 3 pi/2, an eighth of a turn.
const double kRight = 1.0 / 16, kReflex = -5.0 / 144, kEighth = 5.0 / 32;

// N(lambda) - Weyl at the middle of each step: what is left is the constant of the corners,
// sum (pi^2 - a^2)/(24 pi a) over corner angles a, plus the boundary's curvature / (12 pi),
// with no drift; any error in the area or perimeter would make one. (The quarter stadium's
// staircase is checked with its spacings below.)
TEST(WeylLaw, StaircasesFollowIt)
{
    struct Case {
        std::string name;
        Map map;
        std::vector<double> levels;
        double constant;
    };
    const Case cases[] = {
        {"empty 300 x 300", Box(300, 0, 300, 0, 300), BoxLevels(300, 300), 4 * kRight},
        {"box 376 x 232", Box(376, 0, 232, 0, 376), BoxLevels(232, 376), 4 * kRight},
        {"L-shape", LShape(40, 18), DenseLevels(LShape(40, 18)), 5 * kRight + kReflex},
        {"45-degree triangle", Triangle(120), TriangleLevels(120), kRight + 2 * kEighth},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ExpectFollowsWeyl(k.levels, Statistics(k.levels, k.map), k.constant);
    }
}

// ------------------------------------------------------------------ Brody's law and fit

TEST(Brody, DensityIsNormalisedAndMatchesPoissonAndWigner)
{
    for (double beta : {-0.3, 0.0, 0.5, 1.0, 1.7}) {
        SCOPED_TRACE(beta);
        // Simpson's rule in t = s^(beta + 1), where the density is smooth.
        const double k = beta + 1, top = 40;
        const int n = 20000;
        double norm = 0, mean = 0;
        for (int i = 0; i <= n; ++i) {
            const double t = i == 0 ? 1e-12 : top * i / n, w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
            const double s = std::pow(t, 1 / k);
            const double p = BrodyDensity(s, beta) * std::pow(t, 1 / k - 1) / k; // P(s) ds/dt
            norm += w * p;
            mean += w * s * p;
        }
        EXPECT_NEAR(norm * top / n / 3, 1, 1e-9);
        EXPECT_NEAR(mean * top / n / 3, 1, 1e-4); // s ~ t^(1/k) is not smooth at 0
    }
    for (double s : {0.0, 0.3, 1.0, 2.5}) {
        EXPECT_NEAR(BrodyDensity(s, 0), std::exp(-s), 1e-14);
        EXPECT_NEAR(BrodyDensity(s, 1), kPi / 2 * s * std::exp(-kPi * s * s / 4), 1e-14);
    }
}

// Draws from the Brody law of a given beta, by inverting its distribution function.
std::vector<double> BrodySample(double beta, int n, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> u(0, 1);
    const double k = beta + 1, b = std::pow(std::tgamma(1 + 1 / k), k);
    std::vector<double> s(std::size_t(n), 0);
    for (double& x : s)
        x = std::pow(-std::log1p(-u(random)) / b, 1 / k);
    return s;
}

std::vector<double> Spacings(const std::vector<double>& levels)
{
    std::vector<double> s;
    for (std::size_t i = 0; i + 1 < levels.size(); ++i)
        s.push_back(levels[i + 1] - levels[i]);
    return s;
}

// Uniform points in [0, n), sorted: uncorrelated levels of density 1.
std::vector<double> PoissonSpacings(int n, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> u(0, n);
    std::vector<double> x(std::size_t(n), 0);
    for (double& v : x)
        v = u(random);
    std::sort(x.begin(), x.end());
    return Spacings(x);
}

// Spacings in the middle half of the spectra of GOE matrices, unfolded by the semicircle.
std::vector<double> GoeSpacings(int matrices, int n, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::normal_distribution<double> gauss(0, 1);
    std::vector<double> spacings;
    for (int m = 0; m < matrices; ++m) {
        Eigen::MatrixXd a(n, n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                a(i, j) = gauss(random);
        const Eigen::MatrixXd h = 0.5 * (a + a.transpose()); // off the diagonal variance 1/2
        Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(h, Eigen::EigenvaluesOnly);
        const double radius = std::sqrt(2.0 * n);
        std::vector<double> x;
        for (int i = n / 4; i < 3 * n / 4; ++i) {
            const double e = std::clamp(eig.eigenvalues()[i] / radius, -1.0, 1.0);
            x.push_back(n * (0.5 + (e * std::sqrt(1 - e * e) + std::asin(e)) / kPi));
        }
        const std::vector<double> s = Spacings(x);
        spacings.insert(spacings.end(), s.begin(), s.end());
    }
    return spacings;
}

TEST(Brody, FitFindsTheLawOfKnownSamples)
{
    struct Case {
        std::string name;
        std::vector<double> spacings;
        double beta, slack; // slack beyond three standard errors: the GOE is not quite Wigner
    };
    const Case cases[] = {
        {"Poisson points", PoissonSpacings(4000, 7), 0, 0},
        {"Brody 0.5", BrodySample(0.5, 3000, 11), 0.5, 0},
        {"Wigner", BrodySample(1, 3000, 13), 1, 0},
        {"Brody 1.5", BrodySample(1.5, 3000, 17), 1.5, 0},
        {"GOE matrices", GoeSpacings(12, 200, 19), 1, 0.05},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const BrodyFit fit = FitBrody(k.spacings);
        EXPECT_EQ(fit.spacings, int(k.spacings.size()));
        EXPECT_FALSE(fit.bAtBound);
        EXPECT_LT(fit.error, 0.05);
        EXPECT_NEAR(fit.beta, k.beta, 3 * fit.error + k.slack);
    }
}

// The error from the curvature is the scatter the fit really has over independent samples.
TEST(Brody, ErrorIsTheScatterOfTheFit)
{
    for (double beta : {0.0, 1.0}) {
        SCOPED_TRACE(beta);
        const int runs = 40;
        double sum = 0, sum2 = 0, error = 0;
        for (int r = 0; r < runs; ++r) {
            const BrodyFit fit = FitBrody(BrodySample(beta, 300, 100 + unsigned(r)));
            sum += fit.beta;
            sum2 += fit.beta * fit.beta;
            error += fit.error / runs;
        }
        const double mean = sum / runs, scatter = std::sqrt((sum2 - runs * mean * mean) / (runs - 1));
        EXPECT_NEAR(mean, beta, 3 * scatter / std::sqrt(double(runs)));
        EXPECT_GT(scatter / error, 0.7);
        EXPECT_LT(scatter / error, 1.4);
    }
}

TEST(Brody, ZeroSpacingsAreLeftOutAndTheRestScaled)
{
    const std::vector<double> s = BrodySample(1, 500, 23);
    std::vector<double> doubled = s, padded = s;
    for (double& x : doubled)
        x *= 2;
    padded.insert(padded.begin() + 100, 40, 0.0);
    const BrodyFit a = FitBrody(s), b = FitBrody(doubled), c = FitBrody(padded);
    EXPECT_NEAR(b.beta, a.beta, 1e-7);
    EXPECT_NEAR(c.beta, a.beta, 1e-7);
    EXPECT_NEAR(c.error, a.error, 1e-6);
    EXPECT_EQ(c.spacings, 500);
    EXPECT_TRUE(std::isnan(FitBrody({0, 0, 1.5}).beta));
}

// ------------------------------------------------------------------ the whole chain

TEST(LevelStatistics, RectangleIsRegularAndStadiumChaotic)
{
    // (a + 1)/(b + 1) = 377/233, a ratio of Fibonacci numbers: as far from any fraction of
    // small numbers as the sides' size allows.
    const Map box = Box(376, 0, 232, 0, 376);
    const LevelStatistics regular = Statistics(BoxLevels(232, 376), box);
    // Its dense levels: 2445 cells, the most that solve in seconds.
    const std::vector<double> stadium = DenseLevels(QuarterStadium(37));
    const LevelStatistics chaotic = Statistics(stadium, QuarterStadium(37));
    // Three right angles and the quarter circle's curvature.
    ExpectFollowsWeyl(stadium, chaotic, 3 * kRight + 1.0 / 24);
    EXPECT_GT(regular.levelsUsed, 3000);
    EXPECT_EQ(regular.zeroSpacings, 0);
    EXPECT_LT(std::abs(regular.brody), 0.1);
    EXPECT_LT(regular.brodyError, 0.03);

    EXPECT_GT(chaotic.levelsUsed, 75);
    EXPECT_EQ(chaotic.zeroSpacings, 0);
    EXPECT_NEAR(chaotic.brody, 1, 2 * chaotic.brodyError);
    EXPECT_GT(chaotic.brody - regular.brody, 4 * std::hypot(chaotic.brodyError, regular.brodyError));
}

// A square's levels come in pairs (p, q) and (q, p): their zero spacings are counted, kept
// in the histogram, and the spacings still have mean 1.
TEST(LevelStatistics, SymmetricRegionCountsItsZeroSpacings)
{
    const int n = 80;
    const LevelStatistics st = Statistics(BoxLevels(n, n), Box(n, 0, n, 0, n));
    int pairs = 0;
    for (int p = 1; p <= n; ++p)
        for (int q = p + 1; q <= n; ++q)
            pairs += Level1D(p, n) + Level1D(q, n) < st.cut;
    EXPECT_EQ(st.zeroSpacings, pairs);
    ASSERT_EQ(int(st.spacings.size()), st.levelsUsed - 1);
    EXPECT_EQ(std::count(st.spacings.begin(), st.spacings.end(), 0.0), pairs);
    double sum = 0;
    for (double s : st.spacings)
        sum += s;
    EXPECT_NEAR(sum / st.spacings.size(), 1, 1e-12);

    const SpacingHistogram& h = st.histogram;
    ASSERT_EQ(h.density.size() + 1, h.edges.size());
    EXPECT_EQ(h.edges.front(), 0);
    EXPECT_NEAR(h.edges.back(), kSpacingTop, 1e-12);
    const double width = h.edges[1] - h.edges[0];
    EXPECT_NEAR(width, st.spacings.size() >= 2000 ? 0.1 : 0.2, 1e-12);
    double mass = double(h.beyond) / st.spacings.size();
    for (double d : h.density)
        mass += d * width;
    EXPECT_NEAR(mass, 1, 1e-12);
    EXPECT_GE(h.density[0] * width * st.spacings.size(), pairs - 1e-9);
    EXPECT_EQ(st.brodySpacings, st.levelsUsed - 1 - pairs);
}

TEST(LevelStatistics, FewOrUnsortedLevels)
{
    const Map box = Box(10, 0, 10, 0, 10);
    const LevelStatistics none = Statistics({}, box);
    EXPECT_EQ(none.levelsUsed, 0);
    EXPECT_TRUE(none.spacings.empty());
    EXPECT_TRUE(std::isnan(none.brody));
    EXPECT_FALSE(none.weyl.empty());

    std::vector<double> levels = BoxLevels(10, 10);
    std::reverse(levels.begin(), levels.end());
    const LevelStatistics st = Statistics(levels, box);
    EXPECT_TRUE(std::is_sorted(st.levels.begin(), st.levels.end()));
    EXPECT_EQ(st.levelsGiven, 100);
    EXPECT_NEAR(st.weyl.back().lambda, st.levels.back(), 1e-15);
    EXPECT_NEAR(st.area, 121, 1e-12);
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The mean ratio of consecutive spacings, through the whole chain of the level statistics:
// against the ensembles' large-matrix values on spectra of random matrices built here
// (uncorrelated levels, real symmetric and complex Hermitian Gaussian matrices), with an
// error that is the scatter the mean really has; a square's equal pairs taken as one level
// and counted; and what too few levels give.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "spectrum/level_statistics.h"
#include "spectrum/spacing_ratio.h"
#include "spectrum/weyl_law.h"
#include "veltrim/statistics.h"

using namespace veltrim::detail;

namespace {

const double kPi = 3.14159265358979323846;

// An n x n box of free cells in a lattice of side n: the statistics' region. Its shape
// sets Weyl's unfolding, which the ratios do not use.
std::vector<std::uint8_t> OpenWalls(int n)
{
    return std::vector<std::uint8_t>(std::size_t(n) * n, 0);
}

// n uniform points, sorted: uncorrelated levels.
std::vector<double> PoissonLevels(int n, std::mt19937_64& random)
{
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<double> x(static_cast<std::size_t>(n));
    for (double& v : x)
        v = u(random);
    std::sort(x.begin(), x.end());
    return x;
}

// The middle half of the levels of an n x n matrix, where the semicircle's density changes
// least: its edges have the ensemble's local law only far inside.
template <class Matrix>
std::vector<double> Bulk(const Matrix& h)
{
    Eigen::SelfAdjointEigenSolver<Matrix> eig(h, Eigen::EigenvaluesOnly);
    EXPECT_EQ(eig.info(), Eigen::Success);
    const Eigen::VectorXd& v = eig.eigenvalues();
    const int n = int(v.size());
    return std::vector<double>(v.data() + n / 4, v.data() + 3 * n / 4);
}

// Real symmetric with independent Gaussian entries: the orthogonal ensemble.
std::vector<double> GoeLevels(int n, std::mt19937_64& random)
{
    std::normal_distribution<double> gauss(0, 1);
    Eigen::MatrixXd a(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a(i, j) = gauss(random);
    return Bulk(Eigen::MatrixXd(0.5 * (a + a.transpose())));
}

// Complex Hermitian with independent Gaussian real and imaginary parts: the unitary ensemble.
std::vector<double> GueLevels(int n, std::mt19937_64& random)
{
    std::normal_distribution<double> gauss(0, 1);
    Eigen::MatrixXcd a(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a(i, j) = std::complex<double>(gauss(random), gauss(random));
    return Bulk(Eigen::MatrixXcd(0.5 * (a + a.adjoint())));
}

// Levels moved and scaled into the used range (0.1 to 0.9 of the continuum limit), as a
// spectrum from the bottom would give them; the ratios cannot see a shift or a scale.
std::vector<double> IntoUsedRange(std::vector<double> x)
{
    const double lo = x.front(), hi = x.back(), cut = ContinuumCut();
    for (double& v : x)
        v = cut * (0.1 + 0.8 * (v - lo) / (hi - lo));
    return x;
}

TEST(SpacingRatio, RandomSpectraGiveTheirEnsemblesValue)
{
    struct Case {
        std::string name;
        std::function<std::vector<double>(std::mt19937_64&)> levels; // 100 of them
        double reference;
    };
    const Case cases[] = {
        {"uncorrelated levels", [](std::mt19937_64& r) { return PoissonLevels(100, r); },
         veltrim::kSpacingRatioPoisson},
        {"real symmetric matrices", [](std::mt19937_64& r) { return GoeLevels(200, r); }, veltrim::kSpacingRatioGoe},
        {"complex Hermitian matrices", [](std::mt19937_64& r) { return GueLevels(200, r); },
         veltrim::kSpacingRatioGue},
    };
    const int side = 30;
    const std::vector<std::uint8_t> walls = OpenWalls(side);
    const int spectra = 60;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::mt19937_64 random(29);
        double sum = 0, sum2 = 0, variance = 0;
        for (int m = 0; m < spectra; ++m) {
            const std::vector<double> levels = IntoUsedRange(k.levels(random));
            const LevelStatistics st = ComputeLevelStatistics(levels, side, walls.data());
            ASSERT_EQ(st.levelsUsed, int(levels.size()));
            ASSERT_EQ(st.zeroSpacings, 0);
            ASSERT_EQ(st.spacingRatios, st.levelsUsed - 2);
            sum += st.spacingRatio;
            sum2 += st.spacingRatio * st.spacingRatio;
            variance += st.spacingRatioError * st.spacingRatioError / spectra;
        }
        // Each spectrum's error against the scatter of their means, and the mean of all
        // against the large-matrix value at the error of a mean of them all.
        const double mean = sum / spectra;
        const double scatter = std::sqrt((sum2 - spectra * mean * mean) / (spectra - 1));
        const double error = std::sqrt(variance);
        EXPECT_GT(scatter / error, 0.75);
        EXPECT_LT(scatter / error, 1.33);
        const double pooled = error / std::sqrt(double(spectra));
        // Sharp enough to tell the three apart many times over.
        EXPECT_LT(pooled, 0.005);
        EXPECT_NEAR(mean, k.reference, 3.5 * pooled);
    }
}

// Neighbouring ratios share a spacing, which correlates them; the error allows for it and
// is the scatter the mean has over many spectra (the plain sigma/sqrt(n) is an eighth
// short here). Uncorrelated levels, whose ratios two apart are independent, pin it down.
TEST(SpacingRatio, ErrorIsTheScatterOfTheMean)
{
    std::mt19937_64 random(31);
    const int spectra = 4000;
    double sum = 0, sum2 = 0, variance = 0;
    for (int m = 0; m < spectra; ++m) {
        const std::vector<double> x = PoissonLevels(100, random);
        std::vector<double> spacings;
        for (std::size_t i = 0; i + 1 < x.size(); ++i)
            spacings.push_back(x[i + 1] - x[i]);
        const SpacingRatio r = MeanSpacingRatio(spacings);
        ASSERT_EQ(r.ratios, 98);
        sum += r.mean;
        sum2 += r.mean * r.mean;
        variance += r.error * r.error / spectra;
    }
    const double mean = sum / spectra;
    const double scatter = std::sqrt((sum2 - spectra * mean * mean) / (spectra - 1));
    // The scatter of 4000 means is known to 1 %.
    EXPECT_NEAR(scatter / std::sqrt(variance), 1, 0.05);
}

// The square's levels (p, q) and (q, p) are one level counted twice: the ratios are those
// of its distinct levels, from the raw spacings (not the unfolded ones), and each pair is
// a zero spacing.
TEST(SpacingRatio, EqualPairsAreOneLevelAndCounted)
{
    const int n = 60;
    std::vector<double> levels;
    for (int p = 1; p <= n; ++p)
        for (int q = 1; q <= n; ++q)
            levels.push_back(4 - 2 * std::cos(p * kPi / (n + 1)) - 2 * std::cos(q * kPi / (n + 1)));
    std::sort(levels.begin(), levels.end());
    const std::vector<std::uint8_t> walls = OpenWalls(n);
    const LevelStatistics st = ComputeLevelStatistics(levels, n, walls.data());

    std::vector<double> distinct;
    int pairs = 0;
    for (int i = 0; i < st.levelsUsed; ++i) {
        if (!distinct.empty() && levels[std::size_t(i)] - distinct.back() < 1e-9 * levels[std::size_t(i)]) {
            ++pairs;
            continue;
        }
        distinct.push_back(levels[std::size_t(i)]);
    }
    double sum = 0;
    for (std::size_t i = 0; i + 2 < distinct.size(); ++i) {
        const double a = distinct[i + 1] - distinct[i], b = distinct[i + 2] - distinct[i + 1];
        sum += std::min(a, b) / std::max(a, b);
    }
    ASSERT_GT(pairs, 50);
    EXPECT_EQ(st.zeroSpacings, pairs);
    EXPECT_EQ(st.spacingRatios, int(distinct.size()) - 2);
    EXPECT_NEAR(st.spacingRatio, sum / double(distinct.size() - 2), 1e-12);
    EXPECT_GT(st.spacingRatioError, 0);

    // Zero spacings anywhere, even at the ends, are passed over.
    const SpacingRatio r = MeanSpacingRatio({0, 1, 0, 0, 2, 4, 0});
    EXPECT_EQ(r.ratios, 2);
    EXPECT_EQ(r.mean, 0.5);
}

TEST(SpacingRatio, TooFewLevels)
{
    struct Case {
        std::string name;
        std::vector<double> levels;
        int ratios;
        double mean; // NaN for none
        bool bError;
    };
    const double nan = std::nan("");
    const double cut = ContinuumCut();
    const Case cases[] = {
        {"none", {}, 0, nan, false},
        {"one", {0.1}, 0, nan, false},
        {"two", {0.1, 0.2}, 0, nan, false},
        {"three, two of them one", {0.1, 0.2, 0.2}, 0, nan, false},
        {"three: one ratio, no error", {0.1, 0.2, 0.35}, 1, 0.1 / 0.15, false},
        {"the fourth beyond the limit", {0.1, 0.2, 0.35, cut + 0.01}, 1, 0.1 / 0.15, false},
        {"four", {0.1, 0.2, 0.35, 0.4}, 2, (0.1 / 0.15 + 0.05 / 0.15) / 2, true},
    };
    const std::vector<std::uint8_t> walls = OpenWalls(10);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const LevelStatistics st = ComputeLevelStatistics(k.levels, 10, walls.data());
        EXPECT_EQ(st.spacingRatios, k.ratios);
        if (std::isnan(k.mean))
            EXPECT_TRUE(std::isnan(st.spacingRatio));
        else
            EXPECT_NEAR(st.spacingRatio, k.mean, 1e-12);
        EXPECT_EQ(std::isfinite(st.spacingRatioError), k.bError);
    }
}

} // namespace

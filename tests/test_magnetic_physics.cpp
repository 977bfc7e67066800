// SPDX-License-Identifier: GPL-3.0-or-later
// The exact solve in a magnetic field against what physics says of it, through the
// library's public face: Landau levels and their degeneracy in an empty square, the
// Fock-Darwin levels of a harmonic dot, the Aharonov-Bohm oscillation of a ring's ground
// state with its crossings certified, and the change of level statistics from the
// orthogonal ensemble to the unitary one once the field breaks time reversal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "spectrum/spacing_ratio.h"
#include "veltrim/exact.h"
#include "veltrim/region.h"
#include "veltrim/statistics.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The lowest Landau level, hbar omega_c / 2 = 2F/pi in the energy unit, and the magnetic
// length 1/sqrt(2 pi F) in the square's.
double LowestLandau(double flux)
{
    return 2.0 * flux / kPi;
}

TEST(MagneticPhysics, AnEmptySquaresLowestLandauLevelAndItsDegeneracy)
{
    const double flux = 40.0;
    const double length = 1.0 / std::sqrt(2.0 * kPi * flux);
    double previous = 1.0;
    for (const int side : {100, 200}) {
        SCOPED_TRACE(side);
        veltrim::Region square(side);
        square.SetMagnetic(flux);
        const veltrim::Spectrum s = veltrim::Solve(square, veltrim::Question::Lowest(45));
        ASSERT_TRUE(s.certificate.holds);
        ASSERT_TRUE(s.IsComplex());
        EXPECT_EQ(s.magneticHash, square.MagneticHash());
        EXPECT_TRUE(s.states.empty());
        EXPECT_EQ(s.complexStates.size(), std::size_t(45) * side * side);
        const double error = std::fabs(s.energies[0] / LowestLandau(flux) - 1.0);
        EXPECT_LT(error, 0.01);
        // Closer as the lattice refines.
        EXPECT_LT(error, previous);
        previous = error;
        // The states of the lowest level fill the bulk, about two magnetic lengths from
        // the border, one for each flux quantum through it; the edge states above.
        const int near = int(std::count_if(s.energies.begin(), s.energies.end(), [&](double e) {
            return std::fabs(e / LowestLandau(flux) - 1.0) < 0.02;
        }));
        EXPECT_GE(near, int(flux * std::pow(1.0 - 5.0 * length, 2.0)));
        EXPECT_LE(near, int(flux * std::pow(1.0 - 3.0 * length, 2.0)));
    }
}

TEST(MagneticPhysics, FockDarwinLevelsOfAHarmonicDot)
{
    // V = c r^2 about the square's centre: (2n + |l| + 1) (2/pi) sqrt(c + F^2) - l 2F/pi.
    const int side = 150;
    const double c = 3000.0, flux = 15.0;
    veltrim::Region dot(side);
    dot.AddFieldFormula("3000*((x-0.5)^2+(y-0.5)^2)");
    dot.SetMagnetic(flux);
    const veltrim::Spectrum s = veltrim::Solve(dot, veltrim::Question::Lowest(6));
    ASSERT_TRUE(s.certificate.holds);
    const double omega = 2.0 / kPi * std::sqrt(c + flux * flux);
    std::vector<double> want;
    for (int n = 0; n < 4; ++n)
        for (int l = -6; l <= 6; ++l)
            want.push_back((2 * n + std::abs(l) + 1) * omega - l * 2.0 * flux / kPi);
    std::sort(want.begin(), want.end());
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(s.energies[std::size_t(i)] / want[std::size_t(i)], 1.0, 0.005) << "level " << i;
}

TEST(MagneticPhysics, ARingsGroundStateOscillatesWithTheTubesFluxAndItsCrossingsAreCertified)
{
    // A square ring with the square's symmetry: N even, the tube at the very centre.
    const int side = 40;
    std::vector<std::uint8_t> walls(std::size_t(side) * side, 0);
    for (int r = 0; r < side; ++r)
        for (int col = 0; col < side; ++col)
            walls[std::size_t(r) * side + col] = std::abs(2 * r - (side - 1)) < 24 && std::abs(2 * col - (side - 1)) < 24;
    const auto ground = [&](double phi, int k) {
        veltrim::Region ring(side, walls);
        ring.SetMagnetic(0.0, {{0.5, 0.5, phi}});
        return veltrim::Solve(ring, veltrim::Question::Lowest(k));
    };
    std::vector<double> e;
    for (int i = 0; i <= 8; ++i) {
        const veltrim::Spectrum s = ground(i / 8.0, 1);
        ASSERT_TRUE(s.certificate.holds) << i;
        e.push_back(s.energies[0]);
    }
    // Periodic with one quantum, even about half of one, rising to it.
    EXPECT_NEAR(e[8], e[0], 1e-10 * e[0]);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(e[std::size_t(i)], e[std::size_t(8 - i)], 1e-9 * e[0]) << i;
        EXPECT_LT(e[std::size_t(i)], e[std::size_t(i + 1)]) << i;
    }
    // At half a quantum the two lowest levels cross: the certificate counts both copies
    // of the ground level, one past the K = 1 asked for.
    const veltrim::Spectrum half = ground(0.5, 1);
    EXPECT_EQ(half.certificate.levelCopies, 2);
    EXPECT_EQ(half.certificate.copiesBeyond, 1);
    const veltrim::Spectrum beside = ground(0.45, 2);
    EXPECT_GT(beside.energies[1] - beside.energies[0], 1e-6 * beside.energies[0]);
}

// A quarter stadium of radius r and straight sides r (no mirror symmetry left), in a
// lattice of its size plus a border.
veltrim::Region QuarterStadium(int side, int r)
{
    std::vector<std::uint8_t> walls(std::size_t(side) * side, 1);
    for (int row = 0; row < side; ++row)
        for (int c = 0; c < side; ++c) {
            const int rr = row - 1, cc = c - 1;
            const double x = cc + 0.5 - r, y = rr + 0.5;
            const bool in = rr >= 0 && cc >= 0 && rr < r && (cc < r || x * x + y * y <= double(r) * r);
            walls[std::size_t(row) * side + c] = in ? 0 : 1;
        }
    return veltrim::Region(side, walls);
}

veltrim::detail::SpacingRatio RatioOf(const std::vector<double>& levels)
{
    std::vector<double> spacings;
    for (std::size_t i = 1; i < levels.size(); ++i)
        spacings.push_back(levels[i] - levels[i - 1] <= 1e-9 * levels[i] ? 0.0 : levels[i] - levels[i - 1]);
    return veltrim::detail::MeanSpacingRatio(spacings);
}

TEST(MagneticPhysics, AMagneticFieldTurnsTheOrthogonalStatisticsUnitary)
{
    // A few hundred levels of a chaotic billiard; the field's cyclotron radius at them,
    // sqrt(E) / 2F, about the billiard's size.
    const int r = 48;
    veltrim::Region billiard = QuarterStadium(2 * r + 2, r);
    const double top = 800.0;
    const veltrim::Spectrum plain = veltrim::Solve(billiard, veltrim::Question::Below(top));
    billiard.SetMagnetic(20.0);
    const veltrim::Spectrum field = veltrim::Solve(billiard, veltrim::Question::Below(top));
    ASSERT_TRUE(plain.certificate.holds);
    ASSERT_TRUE(field.certificate.holds);
    ASSERT_GT(plain.energies.size(), 250u);
    // Skip the lowest levels, whose few spacings are not yet generic.
    const auto tail = [](const std::vector<double>& e) { return std::vector<double>(e.begin() + 20, e.end()); };
    const veltrim::detail::SpacingRatio goe = RatioOf(tail(plain.energies));
    const veltrim::detail::SpacingRatio gue = RatioOf(tail(field.energies));
    EXPECT_LT(std::fabs(goe.mean - veltrim::kSpacingRatioGoe), 3.5 * goe.error) << goe.mean << " +- " << goe.error;
    EXPECT_LT(std::fabs(gue.mean - veltrim::kSpacingRatioGue), 3.5 * gue.error) << gue.mean << " +- " << gue.error;
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The Peierls phases of a magnetic field against their definition: the circulation round
// every plaquette, the levels of both gauges against a matrix built here in a third gauge
// (the symmetric one, its tube cuts running to the right) by a dense Hermitian solver, a
// tube's flux seen only modulo one quantum and only up to its sign, and the Landau
// levels of an empty square.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "lattice/peierls.h"
#include "support/lattices.h"
#include "support/peierls_dense.h"

namespace {

using veltrim::detail::Gauge;
using veltrim::detail::LatticeWalls;
using veltrim::detail::MagneticLattice;
using veltrim::detail::PeierlsPhases;
using veltrim::detail::PlaquetteFlux;
using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

struct Case {
    std::string name;
    LatticeWalls walls;
    std::vector<double> onsite; // empty: none
    MagneticLattice field;
};

// Walls without any symmetry: a bite out of one corner, a few cells scattered, two rooms
// joined by a door.
LatticeWalls Rooms(int side)
{
    LatticeWalls w = Empty(side);
    for (int r = 0; r < side; ++r)
        w.wall[std::size_t(r) * side + side / 2] = r != side / 3;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            w.wall[std::size_t(r) * side + c] = 1;
    w.wall[std::size_t(side - 2) * side + 1] = 1;
    w.wall[std::size_t(side / 2) * side + side - 3] = 1;
    return w;
}

Eigen::MatrixXcd Diagonal(const Case& c, const std::vector<int>& number)
{
    const int n = *std::max_element(number.begin(), number.end()) + 1;
    Eigen::MatrixXcd h = Eigen::MatrixXcd::Zero(n, n);
    for (std::size_t cell = 0; cell < number.size(); ++cell)
        if (number[cell] >= 0)
            h(number[cell], number[cell]) = 4.0 + (c.onsite.empty() ? 0.0 : c.onsite[cell]);
    return h;
}

// The library's matrix in a gauge.
Eigen::MatrixXcd LibraryMatrix(const Case& c, Gauge gauge)
{
    const std::vector<int> number = FreeNumbers(c.walls);
    Eigen::MatrixXcd h = Diagonal(c, number);
    const PeierlsPhases phases(c.walls.side, c.field, gauge);
    veltrim::detail::ForPeierlsBonds(c.walls, phases, [&](int from, int to, Complex hop) {
        h(number[to], number[from]) = hop;
        h(number[from], number[to]) = std::conj(hop);
    });
    return h;
}

Eigen::MatrixXcd SymmetricMatrix(const Case& c)
{
    return SymmetricGaugeMatrix(c.walls, c.onsite, c.field);
}

std::vector<double> Levels(const Eigen::MatrixXcd& h)
{
    return DenseLevels(h);
}

void ExpectSameLevels(const std::vector<double>& a, const std::vector<double>& b, double tolerance)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_LE(std::fabs(a[i] - b[i]), tolerance * std::max(1.0, std::fabs(b[i]))) << "level " << i;
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    std::vector<double> slope(11 * 11);
    for (std::size_t i = 0; i < slope.size(); ++i)
        slope[i] = 0.05 * double(i % 11) + 0.02 * double(i / 11);
    cases.push_back({"empty square, uniform", Empty(9), {}, {0.137, {}}});
    cases.push_back({"rooms, uniform and two tubes", Rooms(11), slope, {0.0413, {{2, 3, 0.31}, {7, 7, -0.62}}}});
    cases.push_back({"ring, a tube in its hole", Ring(10, 1), {}, {0.0, {{4, 4, 0.27}}}});
    cases.push_back({"ring, tube and uniform", Ring(12, 2), {}, {-0.0291, {{5, 5, 1.4}}}});
    cases.push_back({"rooms, a tube in a wall", Rooms(10), {}, {0.2, {{0, 5, 0.4}}}});
    cases.push_back({"narrow strip, alpha 1/3", Empty(4), {}, {1.0 / 3.0, {{1, 1, 0.5}, {1, 1, 0.25}}}});
    return cases;
}

TEST(Peierls, EachPlaquettesCirculationIsItsFlux)
{
    for (const Case& c : Cases())
        for (const Gauge gauge : {Gauge::LandauX, Gauge::LandauY}) {
            SCOPED_TRACE(c.name + (gauge == Gauge::LandauX ? ", LandauX" : ", LandauY"));
            const int side = c.walls.side;
            const PeierlsPhases phases(side, c.field, gauge);
            for (int r = 0; r + 1 < side; ++r)
                for (int col = 0; col + 1 < side; ++col) {
                    // Counterclockwise on the screen: bottom-left, bottom-right, top-right, top-left.
                    const int loop[5] = {(r + 1) * side + col, (r + 1) * side + col + 1, r * side + col + 1,
                                         r * side + col, (r + 1) * side + col};
                    Complex product = 1.0;
                    for (int k = 0; k < 4; ++k) {
                        const Complex hop = -phases.Hop(loop[k], loop[k + 1]);
                        EXPECT_NEAR(std::abs(hop), 1.0, 1e-15);
                        // Hermitian: the way back is the conjugate.
                        EXPECT_EQ(phases.Hop(loop[k + 1], loop[k]), std::conj(phases.Hop(loop[k], loop[k + 1])));
                        product *= hop;
                    }
                    double flux = c.field.alpha;
                    for (const PlaquetteFlux& t : c.field.tubes)
                        if (t.row == r && t.column == col)
                            flux += t.flux;
                    const Complex want = std::polar(1.0, 2.0 * kPi * flux);
                    EXPECT_NEAR(std::abs(product - want), 0.0, 1e-13) << "plaquette " << r << ", " << col;
                }
        }
}

TEST(Peierls, BothGaugesGiveTheLevelsOfAThird)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<double> truth = Levels(SymmetricMatrix(c));
        for (const Gauge gauge : {Gauge::LandauX, Gauge::LandauY}) {
            const Eigen::MatrixXcd h = LibraryMatrix(c, gauge);
            EXPECT_EQ((h - h.adjoint()).norm(), 0.0);
            ExpectSameLevels(Levels(h), truth, 1e-12);
        }
        // And a magnetic field moves them: the test would not see a gauge that drops it.
        Case plain = c;
        plain.field = {};
        EXPECT_GT(std::fabs(Levels(LibraryMatrix(plain, Gauge::LandauX))[0] - truth[0]), 1e-6);
    }
}

TEST(Peierls, WithoutAFieldEveryHopIsMinusOne)
{
    const Case c{"rooms", Rooms(9), {}, {}};
    for (const Gauge gauge : {Gauge::LandauX, Gauge::LandauY}) {
        const PeierlsPhases phases(9, c.field, gauge);
        int bonds = 0;
        veltrim::detail::ForPeierlsBonds(c.walls, phases, [&](int, int, Complex hop) {
            EXPECT_EQ(hop, Complex(-1.0, 0.0));
            ++bonds;
        });
        // Free neighbours: counted apart.
        int want = 0;
        for (int cell = 0; cell < 81; ++cell)
            if (!c.walls.wall[cell])
                want += (cell % 9 + 1 < 9 && !c.walls.wall[cell + 1]) + (cell + 9 < 81 && !c.walls.wall[cell + 9]);
        EXPECT_EQ(bonds, want);
    }
}

TEST(Peierls, ATubesLevelsArePeriodicInItsFluxAndEvenInItsSign)
{
    const struct {
        double flux;
        int side, hole;
    } tubes[] = {{0.13, 10, 1}, {0.5, 11, 1}, {0.71, 12, 2}};
    for (const auto& t : tubes) {
        SCOPED_TRACE(t.flux);
        const auto levels = [&](double flux, Gauge gauge) {
            const int mid = t.side / 2 - 1;
            return Levels(LibraryMatrix({"ring", Ring(t.side, t.hole), {}, {0.0, {{mid, mid, flux}}}}, gauge));
        };
        const std::vector<double> base = levels(t.flux, Gauge::LandauX);
        for (const double other : {t.flux + 1.0, t.flux - 3.0, -t.flux, 2.0 - t.flux})
            for (const Gauge gauge : {Gauge::LandauX, Gauge::LandauY})
                ExpectSameLevels(levels(other, gauge), base, 1e-12);
        // A ring does see the tube (Aharonov-Bohm): not the levels of no flux.
        EXPECT_GT(std::fabs(levels(0.0, Gauge::LandauX)[0] - base[0]), 1e-4);
    }
}

// Tubes on one cut (one column, or one row, of plaquettes): one more of a whole number of
// quanta, however large, changes no hop by a single bit.
TEST(Peierls, AWholeNumberOfQuantaInOneTubeLeavesTheOthersOnItsCut)
{
    const MagneticLattice fraction{0.0, {{5, 4, 0.3}, {2, 4, 0.25}, {4, 6, 0.1}}};
    for (const double whole : {1.0, -7.0, 12345678.0, 1e17}) {
        SCOPED_TRACE(whole);
        // One more tube on the column of the first two (LandauX's cut) and one on the
        // row of the third (LandauY's).
        MagneticLattice more = fraction;
        more.tubes.push_back({3, 4, whole});
        more.tubes.push_back({4, 1, -whole});
        for (const Gauge gauge : {Gauge::LandauX, Gauge::LandauY}) {
            const PeierlsPhases a(9, fraction, gauge), b(9, more, gauge);
            for (int cell = 0; cell < 81; ++cell)
                veltrim::detail::ForNeighbours(9, cell, [&](int other) {
                    EXPECT_EQ(a.Hop(cell, other), b.Hop(cell, other)) << cell << " -> " << other;
                });
        }
    }
}

TEST(Peierls, TheEmptySquaresLandauLevels)
{
    // F = 10 quanta through the unit square at N = 48: alpha = 10/49^2, the magnetic length
    // 1/sqrt(2 pi F) = 0.13 of the side. The Landau levels lie at (2n+1) 2F/pi in the
    // energy unit (N+1)^2 lambda / pi^2, each with about F states per unit of bulk area,
    // the bulk a magnetic length or two in from the border (a quarter of the square
    // here); edge states climb from each level towards the next.
    const int side = 48;
    const double flux = 10.0;
    const Case c{"empty", Empty(side), {}, {flux / double((side + 1) * (side + 1)), {}}};
    const std::vector<double> lambda = Levels(LibraryMatrix(c, Gauge::LandauY));
    const double unit = double((side + 1) * (side + 1)) / (kPi * kPi);
    const double landau = 2.0 * flux / kPi;
    EXPECT_NEAR(lambda[0] * unit, landau, 0.01 * landau);
    int lowest = 0, second = 0;
    for (const double l : lambda) {
        lowest += std::fabs(l * unit - landau) < 0.05 * landau;
        second += std::fabs(l * unit - 3.0 * landau) < 0.02 * landau;
    }
    EXPECT_GE(lowest, 2);
    EXPECT_LE(lowest, 6);
    EXPECT_GE(second, 1);
}

// The Fock-Darwin levels of V = c r^2 about the square's centre in a field F: with the
// mass pi^2/2 of the energy unit, omega_c = 4F/pi and the oscillator's omega_0 = 2 sqrt(c)/pi,
// E(n, l) = (2n + |l| + 1) (2/pi) sqrt(c + F^2) - l 2F/pi, the lowest `count` of them.
std::vector<double> FockDarwin(double flux, double c, int count)
{
    std::vector<double> levels;
    const double omega = 2.0 / kPi * std::sqrt(c + flux * flux), half = 2.0 * flux / kPi;
    for (int n = 0; n < 10; ++n)
        for (int l = -20; l <= 20; ++l)
            levels.push_back((2 * n + std::abs(l) + 1) * omega - l * half);
    std::sort(levels.begin(), levels.end());
    levels.resize(std::size_t(count));
    return levels;
}

// The lattice's lowest levels of the same, in the energy unit.
std::vector<double> OscillatorLevels(int side, double flux, double c, int count)
{
    const double h2 = kPi * kPi / double((side + 1) * (side + 1));
    std::vector<double> onsite(std::size_t(side) * side);
    for (int r = 0; r < side; ++r)
        for (int col = 0; col < side; ++col) {
            const double x = double(col + 1) / (side + 1) - 0.5, y = double(side - r) / (side + 1) - 0.5;
            onsite[std::size_t(r) * side + col] = c * (x * x + y * y) * h2;
        }
    const Case oscillator{"oscillator", Empty(side), onsite, {flux / double((side + 1) * (side + 1)), {}}};
    std::vector<double> levels = Levels(LibraryMatrix(oscillator, Gauge::LandauX));
    levels.resize(std::size_t(count));
    for (double& e : levels)
        e /= h2;
    return levels;
}

TEST(Peierls, AnOscillatorInAFieldHasTheFockDarwinLevels)
{
    // c = 2000 and F = 10: the oscillator's length is a twelfth of the square, and the
    // lattice approaches the levels as (1/N)^2, a few per cent off at N = 30 and 40.
    const int count = 12;
    const std::vector<double> want = FockDarwin(10.0, 2000.0, count);
    const std::vector<double> coarse = OscillatorLevels(30, 10.0, 2000.0, count);
    const std::vector<double> fine = OscillatorLevels(40, 10.0, 2000.0, count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const double fineError = std::fabs(fine[std::size_t(i)] / want[std::size_t(i)] - 1.0);
        const double coarseError = std::fabs(coarse[std::size_t(i)] / want[std::size_t(i)] - 1.0);
        EXPECT_LT(fineError, 0.025);
        // Closer as N grows, about as (31/41)^2.
        EXPECT_LT(fineError, 0.7 * coarseError);
    }
    // Without the field the second level is the oscillator's 2 omega_0, 10 % above the
    // Fock-Darwin one: a field lost or mis-scaled would show.
    const std::vector<double> none = OscillatorLevels(40, 0.0, 2000.0, 2);
    EXPECT_GT(none[1] / want[1], 1.05);
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The butterfly's levels: at no flux those of the real engine's dense solve, periodic in
// the flux through a plaquette with period 1, the same at alpha and 1 - alpha, the band
// solver's the dense one's, and the same bits for any thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "parallel/pool.h"
#include "spectrum/butterfly.h"
#include "veltrim/butterfly.h"
#include "veltrim/error.h"
#include "veltrim/exact.h"
#include "veltrim/region.h"

namespace {

// The tolerance is relative to b where |b| exceeds 1 and absolute below that, so b is the
// reference: at 1e-12 a level of 8 may be off by 8e-12, a level of 0.01 by 1e-12.
void ExpectSameLevels(const std::vector<double>& a, const std::vector<double>& b, double tolerance)
{
    // Fatal, as the loop indexes b by the size of a; it leaves only this helper, and the calling
    // test goes on.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_LE(std::fabs(a[i] - b[i]), tolerance * std::max(1.0, std::fabs(b[i]))) << "level " << i;
}

// Two rooms joined by a door, a pillar, and a slope: no symmetry left to hide a fault.
veltrim::Region Rooms(int side, bool bField)
{
    veltrim::Region region(side);
    // The wall fills column side / 2 but for the door in row side / 3: column 6 and row 4 at side
    // 12.
    for (int r = 0; r < side; ++r)
        region.SetWall(r, side / 2, r != side / 3);
    region.SetWall(side - 3, 2, true);
    region.SetWall(1, side - 2, true);
    if (bField)
        region.AddFieldFormula("30*x + 12*y^2");
    return region;
}

TEST(Butterfly, AtNoFluxTheLevelsAreTheRealEnginesDenseOnes)
{
    for (const bool bField : {false, true}) {
        SCOPED_TRACE(bField ? "with a potential" : "walls alone");
        const veltrim::Region region = Rooms(12, bField);
        veltrim::ButterflyOptions options;
        // Four steps give five fluxes, 0, 0.25, 0.5, 0.75 and 1, both ends included.
        options.steps = 4;
        const veltrim::Butterfly b = veltrim::ComputeButterfly(region, options);
        ASSERT_EQ(b.alpha.size(), 5u);
        ASSERT_EQ(b.energies.size(), 5u);
        EXPECT_EQ(b.alpha[0], 0.0);
        EXPECT_EQ(b.alpha[4], 1.0);
        veltrim::SolveOptions solve;
        solve.vectors = false;
        // Asking for as many levels as there are free cells gives the whole spectrum, so the lists
        // must match in length as well as in value.
        const veltrim::Spectrum real = veltrim::Solve(region, veltrim::Question::Lowest(region.FreeCells()), solve);
        ExpectSameLevels(b.energies[0], real.energies, 1e-12);
    }
}

TEST(Butterfly, TheLevelsArePeriodicAndMirroredInTheFlux)
{
    // E(alpha) = E(alpha + 1) and, as H(1 - alpha) is the conjugate of H(alpha) with the
    // tubes' flux reversed, E(alpha) = E(1 - alpha) with them reversed.
    veltrim::Region region = Rooms(11, true);
    veltrim::Region reversed = region;
    // The uniform field is left at 0 here, since the sweep brings its own alpha; only the tubes'
    // sign differs between the two regions.
    region.SetMagnetic(0.0, {{0.3, 0.6, 0.37}, {0.8, 0.2, -1.2}});
    reversed.SetMagnetic(0.0, {{0.3, 0.6, -0.37}, {0.8, 0.2, 1.2}});
    veltrim::ButterflyOptions options;
    options.steps = 10;
    const veltrim::Butterfly b = veltrim::ComputeButterfly(region, options);
    const veltrim::Butterfly mirror = veltrim::ComputeButterfly(reversed, options);
    ExpectSameLevels(b.energies[10], b.energies[0], 1e-12);
    for (int i = 0; i <= 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.alpha[std::size_t(i)], i / 10.0);
        EXPECT_TRUE(std::is_sorted(b.energies[std::size_t(i)].begin(), b.energies[std::size_t(i)].end()));
        EXPECT_EQ(int(b.energies[std::size_t(i)].size()), region.FreeCells());
        // Entry 10 - i of the mirrored sweep is at 1 - alpha: 0.3 here is set against 0.7 there.
        ExpectSameLevels(mirror.energies[std::size_t(10 - i)], b.energies[std::size_t(i)], 1e-12);
    }
    // And the flux does move them: not the levels at alpha = 0.
    EXPECT_GT(std::fabs(b.energies[3][0] - b.energies[0][0]), 1.0);
    // The tubes too.
    veltrim::Region plain = Rooms(11, true);
    // Both sweeps are read at alpha = 0, where the tubes are the only difference.
    EXPECT_GT(std::fabs(veltrim::ComputeButterfly(plain, options).energies[0][0] - b.energies[0][0]), 1e-3);
}

TEST(Butterfly, TheBandSolverGivesTheDenseSolversLevels)
{
    const veltrim::Region region = Rooms(13, true);
    veltrim::detail::LatticeWalls walls{13, region.Walls()};
    std::vector<double> onsite(region.Field());
    // 14 is the side plus 1, so this multiplies by about 0.0504 and must change along with the 13
    // above.
    for (double& v : onsite)
        v *= 3.14159265358979323846 * 3.14159265358979323846 / (14.0 * 14.0);
    for (const double alpha : {0.0, 0.1, 1.0 / 3.0, 0.77}) {
        SCOPED_TRACE(alpha);
        const veltrim::detail::MagneticLattice field{alpha, {{4, 2, 0.3}, {10, 9, 0.6}}};
        std::vector<double> band, dense;
        ASSERT_TRUE(veltrim::detail::PeierlsLevels(walls, onsite, field, veltrim::detail::HermitianSolver::Band, band));
        ASSERT_TRUE(
            veltrim::detail::PeierlsLevels(walls, onsite, field, veltrim::detail::HermitianSolver::Dense, dense));
        EXPECT_EQ(int(band.size()), region.FreeCells());
        ExpectSameLevels(band, dense, 1e-12);
    }
}

TEST(Butterfly, TheSameBitsForAnyThreadCount)
{
    veltrim::Region region = Rooms(10, false);
    region.SetMagnetic(0.0, {{0.5, 0.5, 0.25}});
    veltrim::ButterflyOptions options;
    options.steps = 24;
    int calls = 0, last = 0;
    options.progress = [&](int done, int total) {
        ++calls;
        last = std::max(last, done);
        EXPECT_EQ(total, 25);
    };
    veltrim::detail::Workers().Start(1);
    const veltrim::Butterfly one = veltrim::ComputeButterfly(region, options);
    EXPECT_EQ(calls, 25);
    EXPECT_EQ(last, 25);
    // The callback changes plain ints without a lock, so the run on five workers goes without it.
    options.progress = nullptr;
    veltrim::detail::Workers().Start(5);
    const veltrim::Butterfly five = veltrim::ComputeButterfly(region, options);
    // Set back before the comparisons, so that a later test in this process finds one worker
    // whatever they say.
    veltrim::detail::Workers().Start(1);
    // Compared with ==, without a tolerance: a sum taken in another order could already show.
    EXPECT_EQ(one.alpha, five.alpha);
    EXPECT_EQ(one.energies, five.energies);
}

TEST(Butterfly, ItsLimitsAreTheCallersFaults)
{
    // Each row breaks one limit: side 10 is taken in the thread count test, so with it only the
    // steps can be refused.
    const struct {
        int side, steps;
        veltrim::Cause cause;
    } cases[] = {
        {65, 10, veltrim::Cause::BadQuestion},
        {10, 0, veltrim::Cause::BadQuestion},
        {10, veltrim::kMaxButterflySteps + 1, veltrim::Cause::BadQuestion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + ", " + std::to_string(c.steps));
        veltrim::ButterflyOptions options;
        options.steps = c.steps;
        try {
            veltrim::ComputeButterfly(veltrim::Region(c.side), options);
            ADD_FAILURE() << "taken";
        } catch (const veltrim::Error& e) {
            EXPECT_EQ(e.WhatCause(), c.cause);
        }
    }
    // All 25 cells of the 5 by 5 region are walls, which leaves no free cell and so no level to
    // find.
    veltrim::Region walls(5, std::vector<std::uint8_t>(25, 1));
    EXPECT_THROW(veltrim::ComputeButterfly(walls), veltrim::Error);
}

} // namespace

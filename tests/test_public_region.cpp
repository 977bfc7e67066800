// SPDX-License-Identifier: GPL-3.0-or-later
// What a door needs of a region and a motion besides solving, through the public headers
// alone: the field's range over the free cells, a formula judged before any region
// exists, a packet's faults, a motion started from a packet as the packet is, the
// worker threads an environment asks for, and states scaled as the solver gives them.
#include <veltrim/veltrim.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(PublicRegion, TheFieldsRangeIsOverTheFreeCellsAlone)
{
    veltrim::Region region(4);
    EXPECT_TRUE(std::isnan(region.FieldLeast()));
    EXPECT_TRUE(std::isnan(region.FieldLargest()));
    std::vector<double> values(16);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = double(i);
    // The wall's value is the largest and the least is under the other wall: neither counts.
    region.SetWall(0, 0, true);
    region.SetWall(3, 3, true);
    region.AddField(values);
    EXPECT_EQ(region.FieldLeast(), 1.0);
    EXPECT_EQ(region.FieldLargest(), 14.0);
}

TEST(PublicRegion, AFormulaIsJudgedWithoutARegion)
{
    const struct {
        const char* formula;
        bool bGood;
    } cases[] = {{"x*y", true}, {"sin(3*x)+y^2", true}, {"x*", false}, {"z", false}, {"(x", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        const std::string why = veltrim::FieldFormulaError(c.formula);
        EXPECT_EQ(why.empty(), c.bGood) << why;
        // The same words as the region's refusal.
        veltrim::Region region(5);
        try {
            region.AddFieldFormula(c.formula);
            EXPECT_TRUE(c.bGood);
        } catch (const veltrim::Error& e) {
            EXPECT_EQ(e.WhatCause(), veltrim::Cause::BadFormula);
            EXPECT_EQ(e.Detail(), why);
        }
    }
}

TEST(PublicRegion, CellCentresAreInTheUnitSquare)
{
    EXPECT_EQ(veltrim::CellX(0, 9), 0.1);
    EXPECT_EQ(veltrim::CellX(8, 9), 0.9);
    EXPECT_EQ(veltrim::CellY(0, 9), 0.9); // row 0 at the top
    EXPECT_EQ(veltrim::CellY(8, 9), 0.1);
}

TEST(PublicMotion, APacketsFaultIsToldByItsKind)
{
    veltrim::Region region(9);
    region.SetWall(4, 4, true); // the centre cell
    const struct {
        veltrim::Packet packet;
        veltrim::PacketFault fault;
    } cases[] = {
        {{0.3, 0.3, 0.0, 0.0, 0.1}, veltrim::PacketFault::None},
        {{0.5, 0.5, 0.0, 0.0, 0.1}, veltrim::PacketFault::InWall},
        {{1.0, 0.5, 0.0, 0.0, 0.1}, veltrim::PacketFault::OutsideSquare},
        {{0.3, 0.0, 0.0, 0.0, 0.1}, veltrim::PacketFault::OutsideSquare},
        {{0.3, 0.3, 0.0, 0.0, 0.0}, veltrim::PacketFault::BadWidth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.fault));
        EXPECT_EQ(veltrim::CheckPacket(region, c.packet), c.fault);
        if (c.fault != veltrim::PacketFault::None) {
            EXPECT_THROW(veltrim::Motion(region, c.packet), veltrim::Error);
        }
    }
}

// Started from the packet itself, the motion holds MakePacket's values to the bit: scaled
// to unit norm once more, the last bits would move.
TEST(PublicMotion, AMotionFromAPacketStartsFromItsVeryValues)
{
    veltrim::Region region(33);
    region.SetWall(2, 7, true);
    region.AddFieldFormula("10*x");
    const veltrim::Packet packet{0.4, 0.6, 3.0, -2.0, 0.08};
    veltrim::Motion motion(region, packet);
    EXPECT_EQ(motion.State(), veltrim::MakePacket(region, packet));
    EXPECT_EQ(motion.Products(), 0);
    motion.Advance(0.01);
    motion.Advance(0.01);
    const veltrim::StepPlan plan = motion.Plan();
    EXPECT_GT(plan.terms, 0);
    EXPECT_EQ(motion.Products(), 2L * plan.substeps * plan.terms);
}

TEST(PublicThreads, TheEnvironmentAsksForAWholeNumberInRange)
{
    const int hardware = veltrim::HardwareThreads();
    EXPECT_GE(hardware, 1);
    EXPECT_LE(hardware, veltrim::kMaxThreads);
    const struct {
        const char* value; // null: unset
        int threads;
    } cases[] = {{nullptr, hardware}, {"1", 1}, {"7", 7}, {"64", 64}, {"65", 0}, {"0", 0}, {"two", 0}, {"3x", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("VELTRIM_THREADS", c.value, 1);
        else
            unsetenv("VELTRIM_THREADS");
        EXPECT_EQ(veltrim::ThreadsFromEnvironment(), c.threads);
    }
    unsetenv("VELTRIM_THREADS");
}

TEST(PublicMagnetic, ATubeGoesToTheNearestPlaquetteTheFirstOfEquals)
{
    const struct {
        double x, y;
        int side;
        veltrim::Plaquette plaquette;
    } cases[] = {
        {0.5, 0.5, 3, {0, 0}},    // centres at 0.375 and 0.625 in each coordinate: a tie both ways
        {0.5, 0.25, 7, {4, 2}},   // ties between columns 2, 3 and rows 4, 5
        {0.0, 0.0, 7, {5, 0}},    // the bottom-left corner of the square
        {1.0, 1.0, 7, {0, 5}},    // the top-right corner
        {0.6875, 0.8125, 7, {0, 4}}, // a plaquette's own centre
        {0.7, 0.2, 9, {6, 5}},    // x = 0.7 near (5+1.5)/10, y = 0.2 near 1 - (6+1.5)/10
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + " on " + std::to_string(c.side));
        const veltrim::Plaquette p = veltrim::TubePlaquette(c.x, c.y, c.side);
        EXPECT_EQ(p.row, c.plaquette.row);
        EXPECT_EQ(p.column, c.plaquette.column);
    }
}

TEST(PublicMagnetic, ATubeOutsideTheSquareIsRefusedAndChangesNothing)
{
    veltrim::Region region(6);
    region.SetMagnetic(2.0, {{0.5, 0.5, 1.0}});
    const std::string hash = region.MagneticHash();
    const double nan = std::nan("");
    const veltrim::FluxTube bad[] = {{-0.01, 0.5, 1.0}, {0.5, 1.01, 1.0}, {nan, 0.5, 1.0}, {0.5, 0.5, nan}};
    for (const veltrim::FluxTube& t : bad) {
        try {
            region.SetMagnetic(3.0, {{0.2, 0.2, 0.5}, t});
            ADD_FAILURE() << "taken: " << t.x << ", " << t.y << ", " << t.flux;
        } catch (const veltrim::Error& e) {
            EXPECT_EQ(e.WhatCause(), veltrim::Cause::BadMagnetic);
        }
        EXPECT_EQ(region.Flux(), 2.0);
        ASSERT_EQ(region.Tubes().size(), 1u);
        EXPECT_EQ(region.MagneticHash(), hash);
    }
    EXPECT_THROW(region.SetMagnetic(std::numeric_limits<double>::infinity()), veltrim::Error);
}

TEST(PublicMagnetic, ATubeInAWallIsTaken)
{
    // A ring: the centre cell a wall, the tube through it.
    veltrim::Region region(5);
    region.SetWall(2, 2, true);
    region.SetMagnetic(0.0, {{0.5, 0.5, 0.25}});
    EXPECT_TRUE(region.IsMagnetic());
    EXPECT_EQ(region.Alpha(), 0.0);
    region.ClearMagnetic();
    EXPECT_FALSE(region.IsMagnetic());
    region.SetMagnetic(36.0);
    EXPECT_EQ(region.Alpha(), 1.0);
}

TEST(PublicMagnetic, TheHashTellsFieldsApartButNotTheOrderOfTubes)
{
    const auto hash = [](double flux, std::vector<veltrim::FluxTube> tubes) {
        veltrim::Region region(8);
        region.SetMagnetic(flux, std::move(tubes));
        return region.MagneticHash();
    };
    const std::string none = hash(0.0, {});
    EXPECT_EQ(none.size(), 16u);
    EXPECT_EQ(hash(-0.0, {}), none);
    EXPECT_NE(hash(1.0, {}), none);
    EXPECT_NE(hash(0.0, {{0.5, 0.5, 1.0}}), none);
    EXPECT_NE(hash(0.0, {{0.5, 0.5, 1.0}}), hash(0.0, {{0.3, 0.5, 1.0}}));
    EXPECT_NE(hash(0.0, {{0.5, 0.5, 1.0}}), hash(0.0, {{0.5, 0.5, -1.0}}));
    EXPECT_EQ(hash(1.0, {{0.5, 0.5, 1.0}, {0.2, 0.7, 0.5}}), hash(1.0, {{0.2, 0.7, 0.5}, {0.5, 0.5, 1.0}}));
    // Two points of one plaquette are one field.
    EXPECT_EQ(hash(0.0, {{0.5, 0.5, 1.0}}), hash(0.0, {{0.51, 0.49, 1.0}}));
}

TEST(PublicMagnetic, TeslaAreFluxQuantaThroughTheSquare)
{
    // h/e = 4.135667696...e-15 Wb: one tesla through a micrometre square.
    const double quantum = 6.62607015e-34 / 1.602176634e-19;
    EXPECT_NEAR(veltrim::FluxOfTesla(1.0, 1e-6), 1e-12 / quantum, 1e-12 * 1e-12 / quantum);
    EXPECT_NEAR(veltrim::FluxOfTesla(1.0, 1e-6), 241.7989242084918, 1e-9);
    EXPECT_NEAR(veltrim::FluxOfTesla(-2.0, 50e-9), -2.0 * 2.5e-15 / quantum, 1e-15);
}

TEST(PublicExact, AStateIsScaledAsTheSolverGivesIt)
{
    const struct {
        std::vector<double> in, out;
    } cases[] = {
        {{3.0, -4.0}, {-0.6, 0.8}},
        {{0.0, 2.0, 0.0}, {0.0, 1.0, 0.0}},
        {{-1.0, 0.5}, {0.8944271909999159, -0.4472135954999579}},
    };
    for (const auto& c : cases) {
        std::vector<double> v = c.in;
        veltrim::NormaliseState(v.data(), v.size());
        ASSERT_EQ(v.size(), c.out.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            EXPECT_DOUBLE_EQ(v[i], c.out[i]) << i;
    }
}

TEST(PublicExact, AComplexStateIsTurnedToItsLargestComponent)
{
    using C = std::complex<double>;
    const struct {
        std::vector<C> in;
        std::size_t largest; // the component that comes out real and positive
    } cases[] = {
        {{C(0.0, 3.0), C(4.0, 0.0)}, 1},
        {{C(-2.0, 0.0), C(0.5, 0.5)}, 0},
        // A tie: the first of the two.
        {{C(0.0, 1.0), C(1.0, 0.0), C(0.0, -0.5)}, 0},
        {{C(1.0, 1.0), C(-1.0, 1.0), C(0.1, 0.0)}, 0},
        {{C(0.0, 0.0), C(-3.0, -4.0)}, 1},
    };
    for (const auto& c : cases) {
        std::vector<C> v = c.in;
        veltrim::NormaliseState(v.data(), v.size());
        ASSERT_EQ(v.size(), c.in.size());
        double norm2 = 0.0;
        for (const C& z : v)
            norm2 += std::norm(z);
        EXPECT_NEAR(norm2, 1.0, 1e-15);
        EXPECT_GT(v[c.largest].real(), 0.0);
        EXPECT_EQ(v[c.largest].imag(), 0.0);
        // One phase and one scale for all: each component is the given one times the same
        // factor, whose modulus is one over the given length.
        double given2 = 0.0;
        for (const C& z : c.in)
            given2 += std::norm(z);
        const C factor = v[c.largest] / c.in[c.largest];
        EXPECT_NEAR(std::abs(factor), 1.0 / std::sqrt(given2), 1e-15);
        for (std::size_t i = 0; i < v.size(); ++i)
            EXPECT_NEAR(std::abs(v[i] - factor * c.in[i]), 0.0, 1e-15) << i;
    }
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Many levels by spectrum slicing: thousands of them against the closed form, ranges of
// levels of high multiplicity against it, the sliced answer against the plain solve, the
// certificate of every slice (a broken eigensolver and a range's end on a level must not
// pass), the states handed out slice by slice, and the same bits for any thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "exact/lowest_states.h"
#include "parallel/pool.h"
#include "support/lattices.h"
#include "support/losing_eigensolver.h"

using namespace veltrim::detail;

namespace {

const double kPi = 3.14159265358979323846;

// The a x b box's levels, each `copies` times, ascending: 4 - 2cos(p pi/(a+1)) -
// 2cos(q pi/(b+1)), written with sines so the lowest keep every digit.
std::vector<double> BoxLevels(int a, int b, int copies)
{
    std::vector<double> v;
    for (int p = 1; p <= a; ++p)
        for (int q = 1; q <= b; ++q) {
            const double x = std::sin(p * kPi / (2.0 * (a + 1))), y = std::sin(q * kPi / (2.0 * (b + 1)));
            for (int c = 0; c < copies; ++c)
                v.push_back(4 * x * x + 4 * y * y);
        }
    std::sort(v.begin(), v.end());
    return v;
}

double WorstRelative(const std::vector<double>& got, const std::vector<double>& want)
{
    double worst = 0.0;
    for (std::size_t i = 0; i < got.size() && i < want.size(); ++i)
        worst = std::max(worst, std::fabs(got[i] - want[i]) / want[i]);
    return worst;
}

int Below(const std::vector<double>& levels, double e)
{
    return int(std::lower_bound(levels.begin(), levels.end(), e) - levels.begin());
}

class Spectrum : public ::testing::Test {
protected:
    void TearDown() override { Workers().Start(1); }
};

TEST_F(Spectrum, ThousandsOfLevelsOfTheEmptyLatticeMatchTheClosedForm)
{
    const int side = 100, k = 2000;
    ExactOptions opt;
    opt.states = k;
    opt.bVectors = false;
    ExactStates out;
    ASSERT_EQ(ComputeLowestStates(Empty(side), opt, out), ExactResult::Ok);
    const std::vector<double> want = BoxLevels(side, side, 1);
    ASSERT_EQ(out.lambda.size(), std::size_t(k));
    EXPECT_LT(WorstRelative(out.lambda, want), 1e-10);
    // The top's count is the closed form's, and every slice's counts add up to it.
    const Certificate& c = out.certificate;
    EXPECT_TRUE(c.bHolds);
    EXPECT_EQ(c.countBelow, Below(want, c.shift));
    EXPECT_GE(c.countBelow, k);
    ASSERT_GT(out.slices.size(), 10u);
    int levels = 0;
    for (std::size_t i = 0; i < out.slices.size(); ++i) {
        const SliceProof& p = out.slices[i];
        EXPECT_TRUE(p.bHolds);
        EXPECT_EQ(p.levels, p.countBelow - p.countFrom);
        EXPECT_EQ(p.countBelow, Below(want, p.below)) << "slice " << i;
        EXPECT_GT(p.margin, p.clearance);
        if (i > 0) {
            EXPECT_EQ(p.from, out.slices[i - 1].below);
        }
        levels += p.levels;
    }
    EXPECT_EQ(levels, c.countBelow);
    for (double r : out.residual)
        EXPECT_LT(r, 1e-8);
}

// Ranges over equal rooms: every level of a room 16 times (32 where the room's own levels
// pair), far more copies than a Lanczos block, and ends anywhere among them.
TEST_F(Spectrum, RangesOfLevelsOfHighMultiplicityComeWhole)
{
    const LatticeWalls rooms = EqualRooms(4, 10); // 43 x 43, 1600 free cells: sliced, not dense
    const std::vector<double> want = BoxLevels(10, 10, 16);
    struct Case {
        double from, below;
    };
    for (const Case& q : {Case{-1.0, 0.9}, Case{0.9, 1.7}, Case{1.7, 2.31}}) {
        ExactOptions opt;
        opt.states = 0;
        opt.from = q.from < 0 ? -INFINITY : q.from;
        opt.below = q.below;
        opt.sliceLevels = 24;
        ExactStates out;
        ASSERT_EQ(ComputeLowestStates(rooms, opt, out), ExactResult::Ok) << q.from;
        const int first = q.from < 0 ? 0 : Below(want, q.from);
        const int count = Below(want, q.below) - first;
        ASSERT_EQ(out.states, count) << q.from;
        EXPECT_EQ(out.countFrom, first);
        EXPECT_LT(WorstRelative(out.lambda, std::vector<double>(want.begin() + first, want.end())), 1e-10);
        // The states are orthonormal, copies included.
        const std::size_t cells = std::size_t(rooms.side) * rooms.side;
        ASSERT_EQ(out.vectors.size(), std::size_t(count) * cells);
        for (int a = 0; a < count; a += 7)
            for (int b = a; b < count; b += 5) {
                double dot = 0.0;
                for (std::size_t i = 0; i < cells; ++i)
                    dot += out.vectors[a * cells + i] * out.vectors[b * cells + i];
                EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-8) << a << " " << b;
            }
    }
}

TEST_F(Spectrum, SlicedAgreesWithThePlainSolve)
{
    for (const LatticeWalls& walls : {Lopsided(70), EqualRooms(3, 12)}) {
        ExactOptions plain;
        plain.states = 60;
        ExactStates a;
        ASSERT_EQ(ComputeLowestStates(walls, plain, a), ExactResult::Ok);
        ExactOptions sliced = plain;
        sliced.bSlices = true;
        sliced.sliceLevels = 12;
        ExactStates b;
        ASSERT_EQ(ComputeLowestStates(walls, sliced, b), ExactResult::Ok);
        EXPECT_GT(b.slices.size(), 3u);
        EXPECT_LT(WorstRelative(b.lambda, a.lambda), 1e-10);
        EXPECT_EQ(b.certificate.clusterCopies, a.certificate.clusterCopies);
        EXPECT_EQ(b.certificate.clusterBeyond, a.certificate.clusterBeyond);
    }
}

TEST_F(Spectrum, NoAnswerWhenALevelIsLostOrAnEndSitsOnALevel)
{
    // Every run of the eigensolver loses a level: no slice can match its counts, whether
    // its levels come from its own Lanczos runs or from one dense solve.
    struct Case {
        const char* name;
        LatticeWalls walls;
        bool bSearches; // a slice can search again for a level its counts miss
    };
    const Case cases[] = {
        {"sparse slices", Lopsided(50), true},
        {"dense slices", Lopsided(28), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ExactOptions broken;
        broken.states = 0;
        broken.below = 0.6;
        ExactStates out;
        // Without the loss the question has its answer (where a slice searches again, the
        // single loss below shows that).
        if (!k.bSearches) {
            ASSERT_EQ(ComputeLowestStates(k.walls, broken, out), ExactResult::Ok);
        }
        LosingEigensolver always(1000);
        EXPECT_EQ(ComputeLowestStates(k.walls, broken, always, out), ExactResult::NotCertified);
        EXPECT_GT(always.Lost(), 0);
        EXPECT_TRUE(out.lambda.empty());
        if (!k.bSearches)
            continue;
        // One lost level is found again by the slice's own search.
        LosingEigensolver once(1);
        EXPECT_EQ(ComputeLowestStates(k.walls, broken, once, out), ExactResult::Ok);
        EXPECT_EQ(once.Lost(), 1);
    }

    // lambda = 4 is a level of the empty lattice (p + q = N + 1) with N copies: a count
    // there means nothing, and the end is the user's to move. Dense and sliced sizes.
    for (const int side : {20, 40}) {
        ExactOptions onLevel;
        onLevel.states = 0;
        onLevel.from = 3.9;
        onLevel.below = 4.0;
        ExactStates x;
        EXPECT_EQ(ComputeLowestStates(Empty(side), onLevel, x), ExactResult::NotCertified) << side;
        EXPECT_EQ(x.doubtfulEnd, 4.0) << side;
    }
}

TEST_F(Spectrum, StatesReachTheSinkOnceEachInTheirPlace)
{
    const LatticeWalls walls = Lopsided(60);
    const std::size_t cells = std::size_t(walls.side) * walls.side;
    ExactOptions kept;
    kept.states = 0;
    kept.below = 0.5;
    kept.sliceLevels = 16;
    ExactStates a;
    ASSERT_EQ(ComputeLowestStates(walls, kept, a), ExactResult::Ok);

    ExactOptions sunk = kept;
    int total = -1, starts = 0;
    std::vector<double> got;
    std::vector<int> times;
    sunk.start = [&](int states) {
        ++starts;
        total = states;
        got.assign(std::size_t(states) * cells, 0.0);
        times.assign(std::size_t(states), 0);
        return true;
    };
    sunk.sink = [&](int first, int count, const double* v) {
        std::memcpy(got.data() + std::size_t(first) * cells, v, std::size_t(count) * cells * sizeof(double));
        for (int i = first; i < first + count; ++i)
            ++times[std::size_t(i)];
        return true;
    };
    ExactStates b;
    ASSERT_EQ(ComputeLowestStates(walls, sunk, b), ExactResult::Ok);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(total, a.states);
    EXPECT_TRUE(b.vectors.empty());
    EXPECT_EQ(std::count(times.begin(), times.end(), 1), total);
    EXPECT_EQ(got, a.vectors);

    // A sink that refuses stops the computation.
    sunk.sink = [](int, int, const double*) { return false; };
    EXPECT_EQ(ComputeLowestStates(walls, sunk, b), ExactResult::Stopped);
}

TEST_F(Spectrum, SameBitsForAnyThreadCountAndMemoryBudget)
{
    for (const bool bSupernodal : {false, true}) {
        SCOPED_TRACE(bSupernodal ? "supernodal" : "simplicial");
        const LatticeWalls walls = Lopsided(90);
        ExactOptions opt;
        opt.states = 0;
        opt.from = 0.2;
        opt.below = 0.45;
        opt.sliceLevels = 16;
        opt.engine = bSupernodal ? ExactEngine::Supernodal : ExactEngine::Simplicial;
        // A budget too small for one slice is refused before any factorisation, with the
        // least that would do.
        opt.memoryBytes = 1;
        ExactStates refused;
        ASSERT_EQ(ComputeLowestStates(walls, opt, refused), ExactResult::OverBudget);
        EXPECT_EQ(refused.factorisations, 0);
        const std::size_t least = refused.leastMemory;
        ASSERT_GT(least, std::size_t(1) << 20);
        opt.memoryBytes = least - 1;
        EXPECT_EQ(ComputeLowestStates(walls, opt, refused), ExactResult::OverBudget);
        EXPECT_EQ(refused.leastMemory, least);
        ExactStates first;
        // One slice at a time on one thread, one at a time on the whole pool, a few side
        // by side with teams, and as many as the threads: budgets in multiples of the
        // least for the thread count (a factorisation on more threads takes more), 0 the
        // default.
        const struct {
            int threads;
            double times;
        } runs[] = {{1, 1.0}, {15, 1.0}, {15, 2.5}, {3, 3.0}, {15, 0.0}, {4, 1e4}};
        for (const auto& r : runs) {
            SCOPED_TRACE(::testing::Message() << r.threads << " threads, " << r.times << " times the least");
            Workers().Start(r.threads);
            opt.memoryBytes = 1;
            ASSERT_EQ(ComputeLowestStates(walls, opt, refused), ExactResult::OverBudget);
            opt.memoryBytes = std::size_t(r.times * double(refused.leastMemory));
            ExactStates out;
            ASSERT_EQ(ComputeLowestStates(walls, opt, out), ExactResult::Ok);
            if (first.slices.empty()) {
                first = out;
                ASSERT_GT(first.slices.size(), 3u);
                continue;
            }
            EXPECT_EQ(out.lambda, first.lambda);
            EXPECT_EQ(out.residual, first.residual);
            EXPECT_EQ(out.vectors, first.vectors);
            EXPECT_EQ(out.solves, first.solves);
            EXPECT_EQ(out.factorisations, first.factorisations);
        }
    }
}

} // namespace

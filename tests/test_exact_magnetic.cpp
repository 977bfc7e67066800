// SPDX-License-Identifier: GPL-3.0-or-later
// The exact engine in a magnetic field: complex Hermitian H, factorised as L D^H L with a
// real D, its levels certified by the same inertia count. Against a dense Hermitian
// solver on the matrix built apart in another gauge, for every engine (dense, simplicial,
// supernodal), the K lowest and ranges, levels of high multiplicity, the clusters of a
// strong field's Landau levels, and tubes alone.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "exact/lowest_states.h"
#include "lattice/peierls.h"
#include "support/lattices.h"
#include "support/peierls_dense.h"
#include "support/thread_counts.h"

using namespace veltrim::detail;

namespace {

using Complex = std::complex<double>;

struct Case {
    std::string name;
    LatticeWalls walls;
    MagneticLattice field;
    int states = 0;            // the K lowest, or 0 for every level below `below`
    double below = 0.0;        // eigenvalue of H
    ExactEngine engine = ExactEngine::Auto;
    bool bSlices = false;
    std::vector<double> onsite; // in H's scale; empty: none
};

std::vector<Case> Cases()
{
    std::vector<Case> c;
    std::vector<double> slope(26 * 26);
    for (std::size_t i = 0; i < slope.size(); ++i)
        slope[i] = 0.01 * double(i % 26) + 0.004 * double(i / 26);
    c.push_back({"dense: empty 12, alpha 0.1", Empty(12), {0.1, {}}, 6, 0.0, ExactEngine::Auto, false, {}});
    c.push_back({"simplicial: lopsided 26, uniform, two tubes and a slope", Lopsided(26),
                 {0.0413, {{3, 4, 0.31}, {17, 19, -0.62}}}, 12, 0.0, ExactEngine::Simplicial, false, slope});
    c.push_back({"supernodal: empty 40, alpha 0.02", Empty(40), {0.02, {}}, 20, 0.0, ExactEngine::Supernodal, false, {}});
    c.push_back({"supernodal: ring 34, a tube in its hole", Ring(34, 5), {0.0, {{16, 16, 0.27}}}, 10, 0.0,
                 ExactEngine::Supernodal, false, {}});
    // Four equal rooms in a field: every level of one room comes four times.
    c.push_back({"simplicial: four rooms, alpha 0.05", EqualRooms(2, 11), {0.05, {}}, 10, 0.0,
                 ExactEngine::Simplicial, false, {}});
    c.push_back({"supernodal: four rooms, alpha 0.05", EqualRooms(2, 11), {0.05, {}}, 9, 0.0,
                 ExactEngine::Supernodal, false, {}});
    c.push_back({"sliced: lopsided 30, every level below 1.1", Lopsided(30), {0.03, {{10, 20, 0.4}}}, 0, 1.1,
                 ExactEngine::Supernodal, true, {}});
    c.push_back({"sliced K lowest: four rooms", EqualRooms(2, 13), {0.07, {}}, 24, 0.0, ExactEngine::Simplicial,
                 true, {}});
    // The lowest Landau level: about 100 levels within 1e-5 of each other or closer, the
    // edge states rising from it to the next level and its own cluster. The K lowest end
    // inside the first cluster, or past it; a range holds both; the plain solve's K-th
    // level lies inside it.
    const MagneticLattice landau{100.0 / (49.0 * 49.0), {}};
    c.push_back({"sliced: Landau clusters, K inside the first", Empty(48), landau, 70, 0.0, ExactEngine::Supernodal,
                 true, {}});
    c.push_back({"sliced: Landau clusters, K past the first", Empty(48), landau, 100, 0.0, ExactEngine::Supernodal,
                 true, {}});
    c.push_back({"sliced: Landau clusters, every level below the third", Empty(48), landau, 0, 0.8,
                 ExactEngine::Supernodal, true, {}});
    c.push_back({"supernodal: Landau clusters, K inside the first", Empty(48), landau, 40, 0.0,
                 ExactEngine::Supernodal, false, {}});
    // Four rooms in a strong field: each room's Landau cluster four times over.
    c.push_back({"sliced: four rooms, Landau clusters", EqualRooms(2, 23), {0.12, {}}, 90, 0.0,
                 ExactEngine::Supernodal, true, {}});
    return c;
}

ExactStates SolveCase(const Case& k)
{
    ExactOptions opt;
    opt.states = k.states;
    if (k.states == 0)
        opt.below = k.below;
    opt.engine = k.engine;
    opt.bSlices = k.bSlices;
    opt.magnetic = k.field;
    if (!k.onsite.empty()) {
        // The engine takes the potential in the energy unit: lambda (N+1)^2 / pi^2.
        const double scale = double(k.walls.side + 1) * (k.walls.side + 1) / (3.14159265358979323846 * 3.14159265358979323846);
        for (const double v : k.onsite)
            opt.field.push_back(v * scale);
    }
    ExactStates s;
    EXPECT_EQ(ComputeLowestStates(k.walls, opt, s), ExactResult::Ok);
    return s;
}

// The dense matrix in the engine's own gauge, to take residuals of its states apart
// from the library's products.
Eigen::MatrixXcd EngineGaugeMatrix(const Case& k)
{
    const std::vector<int> number = FreeNumbers(k.walls);
    const int n = *std::max_element(number.begin(), number.end()) + 1;
    Eigen::MatrixXcd h = Eigen::MatrixXcd::Zero(n, n);
    for (std::size_t cell = 0; cell < number.size(); ++cell)
        if (number[cell] >= 0)
            h(number[cell], number[cell]) = 4.0 + (k.onsite.empty() ? 0.0 : k.onsite[cell]);
    const PeierlsPhases phases(k.walls.side, k.field, Gauge::LandauX);
    ForPeierlsBonds(k.walls, phases, [&](int from, int to, Complex hop) {
        h(number[to], number[from]) = hop;
        h(number[from], number[to]) = std::conj(hop);
    });
    return h;
}

TEST(MagneticExact, LevelsAndStatesMatchADenseHermitianSolverInAnotherGauge)
{
    for (const Case& k : Cases()) {
        SCOPED_TRACE(k.name);
        const std::vector<double> truth = DenseLevels(SymmetricGaugeMatrix(k.walls, k.onsite, k.field));
        const ExactStates s = SolveCase(k);
        ASSERT_TRUE(s.bComplex);
        ASSERT_TRUE(s.certificate.bHolds);
        // Every level below the certificate's shift, each copy, and none invented.
        const int below = int(std::lower_bound(truth.begin(), truth.end(), s.certificate.shift) - truth.begin());
        EXPECT_EQ(s.certificate.countBelow, below);
        const int count = k.states > 0 ? k.states : below;
        ASSERT_EQ(int(s.lambda.size()), count);
        for (int i = 0; i < count; ++i)
            EXPECT_NEAR(s.lambda[std::size_t(i)], truth[std::size_t(i)], 1e-11 * truth[std::size_t(i)])
                << "level " << i;
        // Each state: unit length, nothing in walls, its largest component real and
        // positive, and H v = lambda v with the matrix built here.
        const int side = k.walls.side;
        const std::size_t cells = std::size_t(side) * side;
        ASSERT_EQ(s.vectors.size(), std::size_t(count) * cells * 2);
        const Eigen::MatrixXcd h = EngineGaugeMatrix(k);
        const std::vector<int> number = FreeNumbers(k.walls);
        const Complex* all = reinterpret_cast<const Complex*>(s.vectors.data());
        for (int e = 0; e < count; ++e) {
            const Complex* v = all + std::size_t(e) * cells;
            Eigen::VectorXcd x(h.rows());
            double norm2 = 0.0, most = 0.0;
            Complex largest;
            for (std::size_t cell = 0; cell < cells; ++cell) {
                norm2 += std::norm(v[cell]);
                if (std::abs(v[cell]) > most) {
                    most = std::abs(v[cell]);
                    largest = v[cell];
                }
                if (number[cell] < 0)
                    EXPECT_EQ(v[cell], Complex()) << "state " << e << " in a wall";
                else
                    x[number[cell]] = v[cell];
            }
            EXPECT_NEAR(norm2, 1.0, 1e-12) << "state " << e;
            EXPECT_EQ(largest.imag(), 0.0) << "state " << e;
            EXPECT_GT(largest.real(), 0.0) << "state " << e;
            EXPECT_LT((h * x - s.lambda[std::size_t(e)] * x).norm(), 1e-8) << "state " << e;
            EXPECT_LT(std::fabs(s.residual[std::size_t(e)] - (h * x - s.lambda[std::size_t(e)] * x).norm()), 1e-12);
        }
    }
}

TEST(MagneticExact, FourEqualRoomsGiveEveryCopyOfEachLevel)
{
    // The rooms are translates of each other: in a uniform field each level is four-fold
    // (a translate differs by a gauge change only).
    const Case k{"four rooms", EqualRooms(2, 11), {0.05, {}}, 10, 0.0, ExactEngine::Supernodal, false, {}};
    const ExactStates s = SolveCase(k);
    ASSERT_TRUE(s.certificate.bHolds);
    for (int i = 0; i + 1 < 8; i += 4)
        EXPECT_LT(s.lambda[std::size_t(i + 3)] - s.lambda[std::size_t(i)], 1e-10) << "cluster " << i;
    // The tenth level is of the third cluster: its four copies, two past the K asked for.
    EXPECT_EQ(s.certificate.clusterCopies, 4);
    EXPECT_EQ(s.certificate.clusterBeyond, 2);
}

TEST(MagneticExact, SlicesAcrossALandauClusterTakeAboutTheSolvesOfOrdinaryLevels)
{
    // Without a field a slice takes about five solves a level. A Landau cluster's copies
    // come a block at a time, and the searches again for them took 200 to 400 a level
    // when they also asked for levels beyond the count (copies of the cluster the basis
    // cannot resolve).
    for (const Case& k : Cases())
        if (k.name.rfind("sliced: Landau clusters, K", 0) == 0) {
            SCOPED_TRACE(k.name);
            const ExactStates s = SolveCase(k);
            ASSERT_TRUE(s.certificate.bHolds);
            EXPECT_LT(s.solves, 20 * k.states);
        }
}

TEST(MagneticExact, ATubeAloneIsPeriodicInItsFluxAndEvenInItsSign)
{
    const LatticeWalls ring = Ring(30, 4);
    const auto levels = [&](double flux) {
        Case k{"ring", ring, {0.0, {{14, 14, flux}}}, 8, 0.0, ExactEngine::Supernodal, false, {}};
        return SolveCase(k).lambda;
    };
    const std::vector<double> base = levels(0.3);
    for (const double other : {1.3, -0.3, -1.7}) {
        SCOPED_TRACE(other);
        const std::vector<double> l = levels(other);
        ASSERT_EQ(l.size(), base.size());
        for (std::size_t i = 0; i < l.size(); ++i)
            EXPECT_NEAR(l[i], base[i], 1e-11 * base[i]) << "level " << i;
    }
}

TEST(MagneticExact, TheSameBitsForEveryThreadCount)
{
    for (const Case& k : {Cases()[2], Cases()[6], Cases()[8]}) {
        SCOPED_TRACE(k.name);
        ExactStates first;
        for (const int threads : ThreadCounts()) {
            SCOPED_TRACE(threads);
            const PoolSize pool(threads);
            const ExactStates s = SolveCase(k);
            if (threads == 1) {
                first = s;
                continue;
            }
            EXPECT_EQ(s.lambda, first.lambda);
            EXPECT_EQ(s.residual, first.residual);
            EXPECT_EQ(s.vectors, first.vectors);
        }
    }
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Time evolution: the operator and both propagators against a dense eigendecomposition
// of the free cells' matrix, the Bessel weights against the library's, the packet and
// the observables against closed forms, conservation and time reversal over long runs,
// the same bits for any thread count, and the physics a user checks by eye: a packet
// moving at its group velocity, and a double slit's fringes.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <vector>

#include "exact/free_region.h"
#include "motion/bessel.h"
#include "motion/chebyshev.h"
#include "motion/energy_operator.h"
#include "motion/krylov.h"
#include "motion/observables.h"
#include "motion/packet.h"
#include "support/double_slit.h"
#include "support/lattices.h"
#include "support/thread_counts.h"

using namespace veltrim::detail;

namespace {

const double kPi = 3.14159265358979323846;

// A room with a block and a thin wall across most of it, so that the levels have no
// symmetry and some cells touch walls on several sides.
LatticeWalls Walled(int side)
{
    LatticeWalls w = Empty(side);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const bool block = r >= side / 5 && r < side / 3 && c >= side / 2 && c < side / 2 + 5;
            const bool across = c == side / 3 && r > side / 4;
            w.wall[std::size_t(r) * side + c] = block || across;
        }
    return w;
}

// A potential in the energy unit: a ramp and a bump, of the order of the levels involved.
std::vector<double> Field(int side, double height)
{
    std::vector<double> v(std::size_t(side) * side);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const double x = CellX(c, side), y = CellY(r, side);
            v[std::size_t(r) * side + c] =
                height * (0.5 * x + std::exp(-((x - 0.7) * (x - 0.7) + (y - 0.3) * (y - 0.3)) / 0.01)) - 0.3 * height;
        }
    return v;
}

// H_E on the free cells as a dense matrix, and its eigendecomposition.
struct Dense {
    FreeRegion region;
    Eigen::MatrixXd h;
    Eigen::VectorXd lambda;
    Eigen::MatrixXd v;
};

Dense DenseOf(const LatticeWalls& walls, const std::vector<double>& field)
{
    Dense d;
    d.region = FreeRegionOf(walls, {});
    const LowerMatrix m = AssembleFreeMatrix(d.region);
    const int n = m.n;
    const double s = double(walls.side + 1) * (walls.side + 1) / (kPi * kPi);
    d.h = Eigen::MatrixXd::Zero(n, n);
    for (int col = 0; col < n; ++col)
        for (int k = m.colStart[col]; k < m.colStart[col + 1]; ++k) {
            d.h(m.row[k], col) = s * m.value[k];
            d.h(col, m.row[k]) = s * m.value[k];
        }
    if (!field.empty())
        for (int p = 0; p < n; ++p)
            d.h(p, p) += field[d.region.cell[p]];
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(d.h);
    d.lambda = eig.eigenvalues();
    d.v = eig.eigenvectors();
    return d;
}

Eigen::VectorXcd OnFreeCells(const Dense& d, const Wave& psi)
{
    Eigen::VectorXcd x(d.region.Cells());
    for (int p = 0; p < d.region.Cells(); ++p)
        x[p] = psi.At(std::size_t(d.region.cell[p]));
    return x;
}

// V exp(-i t Lambda) V^T psi0.
Eigen::VectorXcd Evolved(const Dense& d, const Eigen::VectorXcd& psi0, double t)
{
    Eigen::VectorXcd along = d.v.transpose() * psi0;
    for (Eigen::Index i = 0; i < along.size(); ++i)
        along[i] *= std::polar(1.0, -t * d.lambda[i]);
    return d.v * along;
}

// The largest difference per cell, walls included (they must stay exactly zero).
double Largest(const Dense& d, const Wave& psi, const Eigen::VectorXcd& truth)
{
    double worst = 0.0;
    std::vector<char> free(psi.Cells(), 0);
    for (int p = 0; p < d.region.Cells(); ++p) {
        worst = std::max(worst, std::abs(psi.At(std::size_t(d.region.cell[p])) - truth[p]));
        free[std::size_t(d.region.cell[p])] = 1;
    }
    for (std::size_t c = 0; c < psi.Cells(); ++c)
        if (!free[c])
            worst = std::max(worst, std::abs(psi.At(c)));
    return worst;
}


GaussianPacket Packet(double x0, double y0, double kx, double ky, double sigma)
{
    GaussianPacket p;
    p.x0 = x0;
    p.y0 = y0;
    p.kx = kx;
    p.ky = ky;
    p.sigma = sigma;
    return p;
}

bool SameBits(const Wave& a, const Wave& b)
{
    return a.re.size() == b.re.size() &&
           std::memcmp(a.re.data(), b.re.data(), a.re.size() * sizeof(double)) == 0 &&
           std::memcmp(a.im.data(), b.im.data(), a.im.size() * sizeof(double)) == 0;
}

// The lattice's own dispersion, E = (N+1)^2/pi^2 (4 - 2 cos(p h) - 2 cos(q h)) with
// h = 1/(N+1), averaged over a Gaussian packet's momenta (mean pi k, variance 1/(4 sigma^2)
// in each direction): <cos(p h)> = cos(pi k h) exp(-h^2 / (8 sigma^2)).
double PacketEnergy(int side, const GaussianPacket& p)
{
    const double h = 1.0 / (side + 1), s = 1.0 / (kPi * kPi * h * h);
    const double damp = std::exp(-h * h / (8.0 * p.sigma * p.sigma));
    return s * (4.0 - 2.0 * std::cos(kPi * p.kx * h) * damp - 2.0 * std::cos(kPi * p.ky * h) * damp);
}

// Its group velocity along x, dE/dp = 2 (N+1) sin(p h) / pi^2, averaged the same way.
double PacketVelocity(int side, const GaussianPacket& p)
{
    const double h = 1.0 / (side + 1);
    return 2.0 * (side + 1) * std::sin(kPi * p.kx * h) * std::exp(-h * h / (8.0 * p.sigma * p.sigma)) / (kPi * kPi);
}

} // namespace

TEST(MotionOperator, EnergyProductMatchesTheDenseMatrix)
{
    for (const bool bField : {false, true}) {
        const LatticeWalls walls = Walled(30);
        const std::vector<double> field = bField ? Field(30, 400.0) : std::vector<double>();
        const MotionOperator op = MakeMotionOperator(walls, field);
        const Dense d = DenseOf(walls, field);
        Wave x = MakePacket(op, Packet(0.6, 0.6, 7.0, -3.0, 0.2));
        Wave y(30);
        ApplyEnergy(op, x, y);
        const Eigen::VectorXcd truth = d.h * OnFreeCells(d, x);
        EXPECT_LT(Largest(d, y, truth), 1e-12 * truth.cwiseAbs().maxCoeff()) << bField;
        // The interval holds the whole spectrum, and not loosely.
        EXPECT_LE(op.lowest, d.lambda[0]);
        EXPECT_GE(op.highest, d.lambda[d.lambda.size() - 1]);
        EXPECT_LT(op.highest - op.lowest, 1.2 * (d.lambda[d.lambda.size() - 1] - d.lambda[0]));
    }
}

TEST(MotionBessel, WeightsMatchTheLibraryAndTheExpansion)
{
    for (const double z : {0.0, 1e-9, 0.3, 1.0, 1.5, 7.0, 42.0}) {
        const std::vector<double> j = BesselSeries(z, 120);
        for (int k = 0; k < 120; ++k) {
            const double truth = std::cyl_bessel_j(double(k), z);
            EXPECT_NEAR(j[k], truth, 1e-14 + 1e-12 * std::fabs(truth)) << "z " << z << " k " << k;
        }
    }
    // Past the library's accurate range: the weights kept must sum to exp(-i z x) across
    // the interval (Jacobi-Anger), their tail must lie below the tolerance, and not many
    // more must be kept than it needs.
    for (const double z : {0.5, 20.0, 180.0, 2000.0}) {
        const std::vector<double> kept = BesselTerms(z, 1e-12);
        for (const double x : {-1.0, -0.93, -0.2, 0.0, 0.41, 0.999, 1.0}) {
            std::complex<double> sum(0.0, 0.0), power(1.0, 0.0);
            const double theta = std::acos(x);
            for (std::size_t k = 0; k < kept.size(); ++k) {
                sum += (k == 0 ? 1.0 : 2.0) * kept[k] * power * std::cos(double(k) * theta);
                power *= std::complex<double>(0.0, -1.0);
            }
            EXPECT_LT(std::abs(sum - std::polar(1.0, -z * x)), 1e-12 * (1.0 + std::sqrt(z)) * 4) << z << " " << x;
        }
        const std::vector<double> all = BesselSeries(z, int(kept.size()) + 60);
        double tail = 0.0;
        for (std::size_t k = kept.size(); k < all.size(); ++k)
            tail += 2.0 * std::fabs(all[k]);
        EXPECT_LT(tail, 1e-12) << z;
        EXPECT_GE(2.0 * std::fabs(all[kept.size() - 1]) + tail, 1e-12) << z;
        EXPECT_GT(double(kept.size()), z) << z;
    }
}

// Every frame of a walled N = 30 lattice, with and without a potential, by both
// propagators, forwards and backwards, with steps of one and of many substeps.
TEST(MotionPropagators, EveryFrameMatchesTheDenseEvolution)
{
    const LatticeWalls walls = Walled(30);
    for (const bool bField : {false, true}) {
        const std::vector<double> field = bField ? Field(30, 500.0) : std::vector<double>();
        const MotionOperator op = MakeMotionOperator(walls, field);
        const Dense d = DenseOf(walls, field);
        const Wave start = MakePacket(op, Packet(0.2, 0.7, 9.0, 4.0, 0.08));
        const Eigen::VectorXcd psi0 = OnFreeCells(d, start);
        // 3e-5 is a step of a few terms; 7 one of several substeps.
        for (const double dt : {3e-5, 1e-3, -1e-3, 0.02, 7.0}) {
            ChebyshevPropagator cheb(op, dt);
            // The Lanczos method, for the comparison, at the tolerance it was measured with.
            KrylovPropagator krylov(op, dt, 1e-12);
            Wave a = start, b = start;
            double worstA = 0.0, worstB = 0.0;
            // (Long steps take the Lanczos method hundreds of substeps: not its use.)
            const bool bLong = dt == 7.0;
            for (int f = 1; f <= (bLong ? 3 : 12); ++f) {
                cheb.Step(a);
                if (!bLong)
                    krylov.Step(b);
                const Eigen::VectorXcd truth = Evolved(d, psi0, f * dt);
                worstA = std::max(worstA, Largest(d, a, truth));
                if (!bLong)
                    worstB = std::max(worstB, Largest(d, b, truth));
            }
            EXPECT_LT(worstA, 1e-10) << "Chebyshev, field " << bField << ", dt " << dt;
            EXPECT_LT(worstB, 1e-10) << "Lanczos, field " << bField << ", dt " << dt;
            if (dt == 7.0) {
                EXPECT_GT(cheb.Plan().substeps, 1);
            }
        }
    }
}

// The kernels share their rows over the pool: every thread count gives the same bits.
TEST(MotionThreads, SameBitsForAnyThreadCount)
{
    const int side = 300; // several slots' worth of rows
    const LatticeWalls walls = Walled(side);
    const MotionOperator op = MakeMotionOperator(walls, Field(side, 2000.0));
    const Wave start = MakePacket(op, Packet(0.7, 0.3, 25.0, 12.0, 0.06));
    Wave firstPsi, firstH;
    Observables firstO;
    for (const int threads : ThreadCounts()) {
        PoolSize pool(threads);
        ChebyshevPropagator cheb(op, 2e-5);
        Wave psi = start;
        for (int f = 0; f < 3; ++f)
            cheb.Step(psi);
        Wave h(side);
        ApplyEnergy(op, psi, h);
        std::vector<double> rows;
        const Observables o = Measure(op, psi, rows);
        if (firstPsi.Cells() == 0) {
            firstPsi = psi;
            firstH = h;
            firstO = o;
            continue;
        }
        EXPECT_TRUE(SameBits(psi, firstPsi)) << threads << " threads";
        EXPECT_TRUE(SameBits(h, firstH)) << threads << " threads";
        EXPECT_EQ(std::memcmp(&o, &firstO, sizeof o), 0) << threads << " threads";
    }
}

// The packet: unit norm on the free cells, nothing in walls, centred where asked, with
// the lattice's mean energy for its momenta (about kx^2 + ky^2); and the starts refused.
TEST(MotionPacket, StartsWhereAndHowItWasAsked)
{
    const int side = 120;
    const LatticeWalls walls = Walled(side);
    const MotionOperator op = MakeMotionOperator(walls);
    const struct {
        GaussianPacket p;
        PacketProblem problem;
    } cases[] = {
        {Packet(0.8, 0.5, 10.0, 5.0, 0.05), PacketProblem::None},
        {Packet(1.0 / 3.0 + 0.003, 0.3, 0.0, 0.0, 0.05), PacketProblem::InWall}, // on the wall across
        {Packet(0.0, 0.5, 0.0, 0.0, 0.05), PacketProblem::OutsideSquare},
        {Packet(0.5, 1.2, 0.0, 0.0, 0.05), PacketProblem::OutsideSquare},
        {Packet(0.8, 0.5, 0.0, 0.0, 0.0), PacketProblem::BadWidth},
        {Packet(0.8, 0.5, 0.0, 0.0, -0.1), PacketProblem::BadWidth},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckPacket(op, c.p), c.problem) << c.p.x0 << " " << c.p.y0 << " " << c.p.sigma;

    const GaussianPacket p = Packet(0.75, 0.55, 17.0, -9.0, 0.03); // its tails far below 1e-14 at the walls
    const Wave psi = MakePacket(op, p);
    std::vector<double> rows;
    const Observables o = Measure(op, psi, rows);
    EXPECT_NEAR(o.norm, 1.0, 1e-14);
    EXPECT_NEAR(o.x, p.x0, 1e-9);
    EXPECT_NEAR(o.y, p.y0, 1e-9);
    EXPECT_NEAR(o.energy, PacketEnergy(side, p), 1e-8 * o.energy);
    // The continuum's k^2 plus the spread's 1 / (2 pi^2 sigma^2), to the lattice's few per cent.
    const double continuum = p.kx * p.kx + p.ky * p.ky + 1.0 / (2.0 * kPi * kPi * p.sigma * p.sigma);
    EXPECT_NEAR(o.energy, continuum, 0.03 * continuum);
    for (std::size_t c = 0; c < psi.Cells(); ++c)
        if (walls.wall[c]) {
            EXPECT_EQ(psi.re[c], 0.0);
            EXPECT_EQ(psi.im[c], 0.0);
        }
    // A packet much narrower than a cell still has its centre cell.
    const Wave needle = MakePacket(op, Packet(0.8, 0.5, 0.0, 0.0, 1e-6));
    EXPECT_NEAR(Measure(op, needle, rows).norm, 1.0, 1e-14);

    // A user's start: walls cleared, scaled to unit norm, however large or small.
    for (const double scale : {1e-200, 1.0, 1e200}) {
        Wave mine(side);
        for (std::size_t c = 0; c < mine.Cells(); ++c) {
            mine.re[c] = scale * std::sin(0.01 * double(c));
            mine.im[c] = scale;
        }
        ASSERT_TRUE(NormaliseOnFreeCells(op, mine)) << scale;
        EXPECT_NEAR(Measure(op, mine, rows).norm, 1.0, 1e-13) << scale;
        for (std::size_t c = 0; c < mine.Cells(); ++c)
            if (walls.wall[c]) {
                EXPECT_EQ(mine.At(c), std::complex<double>(0.0, 0.0));
            }
    }
    Wave nothing(side);
    for (std::size_t c = 0; c < nothing.Cells(); ++c)
        nothing.re[c] = walls.wall[c] ? 1.0 : 0.0; // only in walls
    EXPECT_FALSE(NormaliseOnFreeCells(op, nothing));
}

// A long run keeps the norm and the energy, and running back returns to the start. (The
// full check, T = 10 on N = 200 over 1000 frames, is veltrim_evolve_bench conserve.)
TEST(MotionConservation, NormEnergyAndTimeReversal)
{
    const int side = 80;
    const LatticeWalls walls = DoubleSlit(side);
    const MotionOperator op = MakeMotionOperator(walls, Field(side, 300.0));
    const Wave start = MakePacket(op, Packet(0.2, 0.5, 20.0, 3.0, 0.06));
    std::vector<double> rows;
    const Observables o0 = Measure(op, start, rows);
    const double t = 2.0;
    const int frames = 500;
    ChebyshevPropagator cheb(op, t / frames);
    Wave psi = start;
    double norm = 0.0, energy = 0.0;
    for (int f = 1; f <= frames; ++f) {
        cheb.Step(psi);
        const Observables o = Measure(op, psi, rows);
        norm = std::max(norm, std::fabs(o.norm - o0.norm));
        energy = std::max(energy, std::fabs(o.energy - o0.energy) / o0.energy);
    }
    EXPECT_LT(norm, 1e-10);
    EXPECT_LT(energy, 1e-10);
    ChebyshevPropagator back(op, -t);
    back.Step(psi);
    double worst = 0.0;
    for (std::size_t c = 0; c < psi.Cells(); ++c)
        worst = std::max(worst, std::abs(psi.At(c) - start.At(c)));
    EXPECT_LT(worst, 1e-10);
}

// In an empty box a packet moves at its group velocity, 2k/pi in the continuum, until it
// meets the wall, and turns back there.
TEST(MotionPhysics, FreePacketMovesAtTheGroupVelocity)
{
    const int side = 200;
    const MotionOperator op = MakeMotionOperator(Empty(side));
    const GaussianPacket p = Packet(0.3, 0.5, 20.0, 0.0, 0.05);
    const double v = PacketVelocity(side, p);
    EXPECT_NEAR(v, 2.0 * p.kx / kPi, 0.02 * v); // the lattice slows it by 1.6 %
    const double dt = 0.002;
    ChebyshevPropagator cheb(op, dt);
    Wave psi = MakePacket(op, p);
    std::vector<double> rows;
    double lastX = p.x0, turned = 0.0;
    for (int f = 1; f <= 60; ++f) {
        cheb.Step(psi);
        const Observables o = Measure(op, psi, rows);
        if (f <= 15) { // the front still far from the wall at x = 1
            EXPECT_NEAR(o.x, p.x0 + v * f * dt, 1e-6) << f;
            EXPECT_NEAR(o.y, 0.5, 1e-9) << f;
        }
        if (o.x < lastX && turned == 0.0)
            turned = f * dt;
        lastX = o.x;
    }
    // Back from the wall: the mean turns once the packet has reached it.
    EXPECT_GT(turned, (1.0 - p.x0 - 3.0 * p.sigma) / v);
    EXPECT_LT(turned, 2.0 * (1.0 - p.x0) / v);
}

// Behind a double slit the transmitted wave's momenta across, the far field's directions,
// have their maxima at multiples of 2 pi / d: k_y = 2m / d in the units of --packet.
TEST(MotionPhysics, DoubleSlitFringesAtTheSlitsSpacing)
{
    const int side = 150;
    const SlitGeometry g;
    const MotionOperator op = MakeMotionOperator(DoubleSlit(side, g));
    ChebyshevPropagator cheb(op, 0.02);
    Wave psi = MakePacket(op, Packet(0.22, 0.5, 30.0, 0.0, 0.05));
    cheb.Step(psi);
    // P(ky) = sum over the columns beyond the wall of |sum over rows psi exp(-i pi ky y)|^2.
    const double beyond = g.wallX + g.thickness;
    std::vector<double> power;
    const int lo = -26, hi = 26;
    for (int k = lo; k <= hi; ++k) {
        double sum = 0.0;
        for (int c = 0; c < side; ++c) {
            if (CellX(c, side) < beyond)
                continue;
            std::complex<double> a(0.0, 0.0);
            for (int r = 0; r < side; ++r)
                a += psi.At(std::size_t(r) * side + c) * std::polar(1.0, -kPi * k * CellY(r, side));
            sum += std::norm(a);
        }
        power.push_back(sum);
    }
    auto at = [&](int k) { return power[std::size_t(k - lo)]; };
    std::vector<int> peaks;
    for (int k = lo + 1; k < hi; ++k)
        if (at(k) > at(k - 1) && at(k) >= at(k + 1) && at(k) > 0.05 * at(0))
            peaks.push_back(k);
    // 2 / d = 10: the central maximum and the first on either side, dark between.
    const double spacing = 2.0 / g.separation;
    ASSERT_GE(peaks.size(), 3u);
    std::vector<int> near;
    for (const int k : peaks)
        if (std::abs(k) < 1.5 * spacing)
            near.push_back(k);
    ASSERT_EQ(near.size(), 3u);
    EXPECT_NEAR(near[0], -spacing, 1.5);
    EXPECT_EQ(near[1], 0);
    EXPECT_NEAR(near[2], spacing, 1.5);
    EXPECT_LT(at(int(spacing / 2)), 0.3 * at(0));
    EXPECT_LT(at(-int(spacing / 2)), 0.3 * at(0));
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Motion in a magnetic field: the operator and both propagators against a dense Peierls
// matrix built here, hop by hop, and its eigendecomposition; the density the same in
// either gauge; a packet starting at the velocity of its kinetic momentum whatever the
// gauge; and the classical cyclotron orbit, radius k/(2F) and period pi^2/(2F).
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "lattice/cell_centres.h"
#include "lattice/peierls.h"
#include "motion/chebyshev.h"
#include "motion/energy_operator.h"
#include "motion/krylov.h"
#include "motion/observables.h"
#include "motion/packet.h"
#include "motion/packet_gauge.h"
#include "support/lattices.h"
#include "support/thread_counts.h"

using namespace veltrim::detail;

namespace {

const double kPi = 3.14159265358979323846;

// A room with a block and a thin wall across most of it: cells touching walls on several
// sides, and no symmetry.
LatticeWalls Walled(int side)
{
    LatticeWalls w = Empty(side);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const bool block = r >= side / 5 && r < side / 3 && c >= side / 2 && c < side / 2 + 4;
            const bool across = c == side / 3 && r > side / 4;
            w.wall[std::size_t(r) * side + c] = block || across;
        }
    return w;
}

// A ramp and a bump in the energy unit.
std::vector<double> Field(int side, double height)
{
    std::vector<double> v(std::size_t(side) * side);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const double x = CellX(c, side), y = CellY(r, side);
            v[std::size_t(r) * side + c] = height * (0.5 * x + std::exp(-((x - 0.7) * (x - 0.7) + (y - 0.3) * (y - 0.3)) / 0.01));
        }
    return v;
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

const char* Name(Gauge g)
{
    return g == Gauge::LandauX ? "LandauX" : "LandauY";
}

// H_E on the free cells, built from each hop's phase as the Peierls convention states it
// (H[b][a] = -exp(i theta(a -> b)), each direction asked for on its own), and its
// eigendecomposition.
struct Dense {
    std::vector<int> cell; // free cell of each unknown
    Eigen::MatrixXcd h;
    Eigen::VectorXd lambda;
    Eigen::MatrixXcd v;
};

Dense DenseOf(const LatticeWalls& walls, const std::vector<double>& field, const MagneticLattice& magnetic, Gauge gauge)
{
    const int n = walls.side;
    const double s = double(n + 1) * (n + 1) / (kPi * kPi);
    const PeierlsPhases phases(n, magnetic, gauge);
    Dense d;
    std::vector<int> index(std::size_t(n) * n, -1);
    for (int p = 0; p < n * n; ++p)
        if (!walls.wall[std::size_t(p)]) {
            index[std::size_t(p)] = int(d.cell.size());
            d.cell.push_back(p);
        }
    const int m = int(d.cell.size());
    d.h = Eigen::MatrixXcd::Zero(m, m);
    for (int i = 0; i < m; ++i) {
        const int a = d.cell[std::size_t(i)];
        d.h(i, i) = 4.0 * s + (field.empty() ? 0.0 : field[std::size_t(a)]);
        const int r = a / n, c = a % n;
        const int steps[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
        for (const auto& st : steps) {
            const int rr = r + st[0], cc = c + st[1];
            if (rr < 0 || rr >= n || cc < 0 || cc >= n)
                continue;
            const int b = rr * n + cc;
            if (index[std::size_t(b)] < 0)
                continue;
            const double theta = 2.0 * kPi * phases.Turns(a, b);
            d.h(index[std::size_t(b)], i) = -s * std::polar(1.0, theta);
        }
    }
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXcd> eig(d.h);
    d.lambda = eig.eigenvalues();
    d.v = eig.eigenvectors();
    return d;
}

Eigen::VectorXcd OnFreeCells(const Dense& d, const Wave& psi)
{
    Eigen::VectorXcd x(Eigen::Index(d.cell.size()));
    for (std::size_t p = 0; p < d.cell.size(); ++p)
        x[Eigen::Index(p)] = psi.At(std::size_t(d.cell[p]));
    return x;
}

Eigen::VectorXcd Evolved(const Dense& d, const Eigen::VectorXcd& psi0, double t)
{
    Eigen::VectorXcd along = d.v.adjoint() * psi0;
    for (Eigen::Index i = 0; i < along.size(); ++i)
        along[i] *= std::polar(1.0, -t * d.lambda[i]);
    return d.v * along;
}

// The largest difference per cell, walls included (they must stay exactly zero).
double Largest(const Dense& d, const Wave& psi, const Eigen::VectorXcd& truth)
{
    std::vector<char> free(psi.Cells(), 0);
    double worst = 0.0;
    for (std::size_t p = 0; p < d.cell.size(); ++p) {
        worst = std::max(worst, std::abs(psi.At(std::size_t(d.cell[p])) - truth[Eigen::Index(p)]));
        free[std::size_t(d.cell[p])] = 1;
    }
    for (std::size_t c = 0; c < psi.Cells(); ++c)
        if (!free[c])
            worst = std::max(worst, std::abs(psi.At(c)));
    return worst;
}

struct FieldCase {
    std::string name;
    LatticeWalls walls;
    std::vector<double> field;
    MagneticLattice magnetic;
    Gauge gauge;
};

// Small walled regions, uniform fluxes weak and strong, tubes (one in a wall), a
// potential, each gauge.
std::vector<FieldCase> FieldCases()
{
    const MagneticLattice tubes{0.013, {{4, 6, 0.3}, {14, 15, -0.45}, {5, 12, 0.7}}};
    return {
        {"uniform", Walled(22), {}, {0.07, {}}, Gauge::LandauX},
        {"uniform, potential", Walled(22), Field(22, 300.0), {0.07, {}}, Gauge::LandauY},
        {"tubes", Walled(22), {}, tubes, Gauge::LandauX},
        {"tubes, potential", Walled(22), Field(22, 300.0), tubes, Gauge::LandauY},
        {"tube alone", Walled(22), {}, {0.0, {{10, 10, 0.25}}}, Gauge::LandauX},
        {"strong, empty", Empty(17), {}, {0.31, {}}, Gauge::LandauY},
    };
}

} // namespace

TEST(MagneticMotionOperator, EnergyProductMatchesTheDensePeierlsMatrix)
{
    for (const FieldCase& fc : FieldCases()) {
        SCOPED_TRACE(fc.name + ", " + Name(fc.gauge));
        const int n = fc.walls.side;
        const MotionOperator op = MakeMotionOperator(fc.walls, fc.field, fc.magnetic, fc.gauge);
        const Dense d = DenseOf(fc.walls, fc.field, fc.magnetic, fc.gauge);
        ASSERT_LT((d.h - d.h.adjoint()).cwiseAbs().maxCoeff(), 1e-12 * d.h.cwiseAbs().maxCoeff());
        Wave x = MakePacket(op, Packet(0.6, 0.6, 7.0, -3.0, 0.2));
        Wave y(n);
        ApplyEnergy(op, x, y);
        const Eigen::VectorXcd psi = OnFreeCells(d, x);
        const Eigen::VectorXcd truth = d.h * psi;
        EXPECT_LT(Largest(d, y, truth), 1e-12 * truth.cwiseAbs().maxCoeff());
        // The mean energy's sum of squares with the hops' phases.
        std::vector<double> rows;
        const Observables o = Measure(op, x, rows);
        const double mean = psi.dot(truth).real() / psi.squaredNorm();
        EXPECT_NEAR(o.energy, mean, 1e-12 * std::fabs(mean));
        // The interval holds the whole spectrum, and not loosely where the field is weak
        // (a strong one narrows the band; the interval stays the field-free one's).
        EXPECT_LE(op.lowest, d.lambda[0]);
        EXPECT_GE(op.highest, d.lambda[d.lambda.size() - 1]);
        if (fc.magnetic.alpha < 0.1) {
            EXPECT_LT(op.highest - op.lowest, 1.2 * (d.lambda[d.lambda.size() - 1] - d.lambda[0]));
        }
    }
}

// Both propagators, forwards and backwards, steps of a few terms and of several
// substeps, against the dense evolution; the norm and the energy kept.
TEST(MagneticMotionPropagators, EveryFrameMatchesTheDenseEvolution)
{
    for (const FieldCase& fc : FieldCases()) {
        SCOPED_TRACE(fc.name + ", " + Name(fc.gauge));
        const MotionOperator op = MakeMotionOperator(fc.walls, fc.field, fc.magnetic, fc.gauge);
        const Dense d = DenseOf(fc.walls, fc.field, fc.magnetic, fc.gauge);
        const Wave start = MakePacket(op, Packet(0.75, 0.7, 9.0, 4.0, 0.1));
        const Eigen::VectorXcd psi0 = OnFreeCells(d, start);
        std::vector<double> rows;
        const Observables first = Measure(op, start, rows);
        // 20 is a step of several substeps.
        for (const double dt : {1e-3, -0.02, 20.0}) {
            ChebyshevPropagator cheb(op, dt);
            KrylovPropagator krylov(op, dt, 1e-12);
            const bool bLong = dt == 20.0;
            Wave a = start, b = start;
            double worstA = 0.0, worstB = 0.0;
            for (int f = 1; f <= (bLong ? 3 : 10); ++f) {
                cheb.Step(a);
                if (!bLong)
                    krylov.Step(b);
                const Eigen::VectorXcd truth = Evolved(d, psi0, f * dt);
                worstA = std::max(worstA, Largest(d, a, truth));
                if (!bLong)
                    worstB = std::max(worstB, Largest(d, b, truth));
            }
            EXPECT_LT(worstA, 1e-10) << "Chebyshev, dt " << dt;
            EXPECT_LT(worstB, 1e-10) << "Lanczos, dt " << dt;
            const Observables o = Measure(op, a, rows);
            EXPECT_NEAR(o.norm, 1.0, 1e-12) << dt;
            EXPECT_NEAR(o.energy, first.energy, 1e-11 * first.energy) << dt;
            if (bLong) {
                EXPECT_GT(cheb.Plan().substeps, 1);
            }
        }
    }
}

// The symmetric gauge's hops put alpha through every plaquette, and the packet's gauge
// change takes them into the operator's on every bond, walls or not.
TEST(MagneticMotionPacket, GaugeChangeTakesTheSymmetricGaugeToTheOperators)
{
    const int n = 19;
    const double alpha = 0.043;
    for (const Gauge gauge : {Gauge::LandauX, Gauge::LandauY}) {
        SCOPED_TRACE(Name(gauge));
        const MotionOperator op = MakeMotionOperator(Walled(n), {}, {alpha, {}}, gauge);
        const PeierlsPhases phases(n, {alpha, {}}, gauge);
        for (const auto& centre : {std::pair{0.5, 0.5}, std::pair{0.13, 0.71}, std::pair{0.9, 0.05}}) {
            const auto [x0, y0] = centre;
            const std::vector<double> chi = PacketGaugeTurns(op, x0, y0);
            ASSERT_EQ(chi.size(), std::size_t(n) * n);
            double worstBond = 0.0, worstLoop = 0.0;
            for (int a = 0; a < n * n; ++a) {
                const int r = a / n, c = a % n;
                for (const int b : {c + 1 < n ? a + 1 : -1, r + 1 < n ? a + n : -1}) {
                    if (b < 0)
                        continue;
                    const double d = phases.Turns(a, b) - SymmetricTurns(n, alpha, x0, y0, a, b) -
                                     (chi[std::size_t(b)] - chi[std::size_t(a)]);
                    worstBond = std::max(worstBond, std::fabs(d - std::nearbyint(d)));
                }
                if (r == 0 || c + 1 == n)
                    continue;
                // Counterclockwise round the plaquette with a at its bottom left.
                const int loop[5] = {a, a + 1, a + 1 - n, a - n, a};
                double turns = 0.0;
                for (int i = 0; i < 4; ++i)
                    turns += SymmetricTurns(n, alpha, x0, y0, loop[i], loop[i + 1]);
                worstLoop = std::max(worstLoop, std::fabs(turns - alpha));
            }
            EXPECT_LT(worstBond, 1e-13) << x0 << ", " << y0;
            EXPECT_LT(worstLoop, 1e-15) << x0 << ", " << y0;
        }
    }
    // No uniform flux: no change, tubes or not.
    const MotionOperator tubes = MakeMotionOperator(Walled(n), {}, {0.0, {{3, 3, 0.4}}});
    EXPECT_TRUE(PacketGaugeTurns(tubes, 0.5, 0.5).empty());
}

// The same packet in either gauge is the same state: its density the same at every frame,
// with walls, a potential and a tube away from the packet (its cut, straight up in one
// gauge and to the left in the other, stays off the start).
TEST(MagneticMotionGauge, DensityIsTheSameInEitherGauge)
{
    const int n = 90;
    const LatticeWalls walls = Walled(n);
    const std::vector<double> field = Field(n, 800.0);
    const MagneticLattice magnetic{12.0 / double((n + 1) * (n + 1)), {{8, 9, 0.37}}};
    const MotionOperator x = MakeMotionOperator(walls, field, magnetic, Gauge::LandauX);
    const MotionOperator y = MakeMotionOperator(walls, field, magnetic, Gauge::LandauY);
    const GaussianPacket p = Packet(0.72, 0.38, 8.0, 5.0, 0.06);
    Wave a = MakePacket(x, p), b = MakePacket(y, p);
    ChebyshevPropagator stepX(x, 0.004), stepY(y, 0.004);
    std::vector<double> rows;
    double worst = 0.0, largest = 0.0, worstEnergy = 0.0, worstX = 0.0, worstY = 0.0;
    for (int f = 0; f <= 60; ++f) {
        if (f > 0) {
            stepX.Step(a);
            stepY.Step(b);
        }
        for (std::size_t c = 0; c < a.Cells(); ++c) {
            const double da = std::norm(a.At(c)), db = std::norm(b.At(c));
            worst = std::max(worst, std::fabs(da - db));
            largest = std::max(largest, da);
        }
        const Observables oa = Measure(x, a, rows), ob = Measure(y, b, rows);
        worstEnergy = std::max(worstEnergy, std::fabs(oa.energy - ob.energy) / oa.energy);
        worstX = std::max(worstX, std::fabs(oa.x - ob.x));
        worstY = std::max(worstY, std::fabs(oa.y - ob.y));
    }
    EXPECT_LT(worst, 1e-10 * largest);
    EXPECT_LT(worstEnergy, 1e-12);
    EXPECT_LT(worstX, 1e-12);
    EXPECT_LT(worstY, 1e-12);
    // The states themselves differ: the gauges are not the same.
    EXPECT_GT(std::abs(a.At(std::size_t(n) * n / 2 + n / 2) - b.At(std::size_t(n) * n / 2 + n / 2)), 1e-6);
}

// A packet starts at the velocity of its kinetic momentum in either gauge: the velocity
// at t = 0, from a step forwards and one backwards (their t^2 terms cancel), is the
// lattice's group velocity 2 (N+1) sin(pi k h) / pi^2 (about 2k/pi) averaged over the
// packet's kinetic momenta, as without a field. Those spread a little more in a field:
// pi_x = p_x + (b/2)(y - y0) in the symmetric gauge with b = 2 pi F, its variance
// 1/(4 sigma^2) + (pi F sigma)^2, which the sine's average feels on the lattice alone.
TEST(MagneticMotionPacket, StartsAtTheVelocityOfItsKineticMomentum)
{
    const int n = 150;
    const LatticeWalls walls = Empty(n);
    const double flux = 20.0, alpha = flux / double((n + 1) * (n + 1));
    const double dt = 2e-5, h = 1.0 / (n + 1);
    for (const GaussianPacket& p : {Packet(0.5, 0.62, 6.0, 0.0, 0.07), Packet(0.41, 0.47, -3.0, 4.5, 0.06)}) {
        SCOPED_TRACE(std::to_string(p.kx) + ", " + std::to_string(p.ky));
        auto velocity = [&](const MotionOperator& op) {
            std::vector<double> rows;
            Wave ahead = MakePacket(op, p), behind = ahead;
            ChebyshevPropagator forwards(op, dt), backwards(op, -dt);
            forwards.Step(ahead);
            backwards.Step(behind);
            const Observables a = Measure(op, ahead, rows), b = Measure(op, behind, rows);
            return std::pair{(a.x - b.x) / (2 * dt), (a.y - b.y) / (2 * dt)};
        };
        auto group = [&](double k, double variance) {
            return 2.0 * (n + 1) * std::sin(kPi * k * h) * std::exp(-0.5 * h * h * variance) / (kPi * kPi);
        };
        const double plain = 1.0 / (4.0 * p.sigma * p.sigma);
        const double spread = plain + (kPi * flux * p.sigma) * (kPi * flux * p.sigma);
        const double speed = 2.0 * std::hypot(p.kx, p.ky) / kPi;
        const auto [vx0, vy0] = velocity(MakeMotionOperator(walls));
        EXPECT_NEAR(vx0, group(p.kx, plain), 1e-6 * speed);
        EXPECT_NEAR(vy0, group(p.ky, plain), 1e-6 * speed);
        for (const Gauge gauge : {Gauge::LandauX, Gauge::LandauY}) {
            SCOPED_TRACE(Name(gauge));
            const auto [vx, vy] = velocity(MakeMotionOperator(walls, {}, {alpha, {}}, gauge));
            EXPECT_NEAR(vx, group(p.kx, spread), 1e-6 * speed);
            EXPECT_NEAR(vy, group(p.ky, spread), 1e-6 * speed);
            EXPECT_NEAR(vx, vx0, 1e-3 * speed);
            EXPECT_NEAR(vy, vy0, 1e-3 * speed);
        }
    }
}

// The centre of a packet follows the classical orbit: clockwise for a field out of the
// screen (F > 0), the other way round for F < 0, at omega_c = 4F/pi (H_E = (p - A)^2/pi^2:
// the mass pi^2/2, the field 2 pi F) on the radius v/omega_c = k/(2F), back at its start
// after the period pi^2/(2F). alpha << 1 and k/(N+1) << 1, so that the lattice is nearly
// the continuum; the packet is a coherent state's width and stays clear of the border.
// Norm and energy kept over the whole orbit.
TEST(MagneticMotionOrbit, PacketCirclesOnItsCyclotronOrbit)
{
    const int n = 200;
    const struct {
        double flux;
        GaussianPacket p;
        Gauge gauge;
    } cases[] = {
        {20.0, Packet(0.5, 0.65, 6.0, 0.0, 0.09), Gauge::LandauX},
        {20.0, Packet(0.5, 0.65, 6.0, 0.0, 0.09), Gauge::LandauY},
        {-25.0, Packet(0.58, 0.56, -3.0, 4.0, 0.08), Gauge::LandauX},
    };
    const int frames = 64;
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::to_string(tc.flux) + ", " + Name(tc.gauge));
        const double alpha = tc.flux / double((n + 1) * (n + 1));
        const MotionOperator op = MakeMotionOperator(Empty(n), {}, {alpha, {}}, tc.gauge);
        const GaussianPacket& p = tc.p;
        const double k = std::hypot(p.kx, p.ky);
        const double omega = 4.0 * tc.flux / kPi; // signed: F > 0 turns clockwise
        const double period = 2.0 * kPi / std::fabs(omega);
        const double radius = k / (2.0 * std::fabs(tc.flux));
        // The orbit's centre: a quarter turn from the velocity, clockwise for F > 0.
        const double turn = tc.flux > 0 ? -1.0 : 1.0;
        const double cx = p.x0 - turn * radius * p.ky / k, cy = p.y0 + turn * radius * p.kx / k;
        Wave psi = MakePacket(op, p);
        ChebyshevPropagator step(op, period / frames);
        std::vector<double> rows;
        const Observables first = Measure(op, psi, rows);
        double meanX = 0.0, meanY = 0.0, meanR = 0.0, angle = std::atan2(first.y - cy, first.x - cx);
        const double angle0 = angle;
        double worstNorm = 0.0, worstEnergy = 0.0;
        Observables o = first;
        for (int f = 1; f <= frames; ++f) {
            step.Step(psi);
            o = Measure(op, psi, rows);
            meanX += o.x / frames;
            meanY += o.y / frames;
            meanR += std::hypot(o.x - cx, o.y - cy) / frames;
            // Unwrapped: each frame turns a small part of the circle.
            const double a = std::atan2(o.y - cy, o.x - cx);
            angle += std::remainder(a - angle, 2.0 * kPi);
            worstNorm = std::max(worstNorm, std::fabs(o.norm - 1.0));
            worstEnergy = std::max(worstEnergy, std::fabs(o.energy - first.energy) / first.energy);
        }
        EXPECT_LT(std::hypot(meanX - cx, meanY - cy), 0.01 * radius);
        EXPECT_NEAR(meanR, radius, 0.01 * radius);
        // One whole turn, the right way round, in the period.
        EXPECT_NEAR((angle - angle0) / (2.0 * kPi), turn, 0.01);
        EXPECT_LT(std::hypot(o.x - first.x, o.y - first.y), 0.03 * radius);
        EXPECT_LT(worstNorm, 1e-11);
        EXPECT_LT(worstEnergy, 1e-11);
    }
}

// The phased kernels share their rows over the pool as the real ones do: every thread
// count gives the same bits, of both propagators, the product and the measures.
TEST(MagneticMotionThreads, SameBitsForAnyThreadCount)
{
    const int side = 300; // several slots' worth of rows
    const LatticeWalls walls = Walled(side);
    const MagneticLattice magnetic{40.0 / double((side + 1) * (side + 1)), {{100, 200, 0.3}}};
    const MotionOperator op = MakeMotionOperator(walls, Field(side, 2000.0), magnetic, Gauge::LandauX);
    const Wave start = MakePacket(op, Packet(0.7, 0.3, 25.0, 12.0, 0.06));
    auto same = [](const Wave& a, const Wave& b) {
        return std::memcmp(a.re.data(), b.re.data(), a.re.size() * sizeof(double)) == 0 &&
               std::memcmp(a.im.data(), b.im.data(), a.im.size() * sizeof(double)) == 0;
    };
    Wave firstCheb, firstKrylov, firstH;
    Observables firstO;
    for (const int threads : ThreadCounts()) {
        PoolSize pool(threads);
        ChebyshevPropagator cheb(op, 2e-5);
        KrylovPropagator krylov(op, 2e-5);
        Wave a = start, b = start;
        for (int f = 0; f < 3; ++f) {
            cheb.Step(a);
            krylov.Step(b);
        }
        Wave h(side);
        ApplyEnergy(op, a, h);
        std::vector<double> rows;
        const Observables o = Measure(op, a, rows);
        if (firstCheb.Cells() == 0) {
            firstCheb = a;
            firstKrylov = b;
            firstH = h;
            firstO = o;
            continue;
        }
        EXPECT_TRUE(same(a, firstCheb)) << threads << " threads";
        EXPECT_TRUE(same(b, firstKrylov)) << threads << " threads";
        EXPECT_TRUE(same(h, firstH)) << threads << " threads";
        EXPECT_EQ(std::memcmp(&o, &firstO, sizeof o), 0) << threads << " threads";
    }
}

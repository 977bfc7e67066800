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
#include "support/lattices.h"
#include "support/thread_counts.h"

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
            KrylovPropagator krylov(op, dt);
            Wave a = start, b = start;
            double worstA = 0.0, worstB = 0.0;
            for (int f = 1; f <= (dt == 7.0 ? 3 : 12); ++f) {
                cheb.Step(a);
                krylov.Step(b);
                const Eigen::VectorXcd truth = Evolved(d, psi0, f * dt);
                worstA = std::max(worstA, Largest(d, a, truth));
                worstB = std::max(worstB, Largest(d, b, truth));
            }
            std::printf("field %d dt %g cheb %.3g (%ld products) krylov %.3g (%ld products, %d substeps)\n", bField, dt, worstA, cheb.Products(), worstB, krylov.Products(), krylov.Substeps());
            EXPECT_LT(worstA, 1e-10) << "Chebyshev, field " << bField << ", dt " << dt;
            EXPECT_LT(worstB, 1e-10) << "Lanczos, field " << bField << ", dt " << dt;
            if (dt == 7.0) {
                EXPECT_GT(cheb.Plan().substeps, 1);
            }
        }
    }
}

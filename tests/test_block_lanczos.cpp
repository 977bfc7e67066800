// SPDX-License-Identifier: GPL-3.0-or-later
// Shift-invert block Lanczos, real and complex Hermitian, on operators made here from a
// matrix and Eigen's own factorisations: the eigenpairs against Eigen's dense solver on a
// lattice in a magnetic field and on matrices of prescribed levels (a fourfold level,
// pairs a billionth apart), in each of its modes; orthonormal vectors kept orthogonal to
// those deflated; the same bits for every thread count. Also the eigensolver interface's
// complex dense levels.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <type_traits>
#include <vector>

#include "exact/detail/block_lanczos.h"
#include "exact/eigensolver.h"
#include "lattice/peierls.h"
#include "support/losing_eigensolver.h"
#include "support/thread_counts.h"

using namespace veltrim::detail;

namespace {

using Complex = std::complex<double>;
template <class T>
using Dense = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>;
template <class T>
using Sparse = Eigen::SparseMatrix<T>;

// (H - sigma I)^-1 by one of Eigen's factorisations of the matrix M: dense LU with partial
// pivoting, or sparse LU.
template <class T, class M, class Factor>
class FactorSolver final : public ShiftSolverOf<T> {
public:
    explicit FactorSolver(const M& h) : ShiftSolverOf<T>(int(h.rows())), m_h(h) {}
    bool Factorize(double sigma) override
    {
        M shifted = m_h;
        if constexpr (std::is_same_v<M, Dense<T>>) {
            shifted.diagonal().array() -= sigma;
            m_factor.compute(shifted);
            return true;
        } else {
            Sparse<T> identity(m_h.rows(), m_h.cols());
            identity.setIdentity();
            shifted -= sigma * identity;
            m_factor.compute(shifted);
            return m_factor.info() == Eigen::Success;
        }
    }
    // The eigensolver asks for solves only.
    int NegativePivots() const override { return -1; }
    double Growth() const override { return 1.0; }
    void Solve(const T* x, T* y) override { SolveBlock(x, y, 1); }
    void SolveBlock(const T* x, T* y, int cols) override
    {
        const Eigen::Index n = m_h.rows();
        Eigen::Map<Dense<T>>(y, n, cols) = m_factor.solve(Eigen::Map<const Dense<T>>(x, n, cols));
    }

private:
    M m_h;
    Factor m_factor;
};
template <class T>
using DenseSolver = FactorSolver<T, Dense<T>, Eigen::PartialPivLU<Dense<T>>>;
template <class T>
using SparseSolver = FactorSolver<T, Sparse<T>, Eigen::SparseLU<Sparse<T>, Eigen::COLAMDOrdering<int>>>;

// The lattice Hamiltonian of an empty square of `side`, 4 on the diagonal: for complex T
// in a field of `alpha` quanta a plaquette (Landau gauge), for real T without one.
template <class T>
Sparse<T> Lattice(int side, double alpha)
{
    const LatticeWalls walls{side, std::vector<std::uint8_t>(std::size_t(side) * side, 0)};
    MagneticLattice field;
    field.alpha = alpha;
    const PeierlsPhases phases(side, field, Gauge::LandauX);
    std::vector<Eigen::Triplet<T>> entries;
    for (int cell = 0; cell < side * side; ++cell)
        entries.emplace_back(cell, cell, T(4.0));
    ForPeierlsBonds(walls, phases, [&](int from, int to, Complex hop) {
        if constexpr (std::is_same_v<T, double>) {
            entries.emplace_back(to, from, -1.0);
            entries.emplace_back(from, to, -1.0);
        } else {
            entries.emplace_back(to, from, hop);
            entries.emplace_back(from, to, std::conj(hop));
        }
    });
    Sparse<T> h(side * side, side * side);
    h.setFromTriplets(entries.begin(), entries.end());
    return h;
}

// Q diag(levels) Q^H for a random unitary (orthogonal) Q.
template <class T>
Dense<T> Prescribed(const std::vector<double>& levels)
{
    const Eigen::Index n = Eigen::Index(levels.size());
    std::srand(5);
    const Eigen::HouseholderQR<Dense<T>> qr(Dense<T>::Random(n, n));
    const Dense<T> q = qr.householderQ() * Dense<T>::Identity(n, n);
    const Eigen::VectorXd d = Eigen::Map<const Eigen::VectorXd>(levels.data(), n);
    const Dense<T> a = q * d.cast<T>().asDiagonal() * q.adjoint();
    return 0.5 * (a + a.adjoint());
}

// Levels from 1 to about 20: a fourfold one at 2.5 and two pairs split by a billionth
// among the lowest, the rest spread out.
std::vector<double> Levels()
{
    std::vector<double> v{1.0, 1.7, 2.5, 2.5, 2.5, 2.5, 3.0, 3.0 * (1 + 1e-9), 3.4, 3.4 * (1 + 2e-9), 4.1, 4.6};
    for (int i = 0; i < 148; ++i)
        v.push_back(5.2 + 0.1 * i + 0.003 * std::sin(i));
    std::sort(v.begin(), v.end());
    return v;
}

struct Mode {
    std::string name;
    double sigma;
    int wanted;
    bool bNegative = false;
    bool bMagnitude = false;
};

// What the run must find: of the dense solver's levels, the `wanted` whose 1 / (level -
// sigma) the mode prefers (the negative mode only the negative ones), ascending.
std::vector<double> Expected(const Eigen::VectorXd& all, const Mode& m)
{
    std::vector<double> v(all.data(), all.data() + all.size());
    const auto theta = [&](double l) { return 1.0 / (l - m.sigma); };
    if (m.bNegative)
        v.erase(std::remove_if(v.begin(), v.end(), [&](double l) { return theta(l) >= 0.0; }), v.end());
    std::stable_sort(v.begin(), v.end(), [&](double a, double b) {
        if (m.bMagnitude)
            return std::abs(theta(a)) > std::abs(theta(b));
        return m.bNegative ? theta(a) < theta(b) : theta(a) > theta(b);
    });
    v.resize(std::min<std::size_t>(v.size(), std::size_t(m.wanted)));
    std::sort(v.begin(), v.end());
    return v;
}

BlockLanczosParams Params(const Mode& m)
{
    BlockLanczosParams p;
    p.wanted = m.wanted;
    p.block = 4; // as wide as the fourfold level, no wider
    p.basis = 36;
    p.bNegative = m.bNegative;
    p.bMagnitude = m.bMagnitude;
    return p;
}

template <class T>
double OffIdentity(const Dense<T>& y)
{
    if (y.cols() == 0)
        return 0.0;
    return (y.adjoint() * y - Dense<T>::Identity(y.cols(), y.cols())).cwiseAbs().maxCoeff();
}

// The run's levels, sigma + 1 / theta, against those expected, and its eigenpairs' residuals
// within what the tolerance allows: |H y - l y| <= tolerance |H - sigma I|.
template <class T, class M>
void Check(const M& h, const Eigen::VectorXd& all, const Mode& m, const BlockLanczosResultOf<T>& r, int found)
{
    const std::vector<double> want = Expected(all, m);
    ASSERT_EQ(r.theta.size(), found);
    ASSERT_EQ(r.vectors.cols(), found);
    std::vector<double> got;
    for (int i = 0; i < found; ++i)
        got.push_back(m.sigma + 1.0 / r.theta[i]);
    std::sort(got.begin(), got.end());
    if (found == int(want.size())) {
        for (int i = 0; i < found; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-10 * std::abs(want[i])) << "level " << i;
    } else {
        // Found only some of them: each must be one of them.
        for (const double l : got)
            EXPECT_TRUE(std::any_of(want.begin(), want.end(),
                                    [&](double w) { return std::abs(l - w) <= 1e-10 * std::abs(w); }))
                << l;
    }
    const double spread = std::max(std::abs(all[0] - m.sigma), std::abs(all[all.size() - 1] - m.sigma));
    for (int i = 0; i < found; ++i) {
        const double level = m.sigma + 1.0 / r.theta[i];
        const Dense<T> y = r.vectors.col(i);
        const double residual = (h * y - level * y).norm();
        EXPECT_LE(residual, 10 * 1e-10 * spread) << "vector " << i;
    }
    EXPECT_LT(OffIdentity<T>(r.vectors), 1e-12);
}

template <class T>
class BlockLanczosOn : public ::testing::Test {
};
using Scalars = ::testing::Types<double, Complex>;
TYPED_TEST_SUITE(BlockLanczosOn, Scalars);

// Three levels, two copies of the lowest: the Krylov space has ten dimensions, so its
// third block has only two columns' worth left, and its vectors come from Householder's
// QR instead of the Gram matrix's Cholesky factor. (A block finds at most as many copies
// of a level as it has columns: the certificate's counts find the rest.)
std::vector<double> ThreeLevels()
{
    std::vector<double> v(160, 3.0);
    std::fill(v.begin(), v.begin() + 2, 1.0);
    std::fill(v.begin() + 2, v.begin() + 80, 2.0);
    return v;
}

struct Problem {
    std::string name;
    std::vector<double> levels; // prescribed; none: the lattice
    std::vector<Mode> modes;
};

// The lattice's levels are in (0, 8); the prescribed ones in [1, 20]. Every cut between
// the levels found and the next falls in a clear gap, or inside a multiple level.
const Problem kProblems[] = {
    {"lattice",
     {},
     {{"lowest", -0.1, 10},
      {"below a shift", 2.0, 6, true},
      {"nearest a shift", 3.1, 8, false, true}}},
    {"prescribed",
     Levels(),
     {{"lowest", 0.5, 12},
      {"below a shift", 4.3, 9, true},
      {"fewer below than wanted", 2.0, 4, true},
      {"nearest a shift", 3.25, 8, false, true}}},
    {"three levels", ThreeLevels(), {{"lowest", 0.5, 6}, {"nearest a shift", 1.4, 6, false, true}}},
};

} // namespace

TYPED_TEST(BlockLanczosOn, EigenpairsAreTheDenseSolversInEveryMode)
{
    using T = TypeParam;
    for (const Problem& p : kProblems) {
        const Dense<T> h = p.levels.empty() ? Dense<T>(Lattice<T>(13, 0.07).toDense()) : Prescribed<T>(p.levels);
        const Eigen::SelfAdjointEigenSolver<Dense<T>> dense(h, Eigen::EigenvaluesOnly);
        const Eigen::VectorXd all = dense.eigenvalues();
        for (const Mode& m : p.modes) {
            SCOPED_TRACE(p.name + ", " + m.name);
            DenseSolver<T> op(h);
            ASSERT_TRUE(op.Factorize(m.sigma));
            BlockLanczosResultOf<T> r;
            std::vector<int> progress;
            BlockLanczos<T>(op, int(h.rows()), Params(m), Dense<T>(int(h.rows()), 0),
                            [&](int k) { progress.push_back(k); }, r);
            const int want = int(Expected(all, m).size());
            if (want == m.wanted) {
                EXPECT_TRUE(r.bConverged);
                Check<T>(h, all, m, r, want);
            } else {
                // The negative mode gives up once the space shows a level above the shift.
                EXPECT_FALSE(r.bConverged);
                EXPECT_LE(r.theta.size(), want);
                Check<T>(h, all, m, r, int(r.theta.size()));
            }
            EXPECT_GT(r.solves, 0);
            ASSERT_FALSE(progress.empty());
            EXPECT_EQ(progress.back(), int(r.theta.size()));
        }
    }
}

// A second run deflated by the vectors of a first, which split the fourfold level: it finds
// the rest of that level and the next ones, orthogonal to those it was given.
TYPED_TEST(BlockLanczosOn, DeflatedRunsFindTheNextLevelsOrthogonalToTheOld)
{
    using T = TypeParam;
    const Dense<T> h = Prescribed<T>(Levels());
    const Eigen::SelfAdjointEigenSolver<Dense<T>> dense(h, Eigen::EigenvaluesOnly);
    const Eigen::VectorXd all = dense.eigenvalues();
    DenseSolver<T> op(h);
    ASSERT_TRUE(op.Factorize(0.5));
    const int n = int(h.rows());

    BlockLanczosResultOf<T> first, second;
    StandardEigensolver().Lanczos(op, n, Params({"first", 0.5, 4}), Dense<T>(n, 0), nullptr, first);
    ASSERT_TRUE(first.bConverged);
    Check<T>(h, all, {"first", 0.5, 4}, first, 4);
    StandardEigensolver().Lanczos(op, n, Params({"second", 0.5, 6}), first.vectors, nullptr, second);
    ASSERT_TRUE(second.bConverged);
    // The levels 4 to 10: the last two of the fourfold level and both close pairs.
    const Eigen::VectorXd rest = all.tail(all.size() - 4);
    Check<T>(h, rest, {"second", 0.5, 6}, second, 6);
    EXPECT_LT((first.vectors.adjoint() * second.vectors).cwiseAbs().maxCoeff(), 1e-12);
    Dense<T> both(n, 10);
    both << first.vectors, second.vectors;
    EXPECT_LT(OffIdentity<T>(both), 1e-12);
}

// On a lattice of several slabs' rows, every thread count gives the same bits: a run in
// each mode, and one deflated by another.
TYPED_TEST(BlockLanczosOn, SameBitsForEveryThreadCount)
{
    using T = TypeParam;
    const Sparse<T> h = Lattice<T>(100, 0.001);
    const int n = int(h.rows());
    const std::vector<Mode> modes{{"lowest", -0.01, 6}, {"nearest a shift", 1.0, 6, false, true},
                                  {"below a shift", 0.5, 5, true}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        SparseSolver<T> op(h);
        ASSERT_TRUE(op.Factorize(m.sigma));
        const auto run = [&] {
            std::vector<BlockLanczosResultOf<T>> r(2);
            BlockLanczos<T>(op, n, Params(m), Dense<T>(n, 0), nullptr, r[0]);
            BlockLanczos<T>(op, n, Params(m), r[0].vectors, nullptr, r[1]);
            return r;
        };
        const std::vector<BlockLanczosResultOf<T>> one = [&] {
            PoolSize pool(1);
            return run();
        }();
        for (const BlockLanczosResultOf<T>& r : one) {
            EXPECT_TRUE(r.bConverged);
            EXPECT_EQ(r.theta.size(), m.wanted);
            EXPECT_LT(OffIdentity<T>(r.vectors), 1e-12);
        }
        EXPECT_LT((one[0].vectors.adjoint() * one[1].vectors).cwiseAbs().maxCoeff(), 1e-12);
        for (const int threads : ThreadCounts()) {
            PoolSize pool(threads);
            const std::vector<BlockLanczosResultOf<T>> again = run();
            for (int k = 0; k < 2; ++k) {
                EXPECT_EQ(again[k].theta, one[k].theta) << threads << " threads, run " << k;
                EXPECT_TRUE(again[k].vectors == one[k].vectors) << threads << " threads, run " << k;
                EXPECT_EQ(again[k].solves, one[k].solves) << threads << " threads, run " << k;
            }
        }
    }
}

namespace {

template <class T>
LowerMatrixOf<T> LowerOf(const Dense<T>& a)
{
    LowerMatrixOf<T> h;
    h.n = int(a.rows());
    h.colStart.push_back(0);
    for (int c = 0; c < h.n; ++c) {
        for (int r = c; r < h.n; ++r) {
            h.row.push_back(r);
            h.value.push_back(a(r, c));
        }
        h.colStart.push_back(int(h.row.size()));
    }
    return h;
}

} // namespace

// Every level of a matrix from its lower triangle: the prescribed ones, with orthonormal
// eigenvectors; a losing eigensolver drops the first of them.
TYPED_TEST(BlockLanczosOn, DenseLevelsAreThePrescribedOnes)
{
    using T = TypeParam;
    const std::vector<double> levels = Levels();
    const Dense<T> a = Prescribed<T>(levels);
    const LowerMatrixOf<T> h = LowerOf(a);
    Eigen::VectorXd lambda;
    Dense<T> vectors;
    ASSERT_TRUE(StandardEigensolver().AllLevels(h, lambda, vectors));
    ASSERT_EQ(lambda.size(), Eigen::Index(levels.size()));
    for (std::size_t i = 0; i < levels.size(); ++i)
        EXPECT_NEAR(lambda[Eigen::Index(i)], levels[i], 1e-13 * levels.back()) << i;
    EXPECT_LT(OffIdentity<T>(vectors), 1e-12);
    EXPECT_LT((a * vectors - vectors * lambda.asDiagonal()).cwiseAbs().maxCoeff(), 1e-12 * levels.back());

    LosingEigensolver losing(1);
    Eigen::VectorXd lost;
    Dense<T> lostVectors;
    ASSERT_TRUE(losing.AllLevels(h, lost, lostVectors));
    EXPECT_EQ(lost, lambda.tail(lambda.size() - 1));
    EXPECT_EQ(lostVectors.cols(), vectors.cols() - 1);
    EXPECT_EQ(losing.Lost(), 1);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The block Lanczos method's tall products against Eigen's plain (adjoint) ones, real and
// complex: a Gram-Schmidt pass that subtracts and projects in one sweep, the triangular
// division that gives the next Gram matrix as it goes, and the plain inner products,
// subtractions and rotations on either side of the narrow kernels' width, on shapes with
// partial slabs and empty bases; the same bits for every thread count.
#include <gtest/gtest.h>

#include <Eigen/Core>

#include <cmath>
#include <complex>
#include <vector>

#include "exact/detail/tall_products.h"
#include "support/thread_counts.h"

using namespace veltrim::detail;

namespace {

// max |a - b| against the largest |b|.
template <class M>
double Off(const M& a, const M& b)
{
    EXPECT_EQ(a.rows(), b.rows());
    EXPECT_EQ(a.cols(), b.cols());
    if (a.size() == 0)
        return 0.0;
    return (a - b).cwiseAbs().maxCoeff() / std::max(1e-300, b.cwiseAbs().maxCoeff());
}

struct Shape {
    int rows;  // several slabs of 4096 and a partial one, or less than one
    int s1, s2; // columns subtracted
    int a1, a2; // columns projected on (-1: no product asked for)
    int w;      // columns of the block
};

const Shape kShapes[] = {
    {10007, 0, 0, -1, 6, 4},  // projection only
    {10007, 3, 12, 3, 12, 4}, // a full pass with deflated vectors: subtract and project again
    {9000, 0, 20, 0, 20, 4},  // no deflated vectors (an empty first basis)
    {4096, 8, 0, -1, -1, 4},  // subtraction alone, one full slab
    {777, 2, 5, 2, 5, 3},     // less than a slab, odd widths
    {20000, 0, 40, -1, 40, 16}, // the widest block the narrow kernels take
};

template <class M>
struct Out {
    M w, p1, p2, gram;
};

template <class M>
Out<M> Project(const Shape& s, const M& s1, const M& c1, const M& s2, const M& c2, const M& w0, const M& a1,
               const M& a2)
{
    Out<M> o;
    o.w = w0;
    TallProject(s1, c1, s2, c2, o.w, a1, a2, s.a1 >= 0 ? &o.p1 : nullptr, s.a2 >= 0 ? &o.p2 : nullptr, o.gram);
    return o;
}

template <class T>
class TallProducts : public ::testing::Test {
};
using Scalars = ::testing::Types<double, std::complex<double>>;
TYPED_TEST_SUITE(TallProducts, Scalars);

} // namespace

TYPED_TEST(TallProducts, OnePassOfGramSchmidtIsTheProductsApart)
{
    using MatrixXd = TallMatrixOf<TypeParam>;
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(::testing::Message() << "rows " << s.rows << " s " << s.s1 << "+" << s.s2 << " w " << s.w);
        std::srand(7);
        const MatrixXd s1 = MatrixXd::Random(s.rows, s.s1), s2 = MatrixXd::Random(s.rows, s.s2);
        const MatrixXd c1 = MatrixXd::Random(s.s1, s.w), c2 = MatrixXd::Random(s.s2, s.w);
        const MatrixXd a1 = MatrixXd::Random(s.rows, std::max(0, s.a1)), a2 = MatrixXd::Random(s.rows, std::max(0, s.a2));
        const MatrixXd w0 = MatrixXd::Random(s.rows, s.w);

        const MatrixXd w = w0 - s1 * c1 - s2 * c2;
        const Out<MatrixXd> first = [&] {
            PoolSize pool(1);
            return Project(s, s1, c1, s2, c2, w0, a1, a2);
        }();
        EXPECT_LT(Off<MatrixXd>(first.w, w), 1e-13);
        EXPECT_LT(Off<MatrixXd>(first.gram, w.adjoint() * w), 1e-13);
        // A column's own product is real to the last bit, as the Cholesky factor of the
        // Gram matrix takes it.
        EXPECT_EQ(Eigen::VectorXd(first.gram.diagonal().imag()), Eigen::VectorXd::Zero(s.w));
        if (s.a1 >= 0) {
            EXPECT_LT(Off<MatrixXd>(first.p1, a1.adjoint() * w), 1e-13);
        }
        if (s.a2 >= 0) {
            EXPECT_LT(Off<MatrixXd>(first.p2, a2.adjoint() * w), 1e-13);
        }

        for (const int threads : ThreadCounts()) {
            PoolSize pool(threads);
            const Out<MatrixXd> again = Project(s, s1, c1, s2, c2, w0, a1, a2);
            EXPECT_EQ(again.w, first.w) << threads << " threads";
            EXPECT_EQ(again.gram, first.gram) << threads << " threads";
            EXPECT_EQ(again.p1, first.p1) << threads << " threads";
            EXPECT_EQ(again.p2, first.p2) << threads << " threads";
        }
    }
}

TYPED_TEST(TallProducts, DivisionByATriangleGivesTheNewGramMatrix)
{
    using MatrixXd = TallMatrixOf<TypeParam>;
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(::testing::Message() << "rows " << s.rows << " w " << s.w);
        std::srand(11);
        const MatrixXd b0 = MatrixXd::Random(s.rows, s.w);
        MatrixXd r = MatrixXd::Random(s.w, s.w).template triangularView<Eigen::Upper>();
        r.diagonal().array() = (r.diagonal().array().abs() + 2.0).template cast<TypeParam>();
        const MatrixXd want = b0 * r.template triangularView<Eigen::Upper>().solve(MatrixXd::Identity(s.w, s.w));
        MatrixXd first, gram;
        {
            PoolSize pool(1);
            first = b0;
            TallSolveUpper(first, r, &gram);
        }
        EXPECT_LT(Off<MatrixXd>(first, want), 1e-13);
        EXPECT_LT(Off<MatrixXd>(gram, want.adjoint() * want), 1e-13);
        for (const int threads : ThreadCounts()) {
            PoolSize pool(threads);
            MatrixXd b = b0, g;
            TallSolveUpper(b, r, &g);
            EXPECT_EQ(b, first) << threads << " threads";
            EXPECT_EQ(g, gram) << threads << " threads";
        }
    }
}

namespace {

struct Plain {
    int rows;
    int a;     // columns of the tall left factor
    int b;     // columns of the other one: up to 16 the narrow kernels, beyond Eigen's products
    int first; // TallRotate: the first column rotated
};

const Plain kPlain[] = {
    {10007, 20, 8, 0},  // the basis against a block, a partial slab
    {10007, 5, 16, 3},  // the widest narrow block
    {9000, 12, 17, 0},  // just past it
    {4096, 3, 1, 1},    // one full slab, a single column
    {777, 9, 30, 2},    // less than a slab, wide
    {3, 2, 2, 0},       // fewer rows than a vector holds
};

} // namespace

TYPED_TEST(TallProducts, InnerProductsSubtractionsAndRotationsAreThePlainOnes)
{
    using MatrixXd = TallMatrixOf<TypeParam>;
    for (const Plain& s : kPlain) {
        SCOPED_TRACE(::testing::Message() << "rows " << s.rows << " a " << s.a << " b " << s.b);
        std::srand(13);
        const MatrixXd a = MatrixXd::Random(s.rows, s.a), b = MatrixXd::Random(s.rows, s.b);
        const MatrixXd c = MatrixXd::Random(s.a, s.b);
        // The rotation keeps b columns (at most as many as it rotates) of v's last a.
        const int keep = std::min(s.a, s.b);
        const MatrixXd v0 = MatrixXd::Random(s.rows, s.first + s.a), y = MatrixXd::Random(s.a, keep);
        MatrixXd rotated = v0;
        rotated.middleCols(s.first, keep) = v0.middleCols(s.first, s.a) * y;

        struct Results {
            MatrixXd inner, subtracted, rotated;
        };
        const auto run = [&] {
            Results o;
            TallInner<TypeParam>(a, b, o.inner);
            o.subtracted = b;
            TallSubtract<TypeParam>(a, c, o.subtracted);
            o.rotated = v0;
            TallRotate<TypeParam>(o.rotated, y, s.first);
            return o;
        };
        const Results first = [&] {
            PoolSize pool(1);
            return run();
        }();
        EXPECT_LT(Off<MatrixXd>(first.inner, a.adjoint() * b), 1e-13);
        EXPECT_LT(Off<MatrixXd>(first.subtracted, b - a * c), 1e-13);
        EXPECT_LT(Off<MatrixXd>(first.rotated.middleCols(s.first, keep), rotated.middleCols(s.first, keep)), 1e-13);
        EXPECT_EQ(first.rotated.leftCols(s.first), v0.leftCols(s.first));
        for (const int threads : ThreadCounts()) {
            PoolSize pool(threads);
            const Results again = run();
            EXPECT_EQ(again.inner, first.inner) << threads << " threads";
            EXPECT_EQ(again.subtracted, first.subtracted) << threads << " threads";
            EXPECT_EQ(again.rotated, first.rotated) << threads << " threads";
        }
    }
}

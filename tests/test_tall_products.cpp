// SPDX-License-Identifier: GPL-3.0-or-later
// The block Lanczos method's tall products against Eigen's plain ones: a Gram-Schmidt pass
// that subtracts and projects in one sweep, and the triangular division that gives the
// next Gram matrix as it goes, on shapes with partial slabs and empty bases; the same
// bits for every thread count.
#include <gtest/gtest.h>

#include <Eigen/Core>

#include <cmath>
#include <vector>

#include "exact/detail/tall_products.h"
#include "support/thread_counts.h"

using namespace veltrim::detail;
using Eigen::MatrixXd;

namespace {

// max |a - b| against the largest |b|.
double Off(const MatrixXd& a, const MatrixXd& b)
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

struct Out {
    MatrixXd w, p1, p2, gram;
};

Out Project(const Shape& s, const MatrixXd& s1, const MatrixXd& c1, const MatrixXd& s2, const MatrixXd& c2,
            const MatrixXd& w0, const MatrixXd& a1, const MatrixXd& a2)
{
    Out o;
    o.w = w0;
    TallProject(s1, c1, s2, c2, o.w, a1, a2, s.a1 >= 0 ? &o.p1 : nullptr, s.a2 >= 0 ? &o.p2 : nullptr, o.gram);
    return o;
}

} // namespace

TEST(TallProducts, OnePassOfGramSchmidtIsTheProductsApart)
{
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(::testing::Message() << "rows " << s.rows << " s " << s.s1 << "+" << s.s2 << " w " << s.w);
        std::srand(7);
        const MatrixXd s1 = MatrixXd::Random(s.rows, s.s1), s2 = MatrixXd::Random(s.rows, s.s2);
        const MatrixXd c1 = MatrixXd::Random(s.s1, s.w), c2 = MatrixXd::Random(s.s2, s.w);
        const MatrixXd a1 = MatrixXd::Random(s.rows, std::max(0, s.a1)), a2 = MatrixXd::Random(s.rows, std::max(0, s.a2));
        const MatrixXd w0 = MatrixXd::Random(s.rows, s.w);

        const MatrixXd w = w0 - s1 * c1 - s2 * c2;
        const Out first = [&] {
            PoolSize pool(1);
            return Project(s, s1, c1, s2, c2, w0, a1, a2);
        }();
        EXPECT_LT(Off(first.w, w), 1e-13);
        EXPECT_LT(Off(first.gram, w.transpose() * w), 1e-13);
        if (s.a1 >= 0) {
            EXPECT_LT(Off(first.p1, a1.transpose() * w), 1e-13);
        }
        if (s.a2 >= 0) {
            EXPECT_LT(Off(first.p2, a2.transpose() * w), 1e-13);
        }

        for (const int threads : ThreadCounts()) {
            PoolSize pool(threads);
            const Out again = Project(s, s1, c1, s2, c2, w0, a1, a2);
            EXPECT_EQ(again.w, first.w) << threads << " threads";
            EXPECT_EQ(again.gram, first.gram) << threads << " threads";
            EXPECT_EQ(again.p1, first.p1) << threads << " threads";
            EXPECT_EQ(again.p2, first.p2) << threads << " threads";
        }
    }
}

TEST(TallProducts, DivisionByATriangleGivesTheNewGramMatrix)
{
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(::testing::Message() << "rows " << s.rows << " w " << s.w);
        std::srand(11);
        const MatrixXd b0 = MatrixXd::Random(s.rows, s.w);
        MatrixXd r = MatrixXd::Random(s.w, s.w).triangularView<Eigen::Upper>();
        r.diagonal().array() = r.diagonal().array().abs() + 2.0;
        const MatrixXd want = b0 * r.triangularView<Eigen::Upper>().solve(MatrixXd::Identity(s.w, s.w));
        MatrixXd first, gram;
        {
            PoolSize pool(1);
            first = b0;
            TallSolveUpper(first, r, &gram);
        }
        EXPECT_LT(Off(first, want), 1e-13);
        EXPECT_LT(Off(gram, want.transpose() * want), 1e-13);
        for (const int threads : ThreadCounts()) {
            PoolSize pool(threads);
            MatrixXd b = b0, g;
            TallSolveUpper(b, r, &g);
            EXPECT_EQ(b, first) << threads << " threads";
            EXPECT_EQ(g, gram) << threads << " threads";
        }
    }
}

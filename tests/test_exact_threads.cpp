// SPDX-License-Identifier: GPL-3.0-or-later
// The exact solver on the worker pool: the solves with the factor and the whole
// computation give the same bits for every thread count, the solves are solves, and a
// factor whose tree cannot be split is still solved right.
#include <gtest/gtest.h>

#include <Eigen/Cholesky>
#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "exact/detail/dissection.h"
#include "lattice/lattice_matrix.h"
#include "exact/lowest_states.h"
#include "exact/shift_solver.h"
#include "exact/detail/supernodal_solve.h"
#include "support/lattices.h"
#include "support/thread_counts.h"

using namespace veltrim::detail;

namespace {

// max |(H - sigma) y - x| for the lower triangle the solvers factorise.
double Misfit(const LowerMatrix& h, double sigma, const double* y, const double* x)
{
    // Only the lower triangle is stored, so an entry off the diagonal counts twice: at (r, c) for
    // out[r] and, by symmetry, at (c, r) for out[c]. A diagonal entry counts once.
    std::vector<double> out(std::size_t(h.n), 0.0);
    for (int c = 0; c < h.n; ++c)
        for (int p = h.colStart[c]; p < h.colStart[c + 1]; ++p) {
            const int r = h.row[p];
            // The shift comes off stored diagonal entries only, so a column needs its diagonal
            // entry in the matrix even where that is zero.
            const double v = h.value[p] - (r == c ? sigma : 0.0);
            out[r] += v * y[c];
            if (r != c)
                out[c] += v * y[r];
        }
    double worst = 0.0;
    for (int i = 0; i < h.n; ++i)
        worst = std::max(worst, std::fabs(out[i] - x[i]));
    return worst;
}

// A supernodal factor with one column a supernode, from a dense Cholesky factor of the
// lattice matrix (numbered by `order`) and its structure found by symbolic elimination.
struct ColumnFactor {
    // super holds the first column of each supernode, pi the start of its row numbers in rows, px
    // the start of its values in x. Each of the three ends with a closing entry.
    std::vector<int> super, pi, px, rows;
    std::vector<double> x;
    // Points into the vectors above, so it holds only while this object lives and they keep their
    // storage. The view of a copy would still point at the source.
    SupernodalFactor view;
};

void Factor(const LatticeWalls& walls, const std::vector<int>& order, double sigma, ColumnFactor& f)
{
    const LowerMatrix h = AssembleLatticeMatrix(walls, order);
    const int n = h.n;
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(n, n);
    std::vector<std::vector<char>> filled(n, std::vector<char>(n, 0));
    for (int c = 0; c < n; ++c)
        for (int p = h.colStart[c]; p < h.colStart[c + 1]; ++p) {
            a(h.row[p], c) = a(c, h.row[p]) = h.value[p] - (h.row[p] == c ? sigma : 0.0);
            filled[c][h.row[p]] = 1; // filled[column][row]
        }
    // Eliminating column k couples each pair of rows below its diagonal: if column 0 holds rows 1
    // and 5, column 1 gains row 5. k must ascend, because fill put into column j has to be there
    // when k reaches j.
    for (int k = 0; k < n; ++k)
        for (int i = k + 1; i < n; ++i)
            if (filled[k][i])
                for (int j = k + 1; j < i; ++j)
                    if (filled[k][j])
                        filled[j][i] = 1;
    // The factor exists only if H - sigma is positive definite, so sigma has to lie below the
    // lowest eigenvalue of H.
    const Eigen::MatrixXd l = a.llt().matrixL();
    f = ColumnFactor();
    f.super.resize(n + 1);
    f.pi.assign(1, 0);
    for (int j = 0; j < n; ++j) {
        f.super[j] = j;
        // The structure decides what is stored, not the value, so an entry that comes out as zero
        // keeps its place. Rows ascend, with the diagonal first.
        for (int i = j; i < n; ++i)
            if (i == j || filled[j][i]) {
                f.rows.push_back(i);
                f.x.push_back(l(i, j));
            }
        f.pi.push_back(int(f.rows.size()));
    }
    f.super[n] = n;
    // A supernode of one column has one value for each row number, so both offsets agree.
    f.px = f.pi;
    // Taken last, since push_back may move the storage and leave earlier pointers dangling.
    f.view = {n, n, f.super.data(), f.pi.data(), f.px.data(), f.rows.data(), f.x.data()};
}

TEST(ExactThreads, ColumnFactorsSplitWhereTheyCanAndSolveEitherWay)
{
    const int side = 14;
    const int n = side * side;
    const double sigma = 1e-3;
    std::vector<int> shuffled(n);
    for (int i = 0; i < n; ++i)
        shuffled[i] = i;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    struct Case {
        const char* name;
        std::vector<int> order;
        bool bSplits;
    };
    const Case cases[] = {
        {"nested dissection", NestedDissectionOrder(side), true},
        {"row by row", {}, true},      // a chain: one subtree below a long run of separators
        {"shuffled", shuffled, false}, // its tree is not postordered: one supernode at a time
    };
    std::vector<int> identity(n);
    for (int i = 0; i < n; ++i)
        identity[i] = i;
    // Four right-hand sides of n = 196 values stand one after another, so column b starts at b *
    // n: 0, 196, 392, 588.
    std::vector<double> x(std::size_t(4) * n);
    for (int i = 0; i < 4 * n; ++i)
        x[i] = std::sin(0.37 * i);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColumnFactor f;
        Factor(Lopsided(side), c.order, sigma, f);
        const LowerMatrix h = AssembleLatticeMatrix(Lopsided(side), c.order);
        // The result of the first thread count is measured against the matrix; the later ones must
        // equal it exactly and so need no misfit of their own.
        std::vector<double> first;
        for (int threads : ThreadCounts()) {
            PoolSize pool(threads);
            SupernodalSolver solver;
            solver.Plan(f.view);
            // Whether the tree splits is expected to depend on the order alone, so the answer is
            // the same at each thread count.
            EXPECT_EQ(solver.Subtrees() > 0, c.bSplits);
            std::vector<double> y(x.size());
            // The factor is already in the numbering of h, so the identity order keeps x and y in
            // the numbering that Misfit uses.
            solver.Solve(x.data(), y.data(), 4, identity.data());
            if (first.empty()) {
                first = y;
                for (int b = 0; b < 4; ++b)
                    EXPECT_LT(Misfit(h, sigma, y.data() + std::size_t(b) * n, x.data() + std::size_t(b) * n), 1e-9);
            } else {
                EXPECT_EQ(y, first) << threads << " threads";
            }
        }
    }
}

TEST(ExactThreads, BlockSolvesSolveAndAgreeForEveryThreadCount)
{
    // Large enough that the separators above the subtrees are split too.
    const int side = 200;
    const LatticeWalls walls = Lopsided(side);
    const LowerMatrix h = AssembleLatticeMatrix(walls, NestedDissectionOrder(side));
    const int n = h.n;
    const double sigma = 1e-4;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    // Eight columns are filled once; a narrower block takes the leading ones, so width 3 solves
    // columns 0 to 2.
    std::vector<double> x(std::size_t(8) * n);
    for (double& v : x)
        v = uniform(rng);

    const int widths[] = {1, 2, 3, 4, 8};
    // One reference for each width: results are compared between thread counts, not between
    // widths, where rounding may differ.
    std::vector<double> first[std::size(widths)];
    for (int threads : ThreadCounts()) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        PoolSize pool(threads);
        // A new solver under each pool size, so the factorisation is repeated too and a difference
        // in its bits would show in the solutions.
        std::unique_ptr<ShiftSolver> solver = NewCholmodSolver(h);
        ASSERT_TRUE(solver->Factorize(sigma));
        for (std::size_t w = 0; w < std::size(widths); ++w) {
            const int cols = widths[w];
            SCOPED_TRACE("right-hand sides " + std::to_string(cols));
            std::vector<double> y(std::size_t(cols) * n);
            solver->SolveBlock(x.data(), y.data(), cols);
            if (first[w].empty()) {
                first[w] = y;
                for (int b = 0; b < cols; ++b)
                    EXPECT_LT(Misfit(h, sigma, y.data() + std::size_t(b) * n, x.data() + std::size_t(b) * n), 1e-9)
                        << "column " << b;
            } else {
                EXPECT_EQ(y, first[w]);
            }
        }
    }
}

TEST(ExactThreads, LowestStatesAreTheSameBitsForEveryThreadCount)
{
    ExactOptions opt;
    opt.states = 6;
    opt.engine = ExactEngine::Supernodal;
    // states == 0 marks that no reference has been kept yet; the first round fills it and skips
    // the comparisons.
    ExactStates first;
    for (int threads : ThreadCounts()) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        PoolSize pool(threads);
        ExactStates s;
        ASSERT_EQ(ComputeLowestStates(Lopsided(170), opt, s), ExactResult::Ok);
        if (first.states == 0) {
            first = s;
            for (int e = 0; e < s.states; ++e)
                EXPECT_LT(s.residual[e], 1e-8) << "state " << e;
            continue;
        }
        EXPECT_EQ(s.lambda, first.lambda);
        EXPECT_EQ(s.vectors, first.vectors);
        EXPECT_EQ(s.residual, first.residual);
        // The number of solves must agree as well, so the iteration may not take a longer or
        // shorter path with other thread counts.
        EXPECT_EQ(s.solves, first.solves);
    }
}

} // namespace

// The exact solver on the worker pool: the solves with the factor and the whole
// computation give the same bits for every thread count, and the solves are solves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "exact/dissection.h"
#include "exact/lattice_matrix.h"
#include "exact/lowest_states.h"
#include "exact/shift_solver.h"
#include "support/thread_counts.h"

namespace {

// A room with walls across it, so the factor's tree is lopsided: its subtrees differ in
// size and the separators above them in shape.
LatticeWalls Rooms(int n)
{
    LatticeWalls w;
    w.side = n;
    w.wall.assign(std::size_t(n) * n, 0);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const bool across = r == n / 3 && c > n / 5;
            const bool down = c == 2 * n / 3 && r > n / 2 && r < n - 4;
            w.wall[std::size_t(r) * n + c] = across || down;
        }
    return w;
}

// (H - sigma) y for the lower triangle the solver factorises.
std::vector<double> Apply(const LowerMatrix& h, double sigma, const double* y)
{
    std::vector<double> out(std::size_t(h.n), 0.0);
    for (int c = 0; c < h.n; ++c)
        for (int p = h.colStart[c]; p < h.colStart[c + 1]; ++p) {
            const int r = h.row[p];
            const double v = h.value[p] - (r == c ? sigma : 0.0);
            out[r] += v * y[c];
            if (r != c)
                out[c] += v * y[r];
        }
    return out;
}

TEST(ExactThreads, BlockSolvesSolveAndAgreeForEveryThreadCount)
{
    const int side = 120;
    const LatticeWalls walls = Rooms(side);
    const LowerMatrix h = AssembleLatticeMatrix(walls, NestedDissectionOrder(side));
    const int n = h.n;
    const double sigma = 1e-4;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> x(std::size_t(8) * n);
    for (double& v : x)
        v = uniform(rng);

    for (int cols : {1, 2, 4, 8}) {
        SCOPED_TRACE("right-hand sides " + std::to_string(cols));
        std::vector<double> first;
        for (int threads : ThreadCounts()) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            PoolSize pool(threads);
            std::unique_ptr<ShiftSolver> solver = NewCholmodSolver(h);
            ASSERT_TRUE(solver->Factorize(sigma));
            std::vector<double> y(std::size_t(cols) * n);
            solver->SolveBlock(x.data(), y.data(), cols);
            if (first.empty()) {
                first = y;
                for (int b = 0; b < cols; ++b) {
                    const std::vector<double> back = Apply(h, sigma, y.data() + std::size_t(b) * n);
                    double worst = 0.0;
                    for (int i = 0; i < n; ++i)
                        worst = std::max(worst, std::fabs(back[i] - x[std::size_t(b) * n + i]));
                    EXPECT_LT(worst, 1e-9) << "column " << b;
                }
            } else {
                EXPECT_EQ(y, first);
            }
        }
    }
}

TEST(ExactThreads, LowestStatesAreTheSameBitsForEveryThreadCount)
{
    ExactOptions opt;
    opt.states = 6;
    opt.engine = ExactEngine::CholmodBlock;
    ExactStates first;
    for (int threads : ThreadCounts()) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        PoolSize pool(threads);
        ExactStates s;
        ASSERT_EQ(ComputeLowestStates(Rooms(170), opt, s), ExactResult::Ok);
        if (first.states == 0) {
            first = s;
            for (int e = 0; e < s.states; ++e)
                EXPECT_LT(s.residual[e], 1e-8) << "state " << e;
            continue;
        }
        EXPECT_EQ(s.lambda, first.lambda);
        EXPECT_EQ(s.vectors, first.vectors);
        EXPECT_EQ(s.residual, first.residual);
        EXPECT_EQ(s.solves, first.solves);
    }
}

} // namespace

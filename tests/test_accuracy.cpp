// SPDX-License-Identifier: GPL-3.0-or-later
// The solver against an independent dense solver (Eigen): the stored inverse against a
// dense double inverse of H, and the converged energies against the lowest eigenvalues
// of H from a dense symmetric eigensolver, scaled by (N+1)^2/pi^2.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

#include "literal/solver_case.h"
#include "solver/inversion.h"
#include "solver/iteration.h"
#include "solver/rayleigh_ritz.h"

using namespace veltrim::detail;

namespace {

constexpr int N = 30;

// Cell (i, j) is unknown j*N + i: one lattice row per block, as the inverse is stored.
int Index(int i, int j) { return j * N + i; }

Eigen::MatrixXd DenseHamiltonian(const SolverArrays& a)
{
    Eigen::MatrixXd h = Eigen::MatrixXd::Zero(N * N, N * N);
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i) {
            h(Index(i, j), Index(i, j)) = a.diagonal[j][i];
            if (i + 1 < N)
                h(Index(i, j), Index(i + 1, j)) = h(Index(i + 1, j), Index(i, j)) = a.couplingX[j][i];
            if (j + 1 < N)
                h(Index(i, j), Index(i, j + 1)) = h(Index(i, j + 1), Index(i, j)) = a.couplingY[j][i];
        }
    return h;
}

float Ulp(float x) { return std::nextafter(std::fabs(x), INFINITY) - std::fabs(x); }

struct Shape {
    const char* name;
    Walls walls;
    int k;
    int passes;
};

class Accuracy : public ::testing::TestWithParam<Shape> {
protected:
    void SetUp() override
    {
        a = NewArrays(0);
        Assemble(*a, N, GetParam().walls);
        h = DenseHamiltonian(*a); // before the inversion sets row N-1 of couplingY
        InvertBlocks(N, a->diagonal, a->couplingX, a->couplingY, a->Inversion(), nullptr);
    }
    std::unique_ptr<SolverArrays> a;
    Eigen::MatrixXd h;
};

TEST_P(Accuracy, StoredInverseAgreesWithADenseInverseToAboutOneFloatUlp)
{
    const Eigen::MatrixXd g = h.llt().solve(Eigen::MatrixXd::Identity(N * N, N * N));
    double worst = 0.0;
    for (int bi = 0; bi < N; ++bi)
        for (int bj = bi; bj < N; ++bj) {
            const FloatBlock& block = a->inverseBlocks[BlockIndex(N, bi, bj)];
            for (int r = 0; r < N; ++r)
                for (int c = 0; c < N; ++c) {
                    const double exact = g(Index(r, bi), Index(c, bj));
                    const double err = std::fabs(double(block[r][c]) - exact);
                    // Entries far below the largest are compared on the scale of the block.
                    const float scale = std::max(std::fabs(float(exact)), 1e-6f);
                    worst = std::max(worst, err / Ulp(scale));
                }
        }
    // Half an ulp is the rounding to float itself; the rest comes from the rounded blocks
    // that the recurrence reads back.
    EXPECT_LE(worst, 2.0) << "largest error in float ulps";
}

TEST_P(Accuracy, ConvergedEnergiesAreTheLowestEigenvalues)
{
    const int k = GetParam().k;
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> dense(h, Eigen::EigenvaluesOnly);
    const Eigen::VectorXd lambda = dense.eigenvalues(); // ascending
    BuildBlockTables(N, a->blockNumber, a->transposeFlag);
    SetStartVectors(N, k, a->basis);
    for (int pass = 0; pass < GetParam().passes; ++pass) {
        NormalizeBasis(N, k, a->basis);
        for (int r = 0; r < N; ++r)
            MultiplyInverseRow(N, k, r, a->inverseBlocks, a->blockNumber, a->transposeFlag, a->basis, a->image);
        RayleighRitzStep(a->basis, a->image, N, k);
    }
    NormalizeBasis(N, k, a->basis);
    EstimateEnergies(N, k, a->basis, a->cell, a->diagonal, a->couplingX, a->couplingY, a->energy);
    const double scale = double((N + 1) * (N + 1)) / (M_PI * M_PI);
    for (int e = 0; e < k; ++e) {
        const double expected = lambda[e] * scale;
        EXPECT_NEAR(a->energy[e], expected, 1e-6 * expected) << "state " << e;
        if (e > 0) {
            EXPECT_GE(a->energy[e], a->energy[e - 1] - 1e-6 * expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Accuracy,
                         ::testing::Values(Shape{"Empty", Walls::None, 5, 150}, Shape{"Irregular", Walls::Irregular, 10, 150}),
                         [](const auto& info) { return std::string(info.param.name); });

// A wall cell is all but cut off: its own entry is 1/4, its entries with other cells tiny.
TEST(WallCell, IsAlmostIsolated)
{
    auto a = NewArrays(0);
    SetWalls(*a, N, Walls::Irregular);
    const int wi = 5, wj = 3;
    ASSERT_EQ(a->cell[wi][wj], CELL_WALL);
    AssembleHamiltonian(N, a->cell, a->diagonal, a->couplingX, a->couplingY);
    InvertBlocks(N, a->diagonal, a->couplingX, a->couplingY, a->Inversion(), nullptr);
    EXPECT_NEAR(a->inverseBlocks[BlockIndex(N, wj, wj)][wi][wi], 0.25, 0.25e-8);
    double largest = 0.0;
    for (int bj = wj; bj < N; ++bj)
        for (int c = 0; c < N; ++c)
            if (bj != wj || c != wi)
                largest = std::max(largest, std::fabs(double(a->inverseBlocks[BlockIndex(N, wj, bj)][wi][c])));
    for (int bi = 0; bi <= wj; ++bi)
        for (int r = 0; r < N; ++r)
            if (bi != wj || r != wi)
                largest = std::max(largest, std::fabs(double(a->inverseBlocks[BlockIndex(N, bi, wj)][r][wi])));
    EXPECT_LT(largest, 1e-8);
}

} // namespace

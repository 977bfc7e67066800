// The exact solver: the lattice matrix against the window's assembly, the lowest states
// against the empty lattice's closed form and a dense eigensolver, and what it promises
// about its vectors (unit length, sign, residuals).
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "exact/dissection.h"
#include "exact/lattice_matrix.h"
#include "exact/lowest_states.h"
#include "solver/hamiltonian.h"

namespace {

LatticeWalls Empty(int n)
{
    LatticeWalls w;
    w.side = n;
    w.wall.assign(std::size_t(n) * n, 0);
    return w;
}

// An L-shaped room with a pillar and a wall on the border: no symmetry left, so no two
// lowest states share an energy.
LatticeWalls Walled(int n)
{
    LatticeWalls w = Empty(n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const bool corner = r < n / 3 && c >= n - n / 2;
            const bool pillar = r >= n / 2 && r < n / 2 + 3 && c >= n / 4 && c < n / 4 + 2;
            const bool edge = c == 0 && r >= n - 6;
            w.wall[std::size_t(r) * n + c] = corner || pillar || edge;
        }
    return w;
}

// The m^2 + n^2 levels of the empty lattice: 4 - 2cos(m pi/(N+1)) - 2cos(n pi/(N+1)).
std::vector<double> ClosedForm(int n, int k)
{
    const double pi = 3.14159265358979323846;
    std::vector<double> v;
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b)
            v.push_back(4.0 - 2.0 * std::cos(a * pi / (n + 1)) - 2.0 * std::cos(b * pi / (n + 1)));
    std::sort(v.begin(), v.end());
    v.resize(std::size_t(k));
    return v;
}

Eigen::MatrixXd Dense(const LatticeWalls& w)
{
    const int n = w.side * w.side;
    Eigen::MatrixXd h(n, n);
    Eigen::VectorXd e = Eigen::VectorXd::Zero(n);
    for (int i = 0; i < n; ++i) {
        e[i] = 1.0;
        ApplyLatticeMatrix(w, e.data(), h.col(i).data());
        e[i] = 0.0;
    }
    return h;
}

void ExpectUnitAndSigned(const ExactStates& s)
{
    const std::size_t cells = std::size_t(s.side) * s.side;
    for (int e = 0; e < s.states; ++e) {
        const double* v = s.vectors.data() + e * cells;
        double norm2 = 0.0, largest = 0.0;
        for (std::size_t i = 0; i < cells; ++i) {
            norm2 += v[i] * v[i];
            if (std::fabs(v[i]) > std::fabs(largest))
                largest = v[i];
        }
        EXPECT_NEAR(norm2, 1.0, 1e-12) << "state " << e;
        EXPECT_GT(largest, 0.0) << "state " << e;
    }
}

} // namespace

TEST(ExactMatrix, IsTheWindowsHamiltonianInAnyOrder)
{
    // The window's arrays for a walled 30 x 30 lattice, written out as H x.
    const int n = 30;
    const LatticeWalls w = Walled(n);
    struct Arrays {
        CellMap cell;
        Block diagonal;
        double couplingX[MAX_SIDE][MAX_SIDE - 1];
        Block couplingY;
    };
    auto a = std::make_unique<Arrays>();
    CellMap* cell = &a->cell;
    Block* diagonal = &a->diagonal;
    auto& couplingX = a->couplingX;
    Block* couplingY = &a->couplingY;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            (*cell)[c][r] = w.wall[std::size_t(r) * n + c] ? CELL_WALL : CELL_FREE;
    AssembleHamiltonian(n, *cell, *diagonal, couplingX, *couplingY);
    Eigen::MatrixXd h = Eigen::MatrixXd::Zero(n * n, n * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            h(j * n + i, j * n + i) = (*diagonal)[j][i];
            if (i + 1 < n)
                h(j * n + i, j * n + i + 1) = h(j * n + i + 1, j * n + i) = couplingX[j][i];
            if (j + 1 < n)
                h(j * n + i, (j + 1) * n + i) = h((j + 1) * n + i, j * n + i) = (*couplingY)[j][i];
        }
    EXPECT_EQ(Dense(w), h);

    // Renumbered by the dissection order, the lower triangle holds the same entries.
    const std::vector<int> order = NestedDissectionOrder(n);
    std::vector<int> seen(order);
    std::sort(seen.begin(), seen.end());
    for (int p = 0; p < n * n; ++p)
        ASSERT_EQ(seen[p], p);
    const LowerMatrix m = AssembleLatticeMatrix(w, order);
    Eigen::MatrixXd back = Eigen::MatrixXd::Zero(n * n, n * n);
    for (int col = 0; col < m.n; ++col)
        for (int at = m.colStart[col]; at < m.colStart[col + 1]; ++at) {
            ASSERT_GE(m.row[at], col);
            if (at > m.colStart[col]) {
                ASSERT_GT(m.row[at], m.row[at - 1]);
            }
            back(order[m.row[at]], order[col]) = back(order[col], order[m.row[at]]) = m.value[at];
        }
    EXPECT_EQ(back, h);
}

TEST(ExactStates, EmptyLatticeMatchesTheClosedForm)
{
    struct Case {
        int side;
        int states;
        ExactEngine engine;
    };
    const Case cases[] = {
        {30, 10, ExactEngine::Auto},           {30, 10, ExactEngine::LdltLanczos},
        {30, 10, ExactEngine::CholmodLanczos}, {30, 10, ExactEngine::CholmodBlock},
        {71, 10, ExactEngine::Auto},           {71, 64, ExactEngine::Auto},
        {200, 10, ExactEngine::Auto},          {10, 3, ExactEngine::Auto}, // dense
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("side " + std::to_string(k.side) + " K " + std::to_string(k.states) + " engine " +
                     std::to_string(int(k.engine)));
        ExactOptions opt;
        opt.states = k.states;
        opt.engine = k.engine;
        ExactStates s;
        ASSERT_EQ(ComputeLowestStates(Empty(k.side), opt, s), ExactResult::Ok);
        const std::vector<double> expected = ClosedForm(k.side, k.states);
        ASSERT_EQ(s.lambda.size(), expected.size());
        for (int e = 0; e < k.states; ++e) {
            EXPECT_NEAR(s.lambda[e], expected[e], 1e-10 * expected[e]) << "state " << e;
            EXPECT_DOUBLE_EQ(s.energy[e], EnergyOfLambda(s.lambda[e], k.side));
            EXPECT_LT(s.residual[e], 1e-8) << "state " << e;
        }
        ExpectUnitAndSigned(s);
    }
}

TEST(ExactStates, WalledLatticeMatchesADenseSolver)
{
    const LatticeWalls w = Walled(30);
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> dense(Dense(w));
    for (ExactEngine engine : {ExactEngine::LdltLanczos, ExactEngine::CholmodBlock}) {
        SCOPED_TRACE(int(engine));
        ExactOptions opt;
        opt.states = 10;
        opt.engine = engine;
        ExactStates s;
        ASSERT_EQ(ComputeLowestStates(w, opt, s), ExactResult::Ok);
        const Eigen::MatrixXd h = Dense(w);
        for (int e = 0; e < opt.states; ++e) {
            EXPECT_NEAR(s.lambda[e], dense.eigenvalues()[e], 1e-10 * dense.eigenvalues()[e]) << "state " << e;
            const Eigen::Map<const Eigen::VectorXd> v(s.vectors.data() + std::size_t(e) * 900, 900);
            // The same vector up to its sign, and the residual as reported.
            EXPECT_NEAR(std::fabs(v.dot(dense.eigenvectors().col(e))), 1.0, 1e-9) << "state " << e;
            EXPECT_NEAR((h * v - s.lambda[e] * v).norm(), s.residual[e], 1e-12) << "state " << e;
            EXPECT_LT(s.residual[e], 1e-8) << "state " << e;
        }
        ExpectUnitAndSigned(s);
    }
}

TEST(ExactStates, TheSameRunGivesTheSameBits)
{
    ExactOptions opt;
    opt.states = 5;
    ExactStates a, b;
    ASSERT_EQ(ComputeLowestStates(Walled(40), opt, a), ExactResult::Ok);
    ASSERT_EQ(ComputeLowestStates(Walled(40), opt, b), ExactResult::Ok);
    EXPECT_EQ(a.lambda, b.lambda);
    EXPECT_EQ(a.vectors, b.vectors);
}

TEST(ExactStates, ProgressFactorisesThenCountsUpToK)
{
    ExactOptions opt;
    opt.states = 6;
    std::vector<ExactProgress> seen;
    opt.progress = [&](const ExactProgress& p) { seen.push_back(p); };
    ExactStates s;
    ASSERT_EQ(ComputeLowestStates(Walled(60), opt, s), ExactResult::Ok);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().stage, ExactProgress::Factorising);
    EXPECT_EQ(seen.back().stage, ExactProgress::Converging);
    EXPECT_EQ(seen.back().converged, 6);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].stage, ExactProgress::Converging);
        EXPECT_EQ(seen[i].states, 6);
        EXPECT_LE(seen[i].converged, 6);
    }
}

TEST(ExactStates, MoreStatesThanCellsIsRefused)
{
    ExactOptions opt;
    opt.states = 10;
    ExactStates s;
    EXPECT_EQ(ComputeLowestStates(Empty(3), opt, s), ExactResult::TooManyStates);
    opt.states = 9;
    EXPECT_EQ(ComputeLowestStates(Empty(3), opt, s), ExactResult::Ok);
    EXPECT_EQ(s.lambda.size(), 9u);
}

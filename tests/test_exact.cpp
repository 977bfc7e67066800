// SPDX-License-Identifier: GPL-3.0-or-later
// The exact solver: the free cells' matrix against the window's assembly, the lowest states
// against closed forms and a dense eigensolver on hostile lattices (identical rooms with
// levels of high multiplicity, pairs, tiny splits, small openings), the certificate that
// goes with every answer, and what it promises about its vectors.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "exact/detail/dissection.h"
#include "exact/engine_choice.h"
#include "exact/free_region.h"
#include "exact/lowest_states.h"
#include "solver/hamiltonian.h"
#include "support/lattices.h"
#include "support/losing_eigensolver.h"

using namespace veltrim::detail;

namespace {

const double kPi = 3.14159265358979323846;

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

// Everything walled but the cells inside rectangles [r0, r1) x [c0, c1).
struct Rect {
    int r0, r1, c0, c1;
};
LatticeWalls Openings(int n, std::initializer_list<Rect> rects)
{
    LatticeWalls w = Empty(n);
    std::fill(w.wall.begin(), w.wall.end(), 1);
    for (const Rect& q : rects)
        for (int r = q.r0; r < q.r1; ++r)
            for (int c = q.c0; c < q.c1; ++c)
                w.wall[std::size_t(r) * n + c] = 0;
    return w;
}

// The levels of an a x b box, 4 - 2cos(p pi/(a+1)) - 2cos(q pi/(b+1)), each `copies`
// times, the lowest k of them.
std::vector<double> BoxLevels(int a, int b, int copies, int k)
{
    std::vector<double> v;
    for (int p = 1; p <= a; ++p)
        for (int q = 1; q <= b; ++q)
            for (int c = 0; c < copies; ++c)
                v.push_back(4.0 - 2.0 * std::cos(p * kPi / (a + 1)) - 2.0 * std::cos(q * kPi / (b + 1)));
    std::sort(v.begin(), v.end());
    v.resize(std::size_t(k));
    return v;
}

// The free cells' Hamiltonian written out from the wall map, one row per cell (wall rows
// and columns left out), and its cells.
struct DenseFree {
    Eigen::MatrixXd h;
    std::vector<int> cell;
};
DenseFree Dense(const LatticeWalls& w)
{
    const int n = w.side;
    DenseFree d;
    std::vector<int> index(std::size_t(n) * n, -1);
    for (int cell = 0; cell < n * n; ++cell)
        if (!w.wall[cell]) {
            index[cell] = int(d.cell.size());
            d.cell.push_back(cell);
        }
    const int m = int(d.cell.size());
    d.h = Eigen::MatrixXd::Zero(m, m);
    for (int p = 0; p < m; ++p) {
        const int r = d.cell[p] / n, c = d.cell[p] % n;
        d.h(p, p) = 4.0;
        const int nr[4] = {r - 1, r + 1, r, r}, nc[4] = {c, c, c - 1, c + 1};
        for (int e = 0; e < 4; ++e)
            if (nr[e] >= 0 && nr[e] < n && nc[e] >= 0 && nc[e] < n && index[nr[e] * n + nc[e]] >= 0)
                d.h(p, index[nr[e] * n + nc[e]]) = -1.0;
    }
    return d;
}

int Below(const Eigen::VectorXd& eigenvalues, double sigma)
{
    return int((eigenvalues.array() < sigma).count());
}

int Below(const std::vector<double>& ascending, double sigma)
{
    return int(std::lower_bound(ascending.begin(), ascending.end(), sigma) - ascending.begin());
}

void ExpectUnitSignedAndZeroInWalls(const LatticeWalls& w, const ExactStates& s)
{
    const std::size_t cells = std::size_t(s.side) * s.side;
    for (int e = 0; e < s.states; ++e) {
        const double* v = s.vectors.data() + e * cells;
        double norm2 = 0.0, largest = 0.0, inWalls = 0.0;
        for (std::size_t i = 0; i < cells; ++i) {
            norm2 += v[i] * v[i];
            if (std::fabs(v[i]) > std::fabs(largest))
                largest = v[i];
            if (w.wall[i])
                inWalls = std::max(inWalls, std::fabs(v[i]));
        }
        EXPECT_NEAR(norm2, 1.0, 1e-12) << "state " << e;
        EXPECT_GT(largest, 0.0) << "state " << e;
        EXPECT_EQ(inWalls, 0.0) << "state " << e;
    }
}

// The lowest levels against the expected ones, the residuals, and a certificate that
// holds, counts at least K and counts what an independent solver counts below its shift.
void ExpectCertifiedLevels(const ExactStates& s, const std::vector<double>& expected, int countByTruth)
{
    ASSERT_EQ(s.lambda.size(), expected.size());
    for (std::size_t e = 0; e < expected.size(); ++e) {
        EXPECT_NEAR(s.lambda[e], expected[e], 1e-10 * expected[e]) << "state " << e;
        EXPECT_EQ(s.energy[e], EnergyOfLambda(s.lambda[e], s.side));
        EXPECT_LT(s.residual[e], 1e-8) << "state " << e;
    }
    const Certificate& c = s.certificate;
    EXPECT_TRUE(c.bHolds);
    EXPECT_EQ(c.countBelow, c.levelsBelow);
    EXPECT_GE(c.countBelow, s.states);
    EXPECT_GT(c.shift, s.lambda.back());
    EXPECT_EQ(c.countBelow, countByTruth);
    EXPECT_GT(c.margin, c.clearance);
}

ExactStates Solve(const LatticeWalls& w, int k, ExactEngine engine = ExactEngine::Auto)
{
    ExactOptions opt;
    opt.states = k;
    opt.engine = engine;
    ExactStates s;
    EXPECT_EQ(ComputeLowestStates(w, opt, s), ExactResult::Ok);
    return s;
}

std::string Name(int side, int k, ExactEngine engine)
{
    return "side " + std::to_string(side) + " K " + std::to_string(k) + " engine " + std::to_string(int(engine));
}

} // namespace

TEST(ExactMatrix, IsTheWindowsHamiltonianOnTheFreeCellsInAnyOrder)
{
    // The window's arrays for a walled 30 x 30 lattice; between free cells they hold the
    // free region's matrix, and its bonds to walls are what the exact problem leaves out.
    const int n = 30;
    const LatticeWalls w = Walled(n);
    struct Arrays {
        CellMap cell;
        Block diagonal;
        double couplingX[MAX_SIDE][MAX_SIDE - 1];
        Block couplingY;
    };
    auto a = std::make_unique<Arrays>();
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            a->cell[c][r] = w.wall[std::size_t(r) * n + c] ? CELL_WALL : CELL_FREE;
    AssembleHamiltonian(n, a->cell, a->diagonal, a->couplingX, a->couplingY);
    Eigen::MatrixXd window = Eigen::MatrixXd::Zero(n * n, n * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            window(j * n + i, j * n + i) = a->diagonal[j][i];
            if (i + 1 < n)
                window(j * n + i, j * n + i + 1) = window(j * n + i + 1, j * n + i) = a->couplingX[j][i];
            if (j + 1 < n)
                window(j * n + i, (j + 1) * n + i) = window((j + 1) * n + i, j * n + i) = a->couplingY[j][i];
        }

    for (const std::vector<int>& order : {std::vector<int>(), NestedDissectionOrder(n)}) {
        const FreeRegion region = FreeRegionOf(w, order);
        ASSERT_EQ(region.Cells(), FreeCells(w));
        const LowerMatrix m = AssembleFreeMatrix(region);
        Eigen::MatrixXd back = Eigen::MatrixXd::Zero(m.n, m.n);
        for (int col = 0; col < m.n; ++col)
            for (int at = m.colStart[col]; at < m.colStart[col + 1]; ++at) {
                ASSERT_GE(m.row[at], col);
                if (at > m.colStart[col]) {
                    ASSERT_GT(m.row[at], m.row[at - 1]);
                }
                back(m.row[at], col) = back(col, m.row[at]) = m.value[at];
            }
        Eigen::MatrixXd expected(m.n, m.n);
        for (int p = 0; p < m.n; ++p)
            for (int q = 0; q < m.n; ++q)
                expected(p, q) = window(region.cell[p], region.cell[q]);
        EXPECT_EQ(back, expected);
    }
}

TEST(ExactStates, EmptyLatticeMatchesTheClosedForm)
{
    struct Case {
        int side;
        int states;
        ExactEngine engine;
    };
    const Case cases[] = {
        {30, 10, ExactEngine::Auto},  {30, 10, ExactEngine::Simplicial}, {30, 10, ExactEngine::Supernodal},
        {71, 64, ExactEngine::Auto},  {200, 10, ExactEngine::Auto},      {10, 3, ExactEngine::Auto}, // dense
        {30, 2, ExactEngine::Auto}, // the pair of the second level straddles K
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(Name(k.side, k.states, k.engine));
        const ExactStates s = Solve(Empty(k.side), k.states, k.engine);
        const std::vector<double> all = BoxLevels(k.side, k.side, 1, k.side * k.side);
        ExpectCertifiedLevels(s, BoxLevels(k.side, k.side, 1, k.states), Below(all, s.certificate.shift));
        ExpectUnitSignedAndZeroInWalls(Empty(k.side), s);
    }
    // K = 2 ends inside the pair: the shift lies above both copies, and says so.
    const ExactStates pair = Solve(Empty(30), 2);
    EXPECT_EQ(pair.certificate.countBelow, 3);
    EXPECT_EQ(pair.certificate.clusterCopies, 2);
    EXPECT_EQ(pair.certificate.clusterBeyond, 1);
}

TEST(ExactStates, IdenticalRoomsComeBackWithEveryCopyOfEveryLevel)
{
    // 16 rooms of 10 x 10 (the simplicial factor) and 64 rooms of 12 x 12 (the supernodal
    // one), K before, at and through the boundaries of their 16- and 64-fold clusters.
    struct Case {
        int rooms, m, states;
        ExactEngine engine;
        int copies, beyond; // of the K-th level
    };
    const Case cases[] = {
        {4, 10, 15, ExactEngine::Simplicial, 16, 1}, {4, 10, 16, ExactEngine::Simplicial, 16, 0},
        {4, 10, 17, ExactEngine::Simplicial, 32, 31}, {4, 10, 40, ExactEngine::Simplicial, 32, 8},
        {8, 12, 64, ExactEngine::Supernodal, 64, 0},  {8, 12, 63, ExactEngine::Supernodal, 64, 1},
    };
    for (const Case& k : cases) {
        const LatticeWalls w = EqualRooms(k.rooms, k.m);
        SCOPED_TRACE(Name(w.side, k.states, k.engine));
        const ExactStates s = Solve(w, k.states, k.engine);
        const int copies = k.rooms * k.rooms;
        const std::vector<double> all = BoxLevels(k.m, k.m, copies, k.m * k.m * copies);
        ExpectCertifiedLevels(s, BoxLevels(k.m, k.m, copies, k.states), Below(all, s.certificate.shift));
        EXPECT_EQ(s.certificate.clusterCopies, k.copies);
        EXPECT_EQ(s.certificate.clusterBeyond, k.beyond);
        ExpectUnitSignedAndZeroInWalls(w, s);
    }
}

TEST(ExactStates, PairsAndTinySplitsMatchADenseSolver)
{
    struct Case {
        const char* name;
        LatticeWalls walls;
        int states;
    };
    // A cross (a symmetric shape with pairs), the L-shaped room, and two identical wells
    // joined by a corridor one cell wide, whose levels split by far less than 1e-8.
    const Case cases[] = {
        {"cross", Openings(40, {{14, 26, 2, 38}, {2, 38, 14, 26}}), 12},
        {"walled", Walled(30), 10},
        {"wells", Openings(40, {{10, 30, 2, 12}, {10, 30, 28, 38}, {20, 21, 12, 28}}), 8},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const DenseFree d = Dense(k.walls);
        Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> dense(d.h);
        const Eigen::VectorXd& truth = dense.eigenvalues();
        for (ExactEngine engine : {ExactEngine::Simplicial, ExactEngine::Supernodal}) {
            SCOPED_TRACE(int(engine));
            const ExactStates s = Solve(k.walls, k.states, engine);
            ExpectCertifiedLevels(s, std::vector<double>(truth.data(), truth.data() + k.states),
                                  Below(truth, s.certificate.shift));
            ExpectUnitSignedAndZeroInWalls(k.walls, s);
            // Each state is a vector of its level's eigenspace: nothing of it outside.
            const int side = k.walls.side;
            for (int e = 0; e < k.states; ++e) {
                Eigen::VectorXd v(d.cell.size());
                for (std::size_t p = 0; p < d.cell.size(); ++p)
                    v[Eigen::Index(p)] = s.vectors[std::size_t(e) * side * side + d.cell[p]];
                Eigen::VectorXd along = Eigen::VectorXd::Zero(v.size());
                for (Eigen::Index q = 0; q < truth.size(); ++q)
                    if (std::fabs(truth[q] - s.lambda[e]) < 1e-8 * truth[q])
                        along += dense.eigenvectors().col(q) * dense.eigenvectors().col(q).dot(v);
                EXPECT_NEAR(along.norm(), 1.0, 1e-9) << "state " << e;
            }
        }
    }
    // The wells' levels are pairs closer than the tolerance that tells levels apart, and
    // come back both.
    const ExactStates wells = Solve(cases[2].walls, 8);
    for (int e = 0; e < 8; e += 2)
        EXPECT_LT(wells.lambda[e + 1] - wells.lambda[e], 1e-9 * wells.lambda[e]) << "pair " << e;
    EXPECT_EQ(wells.certificate.clusterCopies, 2);
}

TEST(ExactStates, WallCellsCarryNoState)
{
    // A 6 x 6 opening on 30 x 30: 24 states reach beyond lambda = 4, where every wall cell
    // would otherwise sit, and are the opening's own levels.
    const LatticeWalls opening = Openings(30, {{12, 18, 5, 11}});
    const ExactStates s = Solve(opening, 24);
    const std::vector<double> all = BoxLevels(6, 6, 1, 36);
    ExpectCertifiedLevels(s, BoxLevels(6, 6, 1, 24), Below(all, s.certificate.shift));
    EXPECT_GT(s.lambda.back(), 4.5);
    ExpectUnitSignedAndZeroInWalls(opening, s);
    EXPECT_EQ(s.freeCells, 36);

    // All the opening's levels, and one more than it has.
    ExactOptions opt;
    opt.states = 36;
    ExactStates all36;
    EXPECT_EQ(ComputeLowestStates(opening, opt, all36), ExactResult::Ok);
    opt.states = 37;
    ExactStates tooMany;
    EXPECT_EQ(ComputeLowestStates(opening, opt, tooMany), ExactResult::TooManyStates);
    EXPECT_EQ(tooMany.freeCells, 36);
    EXPECT_TRUE(tooMany.lambda.empty());

    LatticeWalls walled = Empty(30);
    std::fill(walled.wall.begin(), walled.wall.end(), 1);
    opt.states = 1;
    ExactStates none;
    EXPECT_EQ(ComputeLowestStates(walled, opt, none), ExactResult::NoFreeCell);
    EXPECT_TRUE(none.lambda.empty());
}

TEST(ExactEngineChoice, OneRuleForEveryQuestion)
{
    // The sizes where the choice turns: a dense solve up to 256 free cells for the plain
    // solve (or where its first Lanczos basis would fill a quarter of the cells), up to 1024
    // for slices; the supernodal factor from 160 cells a side or when asked for, never
    // for a dense solve; slices past 64 states, for ranges, or when asked for.
    struct Case {
        const char* name;
        Question question;
        int side, cells;
        ExactEngine requested;
        bool bSlices;
        EngineChoice want;
    };
    const ExactEngine a = ExactEngine::Auto, simplicial = ExactEngine::Simplicial, supernodal = ExactEngine::Supernodal;
    const Case cases[] = {
        {"few states, small region", Question::Lowest(8), 16, 256, a, false, {false, true, false}},
        {"one cell more", Question::Lowest(8), 17, 257, a, false, {false, false, false}},
        {"a basis of a quarter", Question::Lowest(40), 20, 400, a, false, {false, true, false}},
        {"a basis of less", Question::Lowest(40), 25, 625, a, false, {false, false, false}},
        {"below the supernodal side", Question::Lowest(10), 159, 25281, a, false, {false, false, false}},
        {"at the supernodal side", Question::Lowest(10), 160, 25600, a, false, {false, false, true}},
        {"supernodal asked for", Question::Lowest(10), 40, 1600, supernodal, false, {false, false, true}},
        {"simplicial asked for", Question::Lowest(10), 300, 90000, simplicial, false, {false, false, false}},
        {"dense before supernodal", Question::Lowest(4), 300, 200, supernodal, false, {false, true, false}},
        {"the plain solve's most", Question::Lowest(64), 100, 10000, a, false, {false, false, false}},
        {"one state more", Question::Lowest(65), 100, 10000, a, false, {true, false, false}},
        {"slices asked for", Question::Lowest(5), 40, 1600, a, true, {true, false, false}},
        {"a range, dense", Question::Between(0.1, 1.0), 32, 1024, a, false, {true, true, false}},
        {"a range, sparse", Question::Below(1.0), 33, 1025, a, false, {true, false, false}},
        {"a range, supernodal", Question::Below(1.0), 200, 40000, a, false, {true, false, true}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const EngineChoice got = ChooseEngine(k.question, k.side, k.cells, k.requested, k.bSlices);
        EXPECT_EQ(got.bSliced, k.want.bSliced);
        EXPECT_EQ(got.bDense, k.want.bDense);
        EXPECT_EQ(got.bSupernodal, k.want.bSupernodal);
    }
}

TEST(ExactCertificate, CatchesASolverThatLosesALevel)
{
    struct Case {
        const char* name;
        LatticeWalls walls;
        ExactEngine engine;
        bool bSearches; // the engine can search again for a level the count misses
    };
    const Case cases[] = {
        {"rooms, simplicial", EqualRooms(4, 10), ExactEngine::Simplicial, true},
        {"empty, supernodal", Empty(60), ExactEngine::Supernodal, true},
        {"opening, dense", Openings(30, {{12, 18, 5, 11}}), ExactEngine::Auto, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const ExactStates good = Solve(k.walls, 10, k.engine);
        ExactOptions opt;
        opt.states = 10;
        opt.engine = k.engine;
        // Losing a level in every run of the eigensolver: the count never matches, and
        // nothing is handed out as an answer.
        LosingEigensolver always(1000);
        ExactStates s;
        EXPECT_EQ(ComputeLowestStates(k.walls, opt, always, s), ExactResult::NotCertified);
        EXPECT_GT(always.Lost(), 0);
        EXPECT_FALSE(s.certificate.bHolds);
        EXPECT_GT(s.certificate.countBelow, s.certificate.levelsBelow);
        EXPECT_TRUE(s.lambda.empty());
        EXPECT_TRUE(s.vectors.empty());
        if (!k.bSearches)
            continue;
        // Losing one once: the count shows it missing, the search below the shift brings
        // it back, and the answer is the right one.
        LosingEigensolver once(1);
        ASSERT_EQ(ComputeLowestStates(k.walls, opt, once, s), ExactResult::Ok);
        EXPECT_EQ(once.Lost(), 1);
        EXPECT_TRUE(s.certificate.bHolds);
        ASSERT_EQ(s.lambda.size(), good.lambda.size());
        for (int e = 0; e < 10; ++e)
            EXPECT_NEAR(s.lambda[e], good.lambda[e], 1e-11 * good.lambda[e]) << "state " << e;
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

TEST(ExactStates, ProgressFactorisesConvergesAndCertifies)
{
    ExactOptions opt;
    opt.states = 6;
    std::vector<ExactProgress> seen;
    opt.progress = [&](const ExactProgress& p) { seen.push_back(p); };
    ExactStates s;
    ASSERT_EQ(ComputeLowestStates(Walled(60), opt, s), ExactResult::Ok);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front().stage, ExactProgress::Factorising);
    EXPECT_EQ(seen.back().stage, ExactProgress::Converging);
    EXPECT_EQ(seen.back().converged, 6);
    EXPECT_EQ(seen.back().states, 6);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                            [](const ExactProgress& p) { return p.stage == ExactProgress::Certifying; }));
    for (const ExactProgress& p : seen)
        EXPECT_LE(p.converged, p.states);
}

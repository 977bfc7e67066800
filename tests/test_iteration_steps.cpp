// SPDX-License-Identifier: GPL-3.0-or-later
// The numeric steps of a pass on the cases that pin them down: start vectors, block
// tables, the counting rule of the energy estimate.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "literal/solver_case.h"
#include "solver/iteration.h"

using namespace veltrim::detail;

namespace {

TEST(StartVectors, DependOnIPlusNTimesJModK)
{
    auto a = NewArrays();
    Basis& v = a->basis;
    SetStartVectors(30, 5, v);
    EXPECT_EQ(v[2][4][0], double((4 + 2) % 5));
    EXPECT_EQ(v[2][4][17], double((4 + 2) % 5)); // the same in every row
    SetStartVectors(31, 10, v);
    EXPECT_EQ(v[3][5][7], double((5 + 7 + 3) % 10));
}

TEST(BlockTables, NumberTheUpperTriangleRowByRow)
{
    BlockTable number, flag;
    BuildBlockTables(71, number, flag);
    EXPECT_EQ(number[0][70], 0);
    EXPECT_EQ(number[0][0], 70);
    EXPECT_EQ(number[1][70], 71);
    EXPECT_EQ(number[70][70], 71 * 72 / 2 - 1);
    EXPECT_EQ(number[70][0], 0);
    EXPECT_EQ(flag[70][0], 1);
    EXPECT_EQ(flag[0][70], 0);
    EXPECT_EQ(flag[5][5], 0);
    for (int a = 0; a < 71; ++a)
        for (int b = a; b < 71; ++b)
            ASSERT_EQ(number[a][b], BlockIndex(71, a, b));
}

class Energy : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = NewArrays(0);
        Assemble(*a, n, Walls::None);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                a->basis[0][i][j] = 0.0;
    }
    double Estimate()
    {
        AssembleHamiltonian(n, a->cell, a->diagonal, a->couplingX, a->couplingY);
        EstimateEnergies(n, 1, a->basis, a->cell, a->diagonal, a->couplingX, a->couplingY, a->energy);
        return a->energy[0];
    }
    static constexpr int n = 32; // 1/32 squares exactly to 1/(32*32)
    std::unique_ptr<SolverArrays> a;
};

TEST_F(Energy, CountsOnlyCellsStrictlyAboveTheMeanDensity)
{
    a->basis[0][5][5] = 1.0 / n; // squares to exactly 1/N^2: does not count
    a->basis[0][9][9] = 0.5;     // (Hv)/v = 4 here
    const double scale = double((n + 1) * (n + 1)) * 0.10132118364233778;
    EXPECT_DOUBLE_EQ(Estimate(), scale * 4.0);
    a->basis[0][5][5] = std::nextafter(1.0 / n, 1.0); // now it counts, also with ratio 4
    EXPECT_DOUBLE_EQ(Estimate(), scale * 4.0);
    a->basis[0][6][5] = 0.25; // the neighbour changes cell (5,5)'s ratio and counts itself
    EXPECT_NE(Estimate(), scale * 4.0);
}

TEST_F(Energy, SkipsCellsThatAreOrTouchAWallAndTheBorder)
{
    a->basis[0][9][9] = 0.5;
    a->basis[0][0][7] = 0.5;  // border ring: never counts
    a->basis[0][20][20] = 0.5;
    a->cell[21][20] = CELL_WALL; // touches (20, 20)
    a->basis[0][25][3] = 0.5;
    a->cell[25][3] = CELL_WALL; // is a wall
    const double scale = double((n + 1) * (n + 1)) * 0.10132118364233778;
    EXPECT_DOUBLE_EQ(Estimate(), scale * 4.0);
}

TEST_F(Energy, NoCountedCellGivesANonNumber)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a->cell[i][j] = CELL_WALL;
    a->basis[0][9][9] = 0.5;
    EXPECT_TRUE(std::isnan(Estimate()));
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Assembly of the lattice Hamiltonian from the wall map.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "solver/hamiltonian.h"

using namespace veltrim::detail;

namespace {

struct Arrays {
    CellMap cell{};
    Block diagonal;
    double couplingX[MAX_SIDE][MAX_SIDE - 1];
    Block couplingY;
};

// Fills every entry with a marker, assembles, and checks the active ranges against the
// expected bonds; entries outside the active ranges must keep the marker.
class Hamiltonian : public ::testing::Test {
protected:
    static constexpr double kMarker = 12345.0;
    std::unique_ptr<Arrays> a = std::make_unique<Arrays>();

    void Assemble(int n)
    {
        for (auto& row : a->diagonal)
            for (double& d : row)
                d = kMarker;
        for (auto& row : a->couplingX)
            for (double& d : row)
                d = kMarker;
        for (auto& row : a->couplingY)
            for (double& d : row)
                d = kMarker;
        AssembleHamiltonian(n, a->cell, a->diagonal, a->couplingX, a->couplingY);
    }

    // xWalls / yWalls list the [row][column] bonds expected at WALL_COUPLING.
    void Expect(int n, const std::vector<std::pair<int, int>>& xWalls, const std::vector<std::pair<int, int>>& yWalls)
    {
        auto listed = [](const std::vector<std::pair<int, int>>& v, int j, int i) {
            for (const auto& p : v)
                if (p.first == j && p.second == i)
                    return true;
            return false;
        };
        for (int j = 0; j < MAX_SIDE; ++j) {
            for (int i = 0; i < MAX_SIDE; ++i) {
                const bool active = i < n && j < n;
                ASSERT_EQ(a->diagonal[j][i], active ? 4.0 : kMarker) << j << "," << i;
                if (i < MAX_SIDE - 1) {
                    const double want = !(j < n && i < n - 1) ? kMarker : listed(xWalls, j, i) ? WALL_COUPLING : -1.0;
                    ASSERT_EQ(a->couplingX[j][i], want) << "x " << j << "," << i;
                }
                const double want = !(j < n - 1 && i < n) ? kMarker : listed(yWalls, j, i) ? WALL_COUPLING : -1.0;
                ASSERT_EQ(a->couplingY[j][i], want) << "y " << j << "," << i;
            }
        }
    }
};

TEST_F(Hamiltonian, WallCouplingIsTheDoubleNearestMinusTenToTheMinusEight)
{
    EXPECT_EQ(WALL_COUPLING, -1e-8);
}

TEST_F(Hamiltonian, NoWalls)
{
    Assemble(30);
    Expect(30, {}, {});
}

TEST_F(Hamiltonian, SingleWalls)
{
    struct Case {
        int n, i, j;
        std::vector<std::pair<int, int>> x, y; // [row][column]
    };
    const Case cases[] = {
        {30, 0, 0, {{0, 0}}, {{0, 0}}},                               // corner: two bonds
        {30, 7, 11, {{11, 6}, {11, 7}}, {{10, 7}, {11, 7}}},           // inner: four bonds
        {31, 30, 5, {{5, 29}}, {{4, 30}, {5, 30}}},                    // right edge: nothing beyond
        {50, 20, 49, {{49, 19}, {49, 20}}, {{48, 20}}},                // bottom edge
        {71, 70, 70, {{70, 69}}, {{69, 70}}},                          // last corner of the largest side
    };
    for (const Case& k : cases) {
        a->cell[k.i][k.j] = CELL_WALL;
        Assemble(k.n);
        Expect(k.n, k.x, k.y);
        a->cell[k.i][k.j] = CELL_FREE;
        if (HasFatalFailure())
            FAIL() << "wall at " << k.i << "," << k.j << " N=" << k.n;
    }
}

TEST_F(Hamiltonian, NeighbouringWallsShareOneWeakBond)
{
    a->cell[4][4] = CELL_WALL;
    a->cell[5][4] = CELL_WALL;
    Assemble(30);
    Expect(30, {{4, 3}, {4, 4}, {4, 5}}, {{3, 4}, {4, 4}, {3, 5}, {4, 5}});
}

TEST_F(Hamiltonian, AllWalls)
{
    for (auto& column : a->cell)
        for (int& c : column)
            c = CELL_WALL;
    Assemble(31);
    std::vector<std::pair<int, int>> x, y;
    for (int j = 0; j < 31; ++j)
        for (int i = 0; i < 31; ++i) {
            if (i < 30)
                x.push_back({j, i});
            if (j < 30)
                y.push_back({j, i});
        }
    Expect(31, x, y);
}

TEST_F(Hamiltonian, WallsOutsideTheSquareAndLeftoversOfALargerSide)
{
    a->cell[60][10] = CELL_WALL; // outside N = 30
    a->cell[2][2] = CELL_WALL;
    Assemble(70);
    // Again at N = 30 over what N = 70 left: the active ranges come out as on a first run.
    AssembleHamiltonian(30, a->cell, a->diagonal, a->couplingX, a->couplingY);
    const auto after = std::make_unique<Arrays>(*a);
    Assemble(30);
    for (int j = 0; j < 30; ++j)
        for (int i = 0; i < 30; ++i) {
            ASSERT_EQ(after->diagonal[j][i], a->diagonal[j][i]);
            if (i < 29) {
                ASSERT_EQ(after->couplingX[j][i], a->couplingX[j][i]);
            }
            if (j < 29) {
                ASSERT_EQ(after->couplingY[j][i], a->couplingY[j][i]);
            }
        }
    Expect(30, {{2, 1}, {2, 2}}, {{1, 2}, {2, 2}});
    EXPECT_EQ(after->couplingY[29][0], -1.0); // row N-1 is not written: N = 70's value stays
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Wall maps and a full set of solver arrays for the solver tests and benchmarks: the
// arrays the view holds, in one heap block, so two sets can be compared byte for byte.
#pragma once
#include <cstring>
#include <memory>
#include <random>
#include <ostream>
#include <string>

#include "solver/hamiltonian.h"
#include "solver/inversion.h"
#include "solver/lattice.h"

struct SolverArrays {
    CellMap cell;
    Block diagonal;
    double couplingX[MAX_SIDE][MAX_SIDE - 1];
    Block couplingY;
    Block chain[MAX_SIDE];
    Block schurScaled[MAX_SIDE];
    Block schurCorrection[MAX_SIDE];
    Block schurScaledInv[MAX_SIDE];
    FloatBlock inverseBlocks[MAX_INVERSE_BLOCKS];
    Basis basis;
    Basis image;
    BlockTable blockNumber;
    BlockTable transposeFlag;
    double energy[MAX_EIGEN];

    InversionArrays Inversion() { return {chain, schurScaled, schurCorrection, schurScaledInv, inverseBlocks}; }
};

// A heap block filled with one byte pattern, so untouched entries compare equal too.
inline std::unique_ptr<SolverArrays> NewArrays(unsigned char fill = 0x5a)
{
    auto p = std::make_unique<SolverArrays>();
    std::memset(static_cast<void*>(p.get()), fill, sizeof(SolverArrays));
    return p;
}

enum class Walls { None, Random, Few, All, Corner, Irregular };

struct WallCase {
    std::string name;
    int n;
    Walls walls;
    int k;
};

// Test output names the case instead of dumping its bytes.
inline void PrintTo(const WallCase& c, std::ostream* os)
{
    *os << c.name << " (N=" << c.n << ", K=" << c.k << ")";
}

inline void SetWalls(SolverArrays& a, int n, Walls walls)
{
    for (int i = 0; i < MAX_SIDE; ++i)
        for (int j = 0; j < MAX_SIDE; ++j)
            a.cell[i][j] = CELL_FREE;
    switch (walls) {
    case Walls::None:
        break;
    case Walls::Random: {
        std::mt19937 rng(12345);
        std::uniform_int_distribution<int> pick(0, 99);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (pick(rng) < 15)
                    a.cell[i][j] = CELL_WALL;
        break;
    }
    case Walls::Few:
        a.cell[3][5] = a.cell[40][40] = a.cell[41][40] = a.cell[n - 1][10] = a.cell[20][n - 1] = CELL_WALL;
        break;
    case Walls::All:
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                a.cell[i][j] = CELL_WALL;
        break;
    case Walls::Corner:
        a.cell[0][0] = CELL_WALL;
        break;
    case Walls::Irregular:
        // A slanted bar and a notch, breaking every symmetry of the square.
        for (int i = 4; i < n - 9; ++i)
            a.cell[i][i / 2 + 8] = CELL_WALL;
        for (int j = 0; j < n / 3; ++j)
            a.cell[n - 6][j] = CELL_WALL;
        a.cell[5][3] = CELL_WALL;
        break;
    }
}

inline void Assemble(SolverArrays& a, int n, Walls walls)
{
    SetWalls(a, n, walls);
    AssembleHamiltonian(n, a.cell, a.diagonal, a.couplingX, a.couplingY);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Sizes and cell values shared by the whole program. Every lattice array is sized for the
// largest side; only the top-left N x N part of it is used.
#pragma once

constexpr int MAX_SIDE = 71;
constexpr int MAX_EIGEN = 10;
constexpr int MAX_INVERSE_BLOCKS = MAX_SIDE * (MAX_SIDE + 1) / 2;

constexpr int CELL_FREE = 0;
constexpr int CELL_WALL = 1;

// The wall map and the eigenvectors are indexed [column][row]; the Hamiltonian arrays
// and the blocks of its inverse are indexed [row][column], one lattice row per block.
using CellMap = int[MAX_SIDE][MAX_SIDE];
using Block = double[MAX_SIDE][MAX_SIDE];
using FloatBlock = float[MAX_SIDE][MAX_SIDE];
using Basis = double[MAX_EIGEN][MAX_SIDE][MAX_SIDE];
using BlockTable = int[MAX_SIDE][MAX_SIDE];

// SPDX-License-Identifier: GPL-3.0-or-later
// The numeric steps of one pass of the inverse subspace iteration.
#pragma once
#include "solver/lattice.h"

// blockNumber[a][b] is the stored block of G(min, max); transposeFlag[a][b] is 1 when a > b.
void BuildBlockTables(int n, BlockTable& blockNumber, BlockTable& transposeFlag);

// V_k(i, j) = (i + N*j + k) mod K.
void SetStartVectors(int n, int k, Basis& v);

// Each of the K vectors divided by its Euclidean norm over the N x N cells.
void NormalizeBasis(int n, int k, Basis& v);

// energy[e] from vector K-1-e: the mean local ratio (Hv)/v over the interior cells that
// carry more than the mean density and neither are nor touch a wall, scaled by (N+1)^2/pi^2.
void EstimateEnergies(int n, int k, const Basis& v, const CellMap& cell, const Block& diagonal,
                      const double (&couplingX)[MAX_SIDE][MAX_SIDE - 1], const Block& couplingY,
                      double (&energy)[MAX_EIGEN]);

// Told on the calling thread, in row order, that block row r of the product has begun.
class ProductProgress {
public:
    virtual ~ProductProgress() = default;
    virtual void RowBegun(int r) = 0;
};

// W = G V, the block rows shared out over the worker pool (on one thread, stored block by
// stored block, each read once); progress may be null.
void MultiplyInverse(int n, int k, const FloatBlock* inverseBlocks, const BlockTable& blockNumber,
                     const BlockTable& transposeFlag, const Basis& v, Basis& w, ProductProgress* progress);

// Block row r of W = G V on the calling thread alone: W_k(q, r) for every column q and vector k.
void MultiplyInverseRow(int n, int k, int r, const FloatBlock* inverseBlocks, const BlockTable& blockNumber,
                        const BlockTable& transposeFlag, const Basis& v, Basis& w);

// SPDX-License-Identifier: GPL-3.0-or-later
// Block-tridiagonal inversion of the lattice Hamiltonian: the forward Schur recurrence,
// then per block row the chain products and the blocks G(i, j), i <= j, stored in float.
#pragma once
#include "solver/lattice.h"

// Where the inversion keeps its results and working store (the view's members).
struct InversionArrays {
    Block* chain;           // [MAX_SIDE] blocks
    Block* schurScaled;     // M(k)
    Block* schurCorrection; // E(k)
    Block* schurScaledInv;  // V(k)
    FloatBlock* inverseBlocks; // [MAX_INVERSE_BLOCKS]
};

// Told how far the inversion has come, in the order the blocks advance. The default does
// nothing, so the kernel runs and is benchmarked without a window.
class InversionProgress {
public:
    virtual ~InversionProgress() = default;
    virtual void AllPending(int /*n*/) {}            // before the backward phase
    virtual void RowBegin(int /*i*/) {}              // block row i starts its chain products
    virtual void ChainDone(int /*i*/, int /*j*/) {}  // P(j) of block row i is computed
    virtual void ChainsDone(int /*i*/) {}            // all chain products of row i are computed
    virtual void BlockStored(int /*i*/, int /*j*/) {} // G(i, j) is stored
    virtual void RowEnd(int /*i*/) {}                // block row i is complete
};

// Block number of G(i, j), i <= j: rows one after another, j from N-1 down to i.
constexpr int BlockIndex(int n, int i, int j) { return i * n - i * (i - 1) / 2 + (n - 1 - j); }

// Gauss-Jordan elimination without pivoting of the n x n matrix a (rows `stride` apart)
// against r, which holds the identity on entry and a's inverse on return; a is destroyed.
void GaussJordanInverse(double* a, double* r, int n, int stride);

// Sets row N-1 of couplingY to 1.0 and fills the arrays; progress may be null.
void InvertBlocks(int n, const Block& diagonal, const double (&couplingX)[MAX_SIDE][MAX_SIDE - 1], Block& couplingY,
                  const InversionArrays& arrays, InversionProgress* progress);

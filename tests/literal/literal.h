// SPDX-License-Identifier: GPL-3.0-or-later
// The solver loops written out plainly, one statement per step, in the order the program
// defines them. Tests and benchmarks compare the fast kernels with these bit for bit;
// nothing here is tuned, so the library is the fixed yardstick of the benchmarks too.
#pragma once
#include "solver/inversion.h"
#include "solver/lattice.h"

namespace literal {

void GaussJordanInverse(double* a, double* r, int n, int stride);

void InvertBlocks(int n, const Block& diagonal, const double (&couplingX)[MAX_SIDE][MAX_SIDE - 1], Block& couplingY,
                  const InversionArrays& arrays, InversionProgress* progress);

void BuildBlockTables(int n, BlockTable& blockNumber, BlockTable& transposeFlag);
void SetStartVectors(int n, int k, Basis& v);
void NormalizeBasis(int n, int k, Basis& v);
void EstimateEnergies(int n, int k, const Basis& v, const CellMap& cell, const Block& diagonal,
                      const double (&couplingX)[MAX_SIDE][MAX_SIDE - 1], const Block& couplingY,
                      double (&energy)[MAX_EIGEN]);
void MultiplyInverseRow(int n, int k, int r, const FloatBlock* inverseBlocks, const BlockTable& blockNumber,
                        const BlockTable& transposeFlag, const Basis& v, Basis& w);
void RayleighRitzStep(Basis& v, const Basis& w, int n, int k);

} // namespace literal

// SPDX-License-Identifier: GPL-3.0-or-later
// How the exact solver talks to CHOLMOD: the matrix is assembled in nested-dissection
// order already, so CHOLMOD keeps that order and tries no other (its default would also
// run METIS, which costs more than the whole solve at large N), and postorders its
// supernodes; and the matrix is handed over as it lies, without a copy.
#pragma once
#include <cholmod.h>

#include <vector>

#include "lattice/lattice_matrix.h"

namespace veltrim::detail {

// Starts c for a supernodal analysis of the matrix as it is numbered, quietly.
void StartCholmod(cholmod_common& c);

// The lower triangle h as CHOLMOD's symmetric sparse matrix; h must outlive it.
cholmod_sparse CholmodLower(const LowerMatrix& h);
// Its pattern alone, all the symbolic analysis reads: the same for a complex h.
cholmod_sparse CholmodLowerPattern(int n, const std::vector<int>& colStart, const std::vector<int>& row);

} // namespace veltrim::detail

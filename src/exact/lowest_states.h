// SPDX-License-Identifier: GPL-3.0-or-later
// The K lowest states of a free region of any side, certified: shift-invert block Lanczos
// on a sparse factor of the free cells' Hamiltonian, then the count of levels below a
// shift in the gap above them from the inertia of H - sigma I, which must equal the levels
// found there. A level of any multiplicity comes back with all its copies; wall cells
// carry no state. Exact to about ten significant digits, where the window's iteration is
// limited to 71 cells a side by its dense inverse.
//
// The one driver of the exact engine: the question is read from the options, the engine
// chosen for it (exact/engine_choice.h), the problem prepared once (exact/problem.h) and
// handed to the plain solve or to the spectrum's slices.
#pragma once
#include "exact/exact_options.h"
#include "exact/exact_states.h"
#include "exact/free_region.h"
#include "lattice/energy_unit.h"
#include "lattice/lattice_matrix.h"

namespace veltrim::detail {

class Eigensolver;

// Computes opt.states lowest states of the lattice of walls (side >= 1), or every state in
// the range. The certificate is filled as far as it got, also when the result is
// NotCertified; for a sliced spectrum it is the whole range's (shift: its upper end).
ExactResult ComputeLowestStates(const LatticeWalls& walls, const ExactOptions& opt, ExactStates& out);

// The same with every run of the eigensolver made by `eigensolver` (exact/eigensolver.h),
// which may wrap the standard one; a sliced solve calls it from several threads at once.
ExactResult ComputeLowestStates(const LatticeWalls& walls, const ExactOptions& opt, Eigensolver& eigensolver,
                                ExactStates& out);

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// The problem every exact engine works on, built once from the wall map and the potential
// and then only read: the free cells in the numbering the factor wants, their Hamiltonian
// with the potential on its diagonal, bounds of the spectrum, and for the supernodal
// factor the symbolic analysis that all its factorisations share. Engines and slices take
// it whole, so no step walks the wall map again to rebuild a piece of it.
#pragma once
#include <memory>
#include <vector>

#include "exact/free_region.h"
#include "exact/shift_solver.h"
#include "lattice/lattice_matrix.h"

namespace veltrim::detail {

struct PreparedProblem {
    // field: in the energy unit, side * side finite values, or empty for none. The walls
    // must outlive the problem. bSupernodal: numbered by nested dissection for the
    // supernodal factor; else row by row for Eigen's simplicial one. stop: the flag that
    // the problem's solvers look at (ShiftSolver::StopOn), or null.
    PreparedProblem(const LatticeWalls& walls, const std::vector<double>& field, bool bSupernodal,
                    StopFlag stop = nullptr);
    // The plan and the solvers hold the matrix by its address.
    PreparedProblem(const PreparedProblem&) = delete;
    PreparedProblem& operator=(const PreparedProblem&) = delete;

    int Side() const { return walls.side; }
    int Unknowns() const { return h.n; }
    const double* Onsite() const { return onsite.empty() ? nullptr : onsite.data(); }
    // A factorisation of H - sigma I of its own, refactorised at each shift; many may run
    // side by side. On a supernodal problem whose plan could not be made it fails to
    // factorise. It stops on the problem's flag.
    std::unique_ptr<ShiftSolver> NewSolver() const;

    const LatticeWalls& walls;
    const bool bSupernodal;
    const FreeRegion region;
    const std::vector<double> onsite; // the potential in H's scale (OnsiteOfField); empty: none
    const LowerMatrix h;              // lower triangle in the region's numbering
    // A lower bound of the lowest level of the walls alone (LowestLevelBound).
    const double wallBound;
    // A shift below every level, for a positive definite factor: half the walls' bound
    // (the wanted states then stand further apart in the inverse than with no shift), and
    // with a potential, which may be negative, half the walls' bound below the
    // potential's own bound.
    const double bottom;
    // Above every level: Gershgorin's 8 plus the potential's highest value, with room.
    const double ceiling;
    // The supernodal factor's analysis and plans; null for the simplicial one, or when
    // memory ran out.
    const std::shared_ptr<const SupernodalPlan> plan;
    const StopFlag stop;
};

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// The problem every exact engine works on, built once from the wall map and the potential
// and then only read (but for the matrix's arrays, which the plain solve lets go while it
// only solves): the free cells in the numbering the factor wants, their Hamiltonian
// with the potential on its diagonal, bounds of the spectrum, and for the supernodal
// factor the symbolic analysis that all its factorisations share. Engines and slices take
// it whole, so no step walks the wall map again to rebuild a piece of it.
#pragma once
#include <memory>
#include <vector>

#include "lattice/bond_hops.h"
#include "exact/free_region.h"
#include "exact/phase_clock.h"
#include "exact/shift_solver.h"
#include "lattice/lattice_matrix.h"

namespace veltrim::detail {

struct PreparedProblem {
    // field: in the energy unit, side * side finite values, or empty for none. The walls
    // must outlive the problem. bSupernodal: numbered by nested dissection for the
    // supernodal factor; else row by row for Eigen's simplicial one. stop: the flag that
    // the problem's solvers look at (ShiftSolver::StopOn), or null. clock: where the
    // solvers' factorisations and solves add their time (it must outlive them), or null.
    // magnetic: Peierls phases on the bonds (none: the real H of before); with any, H is
    // complex Hermitian (bComplex) and hc, complexPlan and hops hold it instead of h and
    // plan.
    PreparedProblem(const LatticeWalls& walls, const std::vector<double>& field, bool bSupernodal,
                    StopFlag stop = nullptr, PhaseClock* clock = nullptr, const MagneticLattice& magnetic = {});
    // The plan and the solvers hold the matrix by its address.
    PreparedProblem(const PreparedProblem&) = delete;
    PreparedProblem& operator=(const PreparedProblem&) = delete;

    int Side() const { return walls.side; }
    int Unknowns() const { return region.Cells(); }
    // Doubles of one state on the lattice: side * side, twice that for complex ones.
    std::size_t StateValues() const { return std::size_t(walls.side) * walls.side * (bComplex ? 2 : 1); }
    const double* Onsite() const { return onsite.empty() ? nullptr : onsite.data(); }
    // A factorisation of H - sigma I of its own, refactorised at each shift; many may run
    // side by side. On a supernodal problem whose plan could not be made it fails to
    // factorise. It stops on the problem's flag. T must be the problem's scalar
    // (std::complex<double> exactly when bComplex).
    template <class T>
    std::unique_ptr<ShiftSolverOf<T>> NewSolver() const;
    // One of the problem's scalar, for its inertia alone.
    std::unique_ptr<ShiftFactor> NewFactor() const;
    // The matrix of scalar T (the problem's).
    template <class T>
    const LowerMatrixOf<T>& Matrix() const;
    // While a supernodal problem's one solver only solves (its factor held), the matrix's
    // arrays (at 2000 cells a side 0.16 GB) may go: RestMatrix gives them back and
    // ReadyMatrix makes them again, the same, from the region and the potential. Between
    // the two nothing may factorise or read the matrix. No-ops on a simplicial problem.
    void RestMatrix() const;
    void ReadyMatrix() const;
    // Whether the problem's supernodal analysis was made (false for the simplicial one).
    bool HasPlan() const { return bComplex ? bool(complexPlan) : bool(plan); }
    // Scalars of one factor and the bytes of a factorisation's or a count's work storage
    // on `threads` threads (a supernodal problem with its plan only).
    std::size_t FactorSize() const;
    std::size_t FactorWorkBytes(int threads) const;
    std::size_t CountWorkBytes(int threads) const;
    std::size_t ScalarBytes() const { return bComplex ? 16 : 8; }

    const LatticeWalls& walls;
    const bool bSupernodal;
    const FreeRegion region;
    const std::vector<double> onsite; // the potential in H's scale (OnsiteOfField); empty: none
    const bool bComplex;
    const MagneticLattice magnetic;
    // Read-only but between RestMatrix and ReadyMatrix, which one thread calls.
    mutable LowerMatrix h;            // lower triangle in the region's numbering; empty when complex
    mutable ComplexLowerMatrix hc;    // the same in a magnetic field; else empty
    const BondHops hops;              // the field's hops on the lattice; else empty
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
    const std::shared_ptr<const ComplexSupernodalPlan> complexPlan;
    const StopFlag stop;
    PhaseClock* const clock;
};

} // namespace veltrim::detail

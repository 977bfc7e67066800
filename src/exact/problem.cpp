// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/problem.h"

#include "exact/detail/dissection.h"
#include "exact/timed_solver.h"
#include "lattice/energy_unit.h"

namespace veltrim::detail {

namespace {

// Assembles the Hamiltonian of the free cells once, with bounds of its spectrum and, for a
// supernodal problem, the plan that its solvers share. The magnetic field decides the scalar:
// either h and plan or hc and complexPlan are filled, and the later calls branch on bComplex to
// reach the right pair. NewSolver turns the plan or the matrix into a solver, and RestMatrix and
// ReadyMatrix bracket a stretch in which the matrix's arrays are not needed.
double Bottom(const LatticeWalls& walls, const std::vector<double>& onsite, double wallBound)
{
    // With a wall bound of 0.02, the shift is 0.01 without a potential; a potential whose own
    // bound is -0.3 gives -0.31.
    return onsite.empty() ? 0.5 * wallBound : LowestLevelBound(walls, onsite) - 0.5 * wallBound;
}

// The states' gauge; any gives the same levels.
PeierlsPhases PhasesOf(const LatticeWalls& walls, const MagneticLattice& magnetic)
{
    return PeierlsPhases(walls.side, magnetic, kStateGauge);
}

} // namespace

// Members initialise in the header's order of declaration, so that order matters: region and
// onsite come before the matrix, wallBound before bottom, and the matrix before the plan made from
// it.
PreparedProblem::PreparedProblem(const LatticeWalls& w, const std::vector<double>& field, bool bSuper, StopFlag stopFlag,
                                 PhaseClock* phaseClock, const MagneticLattice& magnetic)
    : walls(w),
      bSupernodal(bSuper),
      region(FreeRegionOf(w, bSuper ? NestedDissectionOrder(w.side) : std::vector<int>())),
      onsite(OnsiteOfField(field, w.side)),
      bComplex(magnetic.Any()),
      magnetic(magnetic),
      h(bComplex ? LowerMatrix() : AssembleFreeMatrix(region, onsite)),
      hc(bComplex ? AssembleFreeMatrix(region, PhasesOf(w, magnetic), onsite) : ComplexLowerMatrix()),
      hops(bComplex ? BondHopsOf(w, PhasesOf(w, magnetic)) : BondHops()),
      wallBound(LowestLevelBound(w)),
      bottom(Bottom(w, onsite, wallBound)),
      // Gershgorin's bound holds as it is: every hop has modulus 1.
      ceiling(8.5 + HighestOnsite(w, onsite)),
      plan(bSuper && !bComplex ? NewSupernodalPlan(h, stopFlag) : nullptr),
      complexPlan(bSuper && bComplex ? NewSupernodalPlan(hc, stopFlag) : nullptr),
      stop(stopFlag),
      clock(phaseClock)
{
}

template <>
const LowerMatrix& PreparedProblem::Matrix<double>() const
{
    return h;
}

template <>
const ComplexLowerMatrix& PreparedProblem::Matrix<std::complex<double>>() const
{
    return hc;
}

template <class T>
std::unique_ptr<ShiftSolverOf<T>> PreparedProblem::NewSolver() const
{
    const LowerMatrixOf<T>& m = Matrix<T>();
    std::unique_ptr<ShiftSolverOf<T>> solver;
    // The test must be constexpr: the real and complex solvers are unrelated types, so the branch
    // not taken would not compile.
    if constexpr (std::is_same_v<T, double>)
        solver = bSupernodal ? NewSupernodalSolver(m.n, plan) : NewLdltSolver(m);
    else
        solver = bSupernodal ? NewSupernodalSolver(m.n, complexPlan) : NewLdltSolver(m);
    solver->StopOn(stop);
    if (clock)
        return TimedSolver(std::move(solver), m.n, *clock);
    return solver;
}

// The template's body is visible in this source alone, so both scalars are instantiated for
// callers elsewhere.
template std::unique_ptr<ShiftSolverOf<double>> PreparedProblem::NewSolver<double>() const;
template std::unique_ptr<ShiftSolverOf<std::complex<double>>> PreparedProblem::NewSolver<std::complex<double>>() const;

std::unique_ptr<ShiftFactor> PreparedProblem::NewFactor() const
{
    if (bComplex)
        return NewSolver<std::complex<double>>();
    return NewSolver<double>();
}

void PreparedProblem::RestMatrix() const
{
    if (!HasPlan())
        return;
    // Assigning an empty matrix frees the arrays but leaves the object, and so the address the
    // plan holds, in place.
    if (bComplex)
        hc = ComplexLowerMatrix();
    else
        h = LowerMatrix();
}

void PreparedProblem::ReadyMatrix() const
{
    // Values still present mean nothing was let go, so a repeated call costs nothing.
    if (!HasPlan() || (bComplex ? !hc.value.empty() : !h.value.empty()))
        return;
    if (bComplex)
        hc = AssembleFreeMatrix(region, PhasesOf(walls, magnetic), onsite);
    else
        h = AssembleFreeMatrix(region, onsite);
}

std::size_t PreparedProblem::FactorSize() const
{
    return bComplex ? SupernodalFactorSize(*complexPlan) : SupernodalFactorSize(*plan);
}

std::size_t PreparedProblem::FactorWorkBytes(int threads) const
{
    return bComplex ? SupernodalWorkBytes(*complexPlan, threads) : SupernodalWorkBytes(*plan, threads);
}

std::size_t PreparedProblem::CountWorkBytes(int threads) const
{
    return bComplex ? SupernodalCountBytes(*complexPlan, threads) : SupernodalCountBytes(*plan, threads);
}

} // namespace veltrim::detail

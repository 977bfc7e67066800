// SPDX-License-Identifier: GPL-3.0-or-later
// A factorisation of H - sigma I and solves with it: the one operation the shift-invert
// Lanczos needs, and, through the signs of its pivots, the count of levels below sigma
// that certifies an answer. Two kinds, picked by size: Eigen's simplicial LDL^T with a
// minimum-degree order, and a supernodal one on the nested-dissection numbering.
#pragma once
#include <complex>
#include <cstddef>
#include <memory>

#include "lattice/lattice_matrix.h"
#include "parallel/stop.h"

namespace veltrim::detail {

// The factorisation's side: its inertia and growth, which the certificate and the counts
// of a sliced spectrum need, whatever the scalar of the matrix.
class ShiftFactor {
public:
    virtual ~ShiftFactor() = default;
    // Factorises H - sigma I as L D L^H without pivoting; false when a pivot is zero or
    // not a number, or memory ran out.
    virtual bool Factorize(double sigma) = 0;
    // The same for the inertia and growth alone: NegativePivots and Growth as after
    // Factorize, but no solves until the next Factorize. A solver that can count without
    // keeping its factor gives up the factor's storage for it.
    virtual bool Count(double sigma) { return Factorize(sigma); }
    // Solves alone for a while, with the factor held: a solver may give back what only a
    // factorisation needs, which the next Factorize or Count makes again.
    virtual void Rest() {}
    // Of the last factorisation: the pivots below zero. By Sylvester's law of inertia
    // that is the number of eigenvalues of H below sigma.
    virtual int NegativePivots() const = 0;
    // The largest diagonal entry of |L| |D| |L|^H: the factorisation is exact for a matrix
    // within about the rounding unit times this of H - sigma I (1 to 4 without growth).
    virtual double Growth() const = 0;

    // Once *stop is set, Factorize and the solves throw StopRequest (parallel/stop.h)
    // instead of working: a factorisation looks at it between its fronts and panels, so
    // a long one ends within a fraction of a second. Null (the default): never.
    void StopOn(StopFlag stop) { m_stop = stop; }
    // The flag, for the work between the solves (the eigensolver's rotations).
    StopFlag Stop() const { return m_stop; }

protected:
    explicit ShiftFactor(int n) : m_n(n) {}
    int m_n;
    StopFlag m_stop = nullptr;
};

// T: double for a real symmetric H; std::complex<double> for a complex Hermitian one (a
// magnetic field), factorised as L D L^H with a real D, so that the inertia counts alike.
template <class T>
class ShiftSolverOf : public ShiftFactor {
public:
    using Scalar = T;
    // y = (H - sigma I)^-1 x, in the matrix's numbering.
    virtual void Solve(const T* x, T* y) = 0;
    // The same for cols vectors stored one after the other (n values each). The factor is
    // read once for all of them, which is what makes a block method pay.
    virtual void SolveBlock(const T* x, T* y, int cols)
    {
        for (int k = 0; k < cols; ++k)
            Solve(x + std::size_t(k) * m_n, y + std::size_t(k) * m_n);
    }

protected:
    explicit ShiftSolverOf(int n) : ShiftFactor(n) {}
};
using ShiftSolver = ShiftSolverOf<double>;
using ComplexShiftSolver = ShiftSolverOf<std::complex<double>>;

// The matrix must outlive the solver.
std::unique_ptr<ShiftSolver> NewLdltSolver(const LowerMatrix& h);
std::unique_ptr<ComplexShiftSolver> NewLdltSolver(const ComplexLowerMatrix& h);
// The supernodal L D L^H (the matrix numbered by nested dissection).
std::unique_ptr<ShiftSolver> NewSupernodalSolver(const LowerMatrix& h);
std::unique_ptr<ComplexShiftSolver> NewSupernodalSolver(const ComplexLowerMatrix& h);
// The symbolic analysis and plans of the supernodal L D L^H, made once for a matrix (which
// must outlive them) and shared by any number of its solvers, also on several threads at
// once. Null when memory ran out; a solver on a failed plan fails to factorise. Once
// *stop is set, throws StopRequest after the analysis or a plan. The structure depends
// on the matrix's pattern alone, so a real and a complex matrix of one region share it.
template <class T>
struct SupernodalPlanOf;
using SupernodalPlan = SupernodalPlanOf<double>;
using ComplexSupernodalPlan = SupernodalPlanOf<std::complex<double>>;
std::shared_ptr<const SupernodalPlan> NewSupernodalPlan(const LowerMatrix& h, StopFlag stop = nullptr);
std::shared_ptr<const ComplexSupernodalPlan> NewSupernodalPlan(const ComplexLowerMatrix& h, StopFlag stop = nullptr);
std::unique_ptr<ShiftSolver> NewSupernodalSolver(int n, std::shared_ptr<const SupernodalPlan> plan);
std::unique_ptr<ComplexShiftSolver> NewSupernodalSolver(int n, std::shared_ptr<const ComplexSupernodalPlan> plan);
// Scalars of one factor on the plan.
template <class T>
std::size_t SupernodalFactorSize(const SupernodalPlanOf<T>& plan);
// Bytes of working storage one factorisation on `threads` threads takes beyond its factor.
template <class T>
std::size_t SupernodalWorkBytes(const SupernodalPlanOf<T>& plan, int threads);
// Bytes a count of negative pivots on `threads` threads takes: it keeps no factor.
template <class T>
std::size_t SupernodalCountBytes(const SupernodalPlanOf<T>& plan, int threads);
// CHOLMOD's own supernodal Cholesky: positive definite shifts only; the yardstick of the
// tests and the factorisation bench.
std::unique_ptr<ShiftSolver> NewCholmodSolver(const LowerMatrix& h);

} // namespace veltrim::detail

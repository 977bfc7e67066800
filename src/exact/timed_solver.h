// SPDX-License-Identifier: GPL-3.0-or-later
// A factor and an eigensolver that pass every call through to the ones they wrap and add
// the time each call took to a PhaseClock (exact/phase_clock.h): the numbers are theirs,
// bit for bit.
#pragma once
#include <memory>

#include "exact/eigensolver.h"
#include "exact/phase_clock.h"
#include "exact/shift_solver.h"

namespace veltrim::detail {

// Of n unknowns, stopping on the flag the solver has already. Factorisations made inside a
// CountingScope go to the certificate's step.
template <class T>
std::unique_ptr<ShiftSolverOf<T>> TimedSolver(std::unique_ptr<ShiftSolverOf<T>> solver, int n, PhaseClock& clock);

class TimedEigensolver final : public Eigensolver {
public:
    TimedEigensolver(Eigensolver& inner, PhaseClock& clock) : m_inner(inner), m_clock(clock) {}
    bool AllLevels(const LowerMatrix& h, Eigen::VectorXd& lambda, Eigen::MatrixXd& vectors) override
    {
        return m_inner.AllLevels(h, lambda, vectors);
    }
    bool AllLevels(const ComplexLowerMatrix& h, Eigen::VectorXd& lambda, Eigen::MatrixXcd& vectors) override
    {
        return m_inner.AllLevels(h, lambda, vectors);
    }
    void Lanczos(ShiftSolver& op, int n, const BlockLanczosParams& params, const Eigen::MatrixXd& deflate,
                 const std::function<void(int)>& progress, BlockLanczosResult& out) override;
    void Lanczos(ComplexShiftSolver& op, int n, const BlockLanczosParams& params, const Eigen::MatrixXcd& deflate,
                 const std::function<void(int)>& progress, ComplexLanczosResult& out) override;

private:
    Eigensolver& m_inner;
    PhaseClock& m_clock;
};

} // namespace veltrim::detail

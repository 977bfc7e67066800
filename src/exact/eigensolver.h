// SPDX-License-Identifier: GPL-3.0-or-later
// The eigensolver's steps of the exact engine, apart from the engines that call them: every
// level of a small matrix at once, and one run of shift-invert block Lanczos on a factor.
// The engines take their levels only from here and trust none of them: every answer is
// certified by counts of the factor's inertia. An eigensolver that drops or invents a
// level must therefore leave no answer, or one that a further search put right; a wrapper
// of the standard eigensolver is how that is shown.
#pragma once
#include <Eigen/Core>
#include <functional>

#include "exact/detail/block_lanczos.h"
#include "exact/shift_solver.h"
#include "lattice/lattice_matrix.h"

namespace veltrim::detail {

class Eigensolver {
public:
    virtual ~Eigensolver() = default;
    // Every eigenvalue of h ascending, with the eigenvectors as columns; false when the
    // solver failed.
    virtual bool AllLevels(const LowerMatrix& h, Eigen::VectorXd& lambda, Eigen::MatrixXd& vectors) = 0;
    // One run of block Lanczos on op's solves (see BlockLanczos). A sliced solve makes
    // runs on several threads at once.
    virtual void Lanczos(ShiftSolver& op, int n, const BlockLanczosParams& params, const Eigen::MatrixXd& deflate,
                         const std::function<void(int)>& progress, BlockLanczosResult& out) = 0;
    // The same for a complex Hermitian h or operator (a magnetic field): real levels,
    // complex vectors.
    virtual bool AllLevels(const ComplexLowerMatrix& h, Eigen::VectorXd& lambda, Eigen::MatrixXcd& vectors) = 0;
    virtual void Lanczos(ComplexShiftSolver& op, int n, const BlockLanczosParams& params,
                         const Eigen::MatrixXcd& deflate, const std::function<void(int)>& progress,
                         ComplexLanczosResult& out) = 0;
};

// Eigen's dense solver and our block Lanczos as they are. It holds no state: one object
// serves every run, on any thread.
Eigensolver& StandardEigensolver();

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// Every level of a small free region at once, by a dense eigensolver: faster than any
// Krylov method while the matrix has a few hundred rows, and complete by construction.
#pragma once
#include <Eigen/Core>

#include "lattice/lattice_matrix.h"

namespace veltrim::detail {

// Eigenvalues ascending, and the eigenvectors as columns; false when the solver failed.
bool DenseLevels(const LowerMatrix& h, Eigen::VectorXd& lambda, Eigen::MatrixXd& vectors);
// The same for a Hermitian h, whose levels are real.
bool DenseLevels(const ComplexLowerMatrix& h, Eigen::VectorXd& lambda, Eigen::MatrixXcd& vectors);

} // namespace veltrim::detail

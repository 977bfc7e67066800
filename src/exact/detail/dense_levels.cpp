// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/dense_levels.h"

#include <Eigen/Eigenvalues>

namespace veltrim::detail {

bool DenseLevels(const LowerMatrix& h, Eigen::VectorXd& lambda, Eigen::MatrixXd& vectors)
{
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(h.n, h.n);
    for (int c = 0; c < h.n; ++c)
        for (int p = h.colStart[c]; p < h.colStart[c + 1]; ++p)
            a(h.row[p], c) = a(c, h.row[p]) = h.value[p];
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(a);
    if (eig.info() != Eigen::Success)
        return false;
    lambda = eig.eigenvalues();
    vectors = eig.eigenvectors();
    return true;
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/dense_levels.h"

#include <Eigen/Eigenvalues>

namespace veltrim::detail {

namespace {

// Expands a sparse lower triangle into a full dense matrix and diagonalises it, one template
// serving both scalar types. The overloads of Conjugate keep a double a double, where std::conj
// would return a complex number.
double Conjugate(double x) { return x; }
std::complex<double> Conjugate(const std::complex<double>& x) { return std::conj(x); }

// h's lower triangle stores H[row][col]; the upper one is its mirror, conjugated.
template <class T>
using MatrixOf = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>;

template <class T>
bool Levels(const LowerMatrixOf<T>& h, Eigen::VectorXd& lambda, MatrixOf<T>& vectors)
{
    using Matrix = MatrixOf<T>;
    Matrix a = Matrix::Zero(h.n, h.n);
    for (int c = 0; c < h.n; ++c)
        for (int p = h.colStart[c]; p < h.colStart[c + 1]; ++p) {
            a(h.row[p], c) = h.value[p];
            // An entry 2+3i at row 5, column 1 puts 2-3i at row 1, column 5. A diagonal entry is
            // assigned twice, not doubled.
            a(c, h.row[p]) = Conjugate(h.value[p]);
        }
    Eigen::SelfAdjointEigenSolver<Matrix> eig(a);
    // On failure lambda and vectors keep what they held before.
    if (eig.info() != Eigen::Success)
        return false;
    lambda = eig.eigenvalues();
    // Column i belongs to lambda[i], and the columns are orthonormal.
    vectors = eig.eigenvectors();
    return true;
}

} // namespace

bool DenseLevels(const LowerMatrix& h, Eigen::VectorXd& lambda, Eigen::MatrixXd& vectors)
{
    return Levels(h, lambda, vectors);
}

bool DenseLevels(const ComplexLowerMatrix& h, Eigen::VectorXd& lambda, Eigen::MatrixXcd& vectors)
{
    return Levels(h, lambda, vectors);
}

} // namespace veltrim::detail

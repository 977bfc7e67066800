// SPDX-License-Identifier: GPL-3.0-or-later
// Eigen's simplicial LDL^T: a minimum-degree order found from the graph, then a
// column-by-column factor without pivoting. Fastest while the factor is small (up to a few
// hundred cells a side), where dense supernodes have nothing to gain. On a complex matrix
// given its lower triangle it factors the Hermitian one as L D L^*, with a real D (the
// real part of each diagonal entry less what the columns before take off), stored as
// complex numbers of zero imaginary part.
#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "exact/shift_solver.h"

namespace veltrim::detail {

namespace {

inline double Square(double v)
{
    return v * v;
}
inline double Square(const std::complex<double>& v)
{
    return std::norm(v);
}

template <class T>
class LdltSolver : public ShiftSolverOf<T> {
    using Matrix = Eigen::SparseMatrix<T, Eigen::ColMajor, int>;
    using Vector = Eigen::Matrix<T, Eigen::Dynamic, 1>;
    using ShiftSolverOf<T>::m_n;
    using ShiftSolverOf<T>::m_stop;

public:
    explicit LdltSolver(const LowerMatrixOf<T>& h)
        : ShiftSolverOf<T>(h.n),
          m_h(Eigen::Map<const Matrix>(h.n, h.n, h.colStart.back(), h.colStart.data(), h.row.data(),
                                       h.value.data()))
    {
    }

    bool Factorize(double sigma) override
    {
        // Eigen's factorisation cannot be looked into; it serves small sides only, where
        // it takes milliseconds.
        CheckStop(m_stop);
        m_negative = 0;
        m_growth = 0.0;
        m_ldlt.setShift(-sigma);
        m_ldlt.compute(m_h);
        if (m_ldlt.info() != Eigen::Success)
            return false;
        const Eigen::VectorXd d = m_ldlt.vectorD().real();
        if (!d.allFinite())
            return false;
        // Row sums of |L_ij|^2 |d_j| over the unit lower factor, the diagonal's |d_i| included.
        std::vector<double> row(static_cast<std::size_t>(m_n));
        for (int i = 0; i < m_n; ++i)
            row[std::size_t(i)] = std::fabs(d[i]);
        const auto l = m_ldlt.matrixL();
        const Matrix& lower = l.nestedExpression();
        for (int j = 0; j < m_n; ++j)
            for (typename Matrix::InnerIterator it(lower, j); it; ++it)
                if (it.row() != j)
                    row[it.row()] += Square(it.value()) * std::fabs(d[j]);
        m_growth = *std::max_element(row.begin(), row.end());
        m_negative = int((d.array() < 0.0).count());
        return true;
    }

    int NegativePivots() const override { return m_negative; }
    double Growth() const override { return m_growth; }

    void Solve(const T* x, T* y) override
    {
        CheckStop(m_stop);
        Eigen::Map<Vector>(y, m_n) = m_ldlt.solve(Eigen::Map<const Vector>(x, m_n));
    }

private:
    Matrix m_h;
    Eigen::SimplicialLDLT<Matrix, Eigen::Lower, Eigen::AMDOrdering<int>> m_ldlt;
    int m_negative = 0;
    double m_growth = 0.0;
};

} // namespace

std::unique_ptr<ShiftSolver> NewLdltSolver(const LowerMatrix& h)
{
    return std::make_unique<LdltSolver<double>>(h);
}

std::unique_ptr<ComplexShiftSolver> NewLdltSolver(const ComplexLowerMatrix& h)
{
    return std::make_unique<LdltSolver<std::complex<double>>>(h);
}

} // namespace veltrim::detail

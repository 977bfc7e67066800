// Eigen's simplicial LDL^T: a minimum-degree order found from the graph, then a
// column-by-column factor. Fastest while the factor is small (up to a few hundred cells
// a side), where CHOLMOD's dense supernodes have nothing to gain.
#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>

#include "exact/shift_solver.h"

namespace {

class LdltSolver : public ShiftSolver {
    using Matrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;

public:
    explicit LdltSolver(const LowerMatrix& h)
        : ShiftSolver(h.n),
          m_h(Eigen::Map<const Matrix>(h.n, h.n, h.colStart.back(), h.colStart.data(), h.row.data(),
                                       h.value.data()))
    {
    }

    bool Factorize(double sigma) override
    {
        m_ldlt.setShift(-sigma);
        m_ldlt.compute(m_h);
        return m_ldlt.info() == Eigen::Success && (m_ldlt.vectorD().array() > 0).all();
    }

    void Solve(const double* x, double* y) override
    {
        Eigen::Map<Eigen::VectorXd>(y, m_n) = m_ldlt.solve(Eigen::Map<const Eigen::VectorXd>(x, m_n));
    }

private:
    Matrix m_h;
    Eigen::SimplicialLDLT<Matrix, Eigen::Lower, Eigen::AMDOrdering<int>> m_ldlt;
};

} // namespace

std::unique_ptr<ShiftSolver> NewLdltSolver(const LowerMatrix& h)
{
    return std::make_unique<LdltSolver>(h);
}

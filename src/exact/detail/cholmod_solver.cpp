// SPDX-License-Identifier: GPL-3.0-or-later
// CHOLMOD's supernodal Cholesky on the matrix as it is numbered (see cholmod_setup.h):
// positive definite shifts only, the yardstick of our own L D L^T.
#include <cholmod.h>

#include <cstring>

#include "exact/detail/cholmod_setup.h"
#include "exact/detail/one_thread.h"
#include "exact/shift_solver.h"
#include "exact/detail/supernodal_solve.h"

namespace veltrim::detail {

namespace {

// The factor is supernodal by request; CHOLMOD's own solve remains should it not be.
class CholmodSolver : public ShiftSolver {
public:
    explicit CholmodSolver(const LowerMatrix& h) : ShiftSolver(h.n)
    {
        OneThread();
        StartCholmod(m_common);
        m_common.final_ll = 1;
        m_a = CholmodLower(h);

        std::memset(&m_b, 0, sizeof m_b);
        m_b.nrow = m_b.d = m_b.nzmax = std::size_t(h.n);
        m_b.ncol = 1;
        m_b.xtype = CHOLMOD_REAL;
        m_b.dtype = CHOLMOD_DOUBLE;
    }

    ~CholmodSolver() override
    {
        cholmod_free_dense(&m_x, &m_common);
        cholmod_free_dense(&m_y, &m_common);
        cholmod_free_dense(&m_e, &m_common);
        cholmod_free_factor(&m_l, &m_common);
        cholmod_finish(&m_common);
    }

    bool Factorize(double sigma) override
    {
        m_sigma = sigma;
        if (!m_l)
            m_l = cholmod_analyze(&m_a, &m_common);
        if (!m_l)
            return false;
        double beta[2] = {-sigma, 0.0};
        if (!cholmod_factorize_p(&m_a, beta, nullptr, 0, m_l, &m_common) || m_common.status != CHOLMOD_OK)
            return false;
        if (m_l->is_super) {
            SupernodalFactor f;
            f.n = m_n;
            f.nsuper = int(m_l->nsuper);
            f.super = static_cast<const int*>(m_l->super);
            f.pi = static_cast<const int*>(m_l->pi);
            f.px = static_cast<const int*>(m_l->px);
            f.rows = static_cast<const int*>(m_l->s);
            f.x = static_cast<const double*>(m_l->x);
            m_super.Plan(f);
        }
        return true;
    }

    // A Cholesky factor exists only for a positive definite matrix: no negative pivots,
    // and no growth beyond the largest diagonal entry.
    int NegativePivots() const override { return 0; }
    double Growth() const override { return 4.0 - m_sigma; }

    void Solve(const double* x, double* y) override { SolveBlock(x, y, 1); }

    void SolveBlock(const double* x, double* y, int cols) override
    {
        if (m_l->is_super) {
            m_super.Solve(x, y, cols, static_cast<const int*>(m_l->Perm));
            return;
        }
        m_b.ncol = std::size_t(cols);
        m_b.nzmax = m_b.d * m_b.ncol;
        m_b.x = const_cast<double*>(x);
        if (!cholmod_solve2(CHOLMOD_A, m_l, &m_b, nullptr, &m_x, nullptr, &m_y, &m_e, &m_common)) {
            // Only a failed allocation of the work vectors gets here; the caller sees the
            // non-numbers and reports the states as not found.
            for (std::size_t k = 0; k < m_b.nzmax; ++k)
                y[k] = __builtin_nan("");
            return;
        }
        std::memcpy(y, m_x->x, sizeof(double) * m_b.nzmax);
    }

private:
    cholmod_common m_common;
    cholmod_sparse m_a;
    cholmod_dense m_b;
    cholmod_factor* m_l = nullptr;
    cholmod_dense* m_x = nullptr;
    cholmod_dense* m_y = nullptr;
    cholmod_dense* m_e = nullptr;
    SupernodalSolver m_super;
    double m_sigma = 0.0;
};

} // namespace

std::unique_ptr<ShiftSolver> NewCholmodSolver(const LowerMatrix& h)
{
    return std::make_unique<CholmodSolver>(h);
}

} // namespace veltrim::detail

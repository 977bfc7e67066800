// SPDX-License-Identifier: GPL-3.0-or-later
// The supernodal L D L^T on the nested-dissection numbering: CHOLMOD's symbolic analysis
// once, then our multifrontal factorisation at each shift (any shift: below the spectrum
// for the Lanczos method, in a gap for the certificate) and the threaded supernodal solves
// with its pivots.
#include <memory>
#include <vector>

#include "exact/multifrontal.h"
#include "exact/shift_solver.h"
#include "exact/supernodal_analysis.h"
#include "exact/supernodal_solve.h"

namespace {

class SupernodalLdltSolver : public ShiftSolver {
public:
    explicit SupernodalLdltSolver(const LowerMatrix& h) : ShiftSolver(h.n), m_h(h) {}

    bool Factorize(double sigma) override
    {
        m_negative = 0;
        m_growth = 0.0;
        if (!m_analysis) {
            m_analysis = std::make_unique<SupernodalAnalysis>(m_h);
            if (!m_analysis->Ok())
                return false;
            m_x.resize(m_analysis->Size());
            m_d.resize(std::size_t(m_n));
            m_ldlt.Plan(m_analysis->Structure(), m_analysis->Perm(), m_h);
            SupernodalFactor f = m_analysis->Structure();
            f.x = m_x.data();
            m_solve.Plan(f);
        }
        if (!m_analysis->Ok())
            return false;
        LdltStats stats;
        const bool ok = m_ldlt.Factorize(sigma, m_x.data(), m_d.data(), stats);
        m_negative = stats.negative;
        m_growth = stats.growth;
        return ok;
    }

    int NegativePivots() const override { return m_negative; }
    double Growth() const override { return m_growth; }

    void Solve(const double* x, double* y) override { SolveBlock(x, y, 1); }

    void SolveBlock(const double* x, double* y, int cols) override
    {
        m_solve.Solve(x, y, cols, m_analysis->Perm(), m_d.data());
    }

private:
    const LowerMatrix& m_h;
    std::unique_ptr<SupernodalAnalysis> m_analysis;
    std::vector<double> m_x; // the unit lower factor in the analysis's supernodal layout
    std::vector<double> m_d; // the pivots, by the factor's unknowns
    MultifrontalLdlt m_ldlt;
    SupernodalSolver m_solve;
    int m_negative = 0;
    double m_growth = 0.0;
};

} // namespace

std::unique_ptr<ShiftSolver> NewSupernodalSolver(const LowerMatrix& h)
{
    return std::make_unique<SupernodalLdltSolver>(h);
}

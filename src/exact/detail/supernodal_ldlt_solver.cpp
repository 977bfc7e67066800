// SPDX-License-Identifier: GPL-3.0-or-later
// The supernodal L D L^H on the nested-dissection numbering: CHOLMOD's symbolic analysis
// once (of the matrix's pattern), then our multifrontal factorisation at each shift (any
// shift: below the spectrum for the Lanczos method, in a gap for the certificate) and the
// threaded supernodal solves with its pivots. The analysis and both plans are shared by
// every solver of the matrix, so slices of a spectrum pay for them once and factorise side
// by side. One code for a real symmetric matrix and a complex Hermitian one.
#include <algorithm>
#include <complex>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "exact/detail/multifrontal.h"
#include "exact/shift_solver.h"
#include "exact/detail/supernodal_analysis.h"
#include "exact/detail/supernodal_solve.h"
#include "exact/detail/take_pages.h"

namespace veltrim::detail {

template <class T>
struct SupernodalPlanOf {
    SupernodalPlanOf(const LowerMatrixOf<T>& h, StopFlag stop) : analysis(h)
    {
        if (!analysis.Ok())
            return;
        // CHOLMOD's analysis cannot be looked into; the plans after it take a few tenths
        // of a second more on the largest sides.
        CheckStop(stop);
        // The factor is kept packed: the zeros above its blocks' diagonals would take an
        // eighth of it.
        ldlt.Plan(analysis.Packed(), analysis.Perm(), h);
        CheckStop(stop);
        solve.Plan(analysis.Packed());
        bOk = true;
    }
    SupernodalAnalysis analysis;
    MultifrontalLdltOf<T> ldlt;
    SupernodalSolver solve; // planned on the structure; each solver brings its values
    bool bOk = false;
};

namespace {

template <class T>
class SupernodalLdltSolver : public ShiftSolverOf<T> {
    using ShiftSolverOf<T>::m_n;
    using ShiftSolverOf<T>::m_stop;

public:
    SupernodalLdltSolver(int n, std::shared_ptr<const SupernodalPlanOf<T>> plan)
        : ShiftSolverOf<T>(n), m_p(std::move(plan))
    {
    }
    ~SupernodalLdltSolver() override { Released(); }

    bool Factorize(double sigma) override
    {
        m_negative = 0;
        m_growth = 0.0;
        if (!m_p || !m_p->bOk)
            return false;
        // The solves' work array is made again by the next solve: the factorisation's own
        // work, on the largest sides more than a gigabyte, then does not come on top of it.
        std::vector<T>().swap(m_work);
        if (!m_x) {
            Released();
            // Not zeroed: the factorisation writes every value before it reads it, and on
            // the largest sides zeroing the factor's gigabytes first takes a second. Its
            // pages are taken side by side all the same, at a tenth of that cost.
            const std::size_t size = std::max<std::size_t>(m_p->analysis.PackedSize(), 1);
            // As doubles: an array of complex numbers would be zeroed one by one.
            const std::size_t doubles = size * (sizeof(T) / sizeof(double));
            m_x.reset(new double[doubles]);
            TakePages(m_x.get(), doubles, m_stop);
            m_d.resize(std::size_t(m_n));
        }
        LdltStats stats;
        const bool ok = m_p->ldlt.Factorize(sigma, Values(), m_d.data(), stats, m_stop);
        m_negative = stats.negative;
        m_growth = stats.growth;
        return ok;
    }

    // The factor's storage is given back first: the fronts are formed in the working
    // storage alone, and a count at the largest sides needs gigabytes less.
    bool Count(double sigma) override
    {
        m_negative = 0;
        m_growth = 0.0;
        // Given back beside the count: the kernel's work of freeing a factor's pages takes
        // about a tenth of the count's time, on one core.
        if (m_x) {
            Released();
            try {
                m_release = std::thread([x = std::move(m_x)]() mutable { x.reset(); });
            } catch (const std::system_error&) {
                // No thread to spare: the storage went with the task, here and now.
            }
        }
        if (!m_p || !m_p->bOk)
            return false;
        m_d.resize(std::size_t(m_n));
        LdltStats stats;
        const bool ok = m_p->ldlt.Factorize(sigma, nullptr, m_d.data(), stats, m_stop);
        m_negative = stats.negative;
        m_growth = stats.growth;
        return ok;
    }

    // The factorisation's plan is shared by the matrix's solvers; its arrays are given
    // back only while none of them factorises.
    void Rest() override
    {
        if (m_p && m_p->bOk)
            m_p->ldlt.Rest();
    }

    int NegativePivots() const override { return m_negative; }
    double Growth() const override { return m_growth; }

    void Solve(const T* x, T* y) override { SolveBlock(x, y, 1); }

    void SolveBlock(const T* x, T* y, int cols) override
    {
        CheckStop(m_stop);
        const T* values = Values();
        m_p->solve.SolveWith(values, m_work, x, y, cols, m_p->analysis.Perm(), m_d.data(), m_stop);
    }

private:
    std::shared_ptr<const SupernodalPlanOf<T>> m_p;
    // Waits for the factor given back by a count, if any.
    void Released()
    {
        if (m_release.joinable())
            m_release.join();
    }

    // The unit lower factor in the analysis's packed supernodal layout, its scalars as
    // doubles.
    std::unique_ptr<double[]> m_x;
    T* Values() const { return reinterpret_cast<T*>(m_x.get()); }
    std::thread m_release;         // gives the factor's storage back during a count
    std::vector<double> m_d; // the pivots, by the factor's unknowns
    std::vector<T> m_work;
    int m_negative = 0;
    double m_growth = 0.0;
};

template <class T>
std::shared_ptr<const SupernodalPlanOf<T>> NewPlan(const LowerMatrixOf<T>& h, StopFlag stop)
{
    try {
        return std::make_shared<const SupernodalPlanOf<T>>(h, stop);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

std::shared_ptr<const SupernodalPlan> NewSupernodalPlan(const LowerMatrix& h, StopFlag stop)
{
    return NewPlan(h, stop);
}

std::shared_ptr<const ComplexSupernodalPlan> NewSupernodalPlan(const ComplexLowerMatrix& h, StopFlag stop)
{
    return NewPlan(h, stop);
}

std::unique_ptr<ShiftSolver> NewSupernodalSolver(int n, std::shared_ptr<const SupernodalPlan> plan)
{
    return std::make_unique<SupernodalLdltSolver<double>>(n, std::move(plan));
}

std::unique_ptr<ComplexShiftSolver> NewSupernodalSolver(int n, std::shared_ptr<const ComplexSupernodalPlan> plan)
{
    return std::make_unique<SupernodalLdltSolver<std::complex<double>>>(n, std::move(plan));
}

// A complex factor takes twice the bytes of a real one for each of these scalars.
template <class T>
std::size_t SupernodalFactorSize(const SupernodalPlanOf<T>& plan)
{
    return plan.analysis.PackedSize();
}

template <class T>
std::size_t SupernodalWorkBytes(const SupernodalPlanOf<T>& plan, int threads)
{
    return plan.bOk ? plan.ldlt.WorkBytes(threads) : 0;
}

template <class T>
std::size_t SupernodalCountBytes(const SupernodalPlanOf<T>& plan, int threads)
{
    return plan.bOk ? plan.ldlt.WorkBytes(threads) : 0;
}

template std::size_t SupernodalFactorSize(const SupernodalPlan&);
template std::size_t SupernodalFactorSize(const ComplexSupernodalPlan&);
template std::size_t SupernodalWorkBytes(const SupernodalPlan&, int);
template std::size_t SupernodalWorkBytes(const ComplexSupernodalPlan&, int);
template std::size_t SupernodalCountBytes(const SupernodalPlan&, int);
template std::size_t SupernodalCountBytes(const ComplexSupernodalPlan&, int);

std::unique_ptr<ShiftSolver> NewSupernodalSolver(const LowerMatrix& h)
{
    return NewSupernodalSolver(h.n, NewSupernodalPlan(h));
}

std::unique_ptr<ComplexShiftSolver> NewSupernodalSolver(const ComplexLowerMatrix& h)
{
    return NewSupernodalSolver(h.n, NewSupernodalPlan(h));
}

} // namespace veltrim::detail

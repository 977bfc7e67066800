// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/timed_solver.h"

namespace veltrim::detail {

namespace {

// Owns the wrapped solver but only refers to the clock, which must outlive it. Each timed call
// reads the start, forwards, then adds the elapsed time.
template <class T>
class Timed final : public ShiftSolverOf<T> {
public:
    Timed(std::unique_ptr<ShiftSolverOf<T>> inner, PhaseClock& clock, int n)
        : ShiftSolverOf<T>(n), m_inner(std::move(inner)), m_clock(clock)
    {
    }
    bool Factorize(double sigma) override
    {
        // Chosen before the call, from whether a CountingScope is active at that moment; Count()
        // below needs no such test and goes to the certificate unconditionally.
        const PhaseClock::Step step = CountingScope::Active() ? PhaseClock::Certificate : PhaseClock::Factorisation;
        const auto start = PhaseClock::Clock::now();
        const bool ok = m_inner->Factorize(sigma);
        // Reached for a failed factorisation too, so its time counts; an exception from the inner
        // solver would skip it.
        m_clock.Add(step, start);
        return ok;
    }
    bool Count(double sigma) override
    {
        const auto start = PhaseClock::Clock::now();
        const bool ok = m_inner->Count(sigma);
        m_clock.Add(PhaseClock::Certificate, start);
        return ok;
    }
    // Forwarded without timing, as are the two queries below, so the clock gets nothing for them.
    void Rest() override { m_inner->Rest(); }
    int NegativePivots() const override { return m_inner->NegativePivots(); }
    double Growth() const override { return m_inner->Growth(); }
    void Solve(const T* x, T* y) override
    {
        const auto start = PhaseClock::Clock::now();
        m_inner->Solve(x, y);
        m_clock.Add(PhaseClock::Solve, start);
    }
    void SolveBlock(const T* x, T* y, int cols) override
    {
        const auto start = PhaseClock::Clock::now();
        m_inner->SolveBlock(x, y, cols);
        // The column count goes along with the time: a block of 4 columns is one Add with 4, not
        // four Adds.
        m_clock.Add(PhaseClock::Solve, start, cols);
    }

private:
    std::unique_ptr<ShiftSolverOf<T>> m_inner;
    PhaseClock& m_clock;
};

} // namespace

template <class T>
std::unique_ptr<ShiftSolverOf<T>> TimedSolver(std::unique_ptr<ShiftSolverOf<T>> solver, int n, PhaseClock& clock)
{
    // The eigensolver asks the wrapper for the flag the wrapped solver looks at.
    const StopFlag stop = solver->Stop();
    // The move leaves solver empty, so its stop flag had to be read before this line.
    std::unique_ptr<ShiftSolverOf<T>> timed = std::make_unique<Timed<T>>(std::move(solver), clock, n);
    timed->StopOn(stop);
    return timed;
}

// The template's body is visible only in this source file, so the real and complex versions are
// instantiated here for other files to link against; another scalar type needs its own line.
template std::unique_ptr<ShiftSolver> TimedSolver(std::unique_ptr<ShiftSolver>, int, PhaseClock&);
template std::unique_ptr<ComplexShiftSolver> TimedSolver(std::unique_ptr<ComplexShiftSolver>, int, PhaseClock&);

// The interval covers the whole run, including work done through op. If op came from TimedSolver
// with the same clock, its solves also add themselves under their own step while this one is
// running.
void TimedEigensolver::Lanczos(ShiftSolver& op, int n, const BlockLanczosParams& params,
                               const Eigen::MatrixXd& deflate, const std::function<void(int)>& progress,
                               BlockLanczosResult& out)
{
    const auto start = PhaseClock::Clock::now();
    m_inner.Lanczos(op, n, params, deflate, progress, out);
    m_clock.Add(PhaseClock::Lanczos, start);
}

// Complex counterpart of the overload above, adding to the same Lanczos step.
void TimedEigensolver::Lanczos(ComplexShiftSolver& op, int n, const BlockLanczosParams& params,
                               const Eigen::MatrixXcd& deflate, const std::function<void(int)>& progress,
                               ComplexLanczosResult& out)
{
    const auto start = PhaseClock::Clock::now();
    m_inner.Lanczos(op, n, params, deflate, progress, out);
    m_clock.Add(PhaseClock::Lanczos, start);
}

} // namespace veltrim::detail

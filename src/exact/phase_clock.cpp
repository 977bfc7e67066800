// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/phase_clock.h"

#include <algorithm>

namespace veltrim::detail {

namespace {

// One flag per thread: a thread counting levels for a proof leaves the factorisations of other
// threads unmarked.
thread_local bool t_bCounting = false;

double Seconds(const std::atomic<long long>& ns)
{
    return double(ns.load(std::memory_order_relaxed)) * 1e-9;
}

} // namespace

// Each counter is read on its own, so the sums agree with one another only once no thread is still
// calling Add.
PhaseTimes PhaseClock::Times() const
{
    PhaseTimes t;
    t.analysis = Seconds(m_ns[Analysis]);
    t.factorisations = m_count[Factorisation].load(std::memory_order_relaxed);
    t.factorisationSeconds = Seconds(m_ns[Factorisation]);
    t.certificates = m_count[Certificate].load(std::memory_order_relaxed);
    t.certificateSeconds = Seconds(m_ns[Certificate]);
    t.solves = m_count[Solve].load(std::memory_order_relaxed);
    t.solveSeconds = Seconds(m_ns[Solve]);
    // Every solve is made inside a run of the eigensolver, on the thread that runs it.
    t.orthogonalisation = std::max(0.0, Seconds(m_ns[Lanczos]) - t.solveSeconds);
    return t;
}

CountingScope::CountingScope() : m_bWas(t_bCounting)
{
    t_bCounting = true;
}

CountingScope::~CountingScope()
{
    // Restores the earlier value instead of false, so the end of a nested scope leaves the outer
    // one active.
    t_bCounting = m_bWas;
}

bool CountingScope::Active()
{
    return t_bCounting;
}

} // namespace veltrim::detail

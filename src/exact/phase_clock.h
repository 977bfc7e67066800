// SPDX-License-Identifier: GPL-3.0-or-later
// Where an exact solve's time goes: steady-clock readings around its coarse steps (a
// factorisation, a block solve, a run of the eigensolver), added up over every thread
// that solves slices. It reads the clock only; no number computed depends on it.
#pragma once
#include <atomic>
#include <chrono>

namespace veltrim::detail {

// The sums, in seconds (exact/exact_states.h).
struct PhaseTimes {
    double analysis = 0.0;
    int factorisations = 0; // at the eigensolver's shifts
    double factorisationSeconds = 0.0;
    int solves = 0; // vectors
    double solveSeconds = 0.0;
    double orthogonalisation = 0.0; // the eigensolver's runs less their solves
    int certificates = 0;           // factorisations that count levels below a shift
    double certificateSeconds = 0.0;
};

class PhaseClock {
public:
    using Clock = std::chrono::steady_clock;
    enum Step { Analysis, Factorisation, Certificate, Solve, Lanczos, kSteps };

    void Add(Step step, Clock::time_point since, int count = 1)
    {
        const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - since).count();
        m_ns[step].fetch_add(ns, std::memory_order_relaxed);
        m_count[step].fetch_add(count, std::memory_order_relaxed);
    }
    PhaseTimes Times() const;

private:
    std::atomic<long long> m_ns[kSteps]{};
    std::atomic<int> m_count[kSteps]{};
};

// While one lives, the factorisations this thread makes count levels for a proof
// (exact/certificate.h) rather than serve the eigensolver.
class CountingScope {
public:
    CountingScope();
    ~CountingScope();
    CountingScope(const CountingScope&) = delete;
    CountingScope& operator=(const CountingScope&) = delete;
    static bool Active();

private:
    const bool m_bWas;
};

} // namespace veltrim::detail

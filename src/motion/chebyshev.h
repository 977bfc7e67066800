// SPDX-License-Identifier: GPL-3.0-or-later
// The exact propagator exp(-i H_E dt) as a Chebyshev series. With the spectrum inside
// [mid - half, mid + half] and X = (H_E - mid) / half,
//     exp(-i H_E t) = exp(-i mid t) sum_k (2 - [k = 0]) (-i)^k J_k(half t) T_k(X),
// truncated where the Bessel weights' tail falls below the tolerance: an error bound, not
// an estimate, since |T_k(X)| <= 1. The sum is taken by Clenshaw's recurrence, one
// product with H_E per term. A long step is cut into equal substeps of at most
// kMaxArgument in half * t, which keeps the rounding of the recurrence and the phase
// exp(-i mid t) small.
#pragma once
#include <complex>
#include <vector>

#include "motion/energy_operator.h"
#include "motion/wave.h"
#include "parallel/stop.h"

namespace veltrim::detail {

constexpr double kMaxArgument = 2000.0;
// The bound on one step's truncation error. The steps' errors add up, and along the same
// direction (a run's norm drifts by about a third of the bound a step), so a run of a
// thousand frames keeps its norm and energy to 1e-10 only with a bound well below 1e-12
// a step; 1e-14, near the rounding of the sum, costs a few products more a step.
constexpr double kPropagatorTolerance = 1e-14;

struct ChebyshevPlan {
    double dt = 0.0;   // one step; negative runs backwards
    int substeps = 1;  // equal parts of dt
    double mid = 0.0, half = 1.0;
    std::vector<std::complex<double>> coeff; // of T_0 ... T_{K-1}, for one substep
    double errorBound = 0.0; // of one step, on a unit vector
};

// The series for a step dt on the operator's spectral interval, accurate to tol (the
// bound on the whole step's truncation error).
ChebyshevPlan PlanChebyshev(double lowest, double highest, double dt, double tol = kPropagatorTolerance);

// Steps a wave function by dt, again and again. Its work arrays are taken once, so a
// step allocates nothing; every product is shared over the pool's threads by rows, with
// the same bits for any thread count.
class ChebyshevPropagator {
public:
    ChebyshevPropagator(const MotionOperator& op, double dt, double tol = kPropagatorTolerance);
    const ChebyshevPlan& Plan() const { return m_plan; }
    // psi <- exp(-i H_E dt) psi; wall cells stay zero. Once *stop is set, throws
    // StopRequest (parallel/stop.h) before the next product with H_E, psi left as it was
    // before the step.
    void Step(Wave& psi, StopFlag stop = nullptr);
    // Products with H_E so far.
    long Products() const { return m_products; }

private:
    void Substep(Wave& psi, StopFlag stop);
    const MotionOperator& m_op;
    ChebyshevPlan m_plan;
    std::vector<double> m_alpha; // the diagonal of 2X per cell
    double m_beta = 0.0;         // its coupling between free neighbours
    Wave m_b1, m_b2;
    Wave m_start; // psi before a step of several substeps that may be stopped
    std::vector<double> m_zeroRow;
    long m_products = 0;
};

} // namespace veltrim::detail

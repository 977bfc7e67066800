// SPDX-License-Identifier: GPL-3.0-or-later
// exp(-i H_E dt) psi by the Lanczos method: the Krylov space of psi, H_E psi, ... holds
// the step to the tolerance after as many products as psi's own spread of energies needs,
// rather than the whole spectrum's width. The error of each substep is bounded a
// posteriori by the integral of the Lanczos residual, beta_0 beta_m int_0^tau
// |e_m^T exp(-i s T_m) e_1| ds (H_E being Hermitian, exp(-i t H_E) keeps its norm), and
// a substep is as long as that bound allows within tol per step.
#pragma once
#include <complex>
#include <vector>

#include "motion/chebyshev.h"
#include "motion/energy_operator.h"
#include "motion/wave.h"

namespace veltrim::detail {

class KrylovPropagator {
public:
    // maxDimension: the largest Krylov space (0: as many as 40, or as fit in about 1 GB).
    // Sides of 3 or more.
    // tol: as the Chebyshev series' (the comparison's), a bound on each step's error.
    KrylovPropagator(const MotionOperator& op, double dt, double tol = kPropagatorTolerance, int maxDimension = 0);
    void Step(Wave& psi);
    long Products() const { return m_products; }

private:
    // One substep of at most `remaining`; returns its length.
    double Substep(Wave& psi, double remaining);
    double Dot(const Wave& a, const Wave& b);
    const MotionOperator& m_op;
    double m_dt, m_tol;
    int m_maxDimension;
    std::vector<Wave> m_basis; // unnormalised: q_j = m_scale[j] m_basis[j]
    std::vector<double> m_scale;
    std::vector<double> m_diag; // 4 (N+1)^2/pi^2 + V per cell
    Wave m_w;
    std::vector<double> m_rows;
    std::vector<double> m_zeroRow;
    // The tridiagonal's entries and the combination of the basis, sized once.
    std::vector<double> m_alpha, m_beta;
    std::vector<std::complex<double>> m_phase, m_y;
    long m_products = 0;
};

} // namespace veltrim::detail

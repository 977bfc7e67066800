// SPDX-License-Identifier: GPL-3.0-or-later
#include "motion/chebyshev.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "motion/bessel.h"
#include "motion/row_blocks.h"

namespace veltrim::detail {

ChebyshevPlan PlanChebyshev(double lowest, double highest, double dt, double tol)
{
    ChebyshevPlan plan;
    plan.dt = dt;
    plan.mid = 0.5 * (lowest + highest);
    // A hair wider than the bound, so that its own rounding cannot leave a level outside.
    plan.half = 0.5 * (highest - lowest) * (1.0 + 1e-12) + 1e-300;
    const double z = plan.half * std::fabs(dt);
    plan.substeps = std::max(1, int(std::ceil(z / kMaxArgument)));
    const double tau = dt / plan.substeps;
    const std::vector<double> j = BesselTerms(plan.half * std::fabs(tau), tol / plan.substeps);
    // (-i)^k, and J_k(-z) = (-1)^k J_k(z) for a step backwards.
    const std::complex<double> phase = std::polar(1.0, -plan.mid * tau);
    const std::complex<double> minusI(0.0, tau < 0 ? 1.0 : -1.0);
    std::complex<double> power(1.0, 0.0);
    plan.coeff.resize(j.size());
    for (std::size_t k = 0; k < j.size(); ++k) {
        plan.coeff[k] = (k == 0 ? 1.0 : 2.0) * j[k] * power * phase;
        power *= minusI;
    }
    double tail = 0.0;
    const std::vector<double> more = BesselSeries(plan.half * std::fabs(tau), int(j.size()) + 40);
    for (std::size_t k = j.size(); k < more.size(); ++k)
        tail += 2.0 * std::fabs(more[k]);
    plan.errorBound = tail * plan.substeps;
    return plan;
}

ChebyshevPropagator::ChebyshevPropagator(const MotionOperator& op, double dt, double tol)
    : m_op(op), m_plan(PlanChebyshev(op.lowest, op.highest, dt, tol)), m_b1(op.side), m_b2(op.side),
      m_zeroRow(std::size_t(op.side), 0.0)
{
    const std::size_t cells = std::size_t(op.side) * op.side;
    const double twoOverHalf = 2.0 / m_plan.half;
    m_alpha.resize(cells);
    for (std::size_t p = 0; p < cells; ++p) {
        const double v = op.potential.empty() ? 0.0 : op.potential[p];
        m_alpha[p] = op.open[p] ? twoOverHalf * (4.0 * op.scale + v - m_plan.mid) : 0.0;
    }
    m_beta = -twoOverHalf * op.scale;
}

namespace {

struct StepTerms {
    double cRe, cIm, gamma, beta;
};

// c v + gamma (alpha b1 + beta (left + right + up + down of b1)) - b2 on one row, zero on
// walls, written over b2 (a term of the recurrence) or, bOverV, over v (its end). Each
// cell reads its own values before writing, and an array written is one passed only for
// writing, so the loops vectorise without overlapping operands.
struct RowArrays {
    const std::uint8_t* open;
    const double *alpha, *vRe, *vIm, *upRe, *upIm, *b1Re, *b1Im, *downRe, *downIm, *b2Re, *b2Im;
    double *outRe, *outIm;
};

// Columns c0 ... c1-1 of a row; bLeftEdge and bRightEdge: a zero beyond the row's first or
// last column.
template <bool bLeftEdge, bool bRightEdge>
void StepSpan(const StepTerms& t, const RowArrays& a, int c0, int c1)
{
    const std::uint8_t* open = a.open;
    const double *alpha = a.alpha, *vRe = a.vRe, *vIm = a.vIm, *upRe = a.upRe, *upIm = a.upIm;
    const double *b1Re = a.b1Re, *b1Im = a.b1Im, *downRe = a.downRe, *downIm = a.downIm;
    const double *b2Re = a.b2Re, *b2Im = a.b2Im;
    double *outRe = a.outRe, *outIm = a.outIm;
    const double cRe = t.cRe, cIm = t.cIm, gamma = t.gamma, beta = t.beta;
    // The arrays written (out) are read only at the cell being written, so no iteration
    // depends on another, whichever arrays out shares its storage with.
#if defined(__clang__)
#pragma clang loop vectorize(assume_safety)
#else
#pragma GCC ivdep
#endif
    for (int c = c0; c < c1; ++c) {
        double sumRe = 0.0, sumIm = 0.0;
        if constexpr (bLeftEdge) {
            sumRe = b1Re[c + 1];
            sumIm = b1Im[c + 1];
        } else if constexpr (bRightEdge) {
            sumRe = b1Re[c - 1];
            sumIm = b1Im[c - 1];
        } else {
            sumRe = b1Re[c - 1] + b1Re[c + 1];
            sumIm = b1Im[c - 1] + b1Im[c + 1];
        }
        // A wall's neighbours are cut off by its open 0, and the rest of it is zero (v, b1,
        // b2 and alpha vanish there), so it gets a zero of either sign, which + 0.0 makes
        // +0; a free cell's sum is multiplied by 1. No branch: the loop vectorises.
        const double open1 = open[c];
        sumRe = (sumRe + upRe[c] + downRe[c]) * open1;
        sumIm = (sumIm + upIm[c] + downIm[c]) * open1;
        const double re = (cRe * vRe[c] - cIm * vIm[c]) + gamma * (alpha[c] * b1Re[c] + beta * sumRe) - b2Re[c];
        const double im = (cRe * vIm[c] + cIm * vRe[c]) + gamma * (alpha[c] * b1Im[c] + beta * sumIm) - b2Im[c];
        outRe[c] = re + 0.0;
        outIm[c] = im + 0.0;
    }
}

// The same in a magnetic field: the neighbours' sum takes the hops' phases, whose zeros
// cut the walls off (a wall's own alpha, v, b1 and b2 are zero).
template <bool bLeftEdge, bool bRightEdge>
void PhasedStepSpan(const StepTerms& t, const RowArrays& a, const RowHops& h, int c0, int c1)
{
    const double *alpha = a.alpha, *vRe = a.vRe, *vIm = a.vIm, *upRe = a.upRe, *upIm = a.upIm;
    const double *b1Re = a.b1Re, *b1Im = a.b1Im, *downRe = a.downRe, *downIm = a.downIm;
    const double *b2Re = a.b2Re, *b2Im = a.b2Im;
    double *outRe = a.outRe, *outIm = a.outIm;
    const double cRe = t.cRe, cIm = t.cIm, gamma = t.gamma, beta = t.beta;
#if defined(__clang__)
#pragma clang loop vectorize(assume_safety)
#else
#pragma GCC ivdep
#endif
    for (int c = c0; c < c1; ++c) {
        double sumRe, sumIm;
        PhasedSum<bLeftEdge, bRightEdge>(h, upRe, upIm, b1Re, b1Im, downRe, downIm, c, sumRe, sumIm);
        const double re = (cRe * vRe[c] - cIm * vIm[c]) + gamma * (alpha[c] * b1Re[c] + beta * sumRe) - b2Re[c];
        const double im = (cRe * vIm[c] + cIm * vRe[c]) + gamma * (alpha[c] * b1Im[c] + beta * sumIm) - b2Im[c];
        outRe[c] = re + 0.0;
        outIm[c] = im + 0.0;
    }
}

// c v + gamma (alpha b1 + beta (left + right + up + down of b1)) - b2 on one row, zero on
// walls, written over b2 (a term of the recurrence) or, bOverV, over v (its end). Each
// cell reads its own values before writing it. Rows of two cells or more. hops: null
// without a magnetic field.
void StepRow(int n, const StepTerms& t, const RowArrays& a, const RowHops* hops)
{
    if (hops) {
        PhasedStepSpan<true, false>(t, a, *hops, 0, 1);
        PhasedStepSpan<false, false>(t, a, *hops, 1, n - 1);
        PhasedStepSpan<false, true>(t, a, *hops, n - 1, n);
        return;
    }
    StepSpan<true, false>(t, a, 0, 1);
    StepSpan<false, false>(t, a, 1, n - 1);
    StepSpan<false, true>(t, a, n - 1, n);
}

} // namespace

void ChebyshevPropagator::Step(Wave& psi, StopFlag stop)
{
    // A substep writes psi only at its last term, so one stopped before it leaves psi
    // whole; a step of several is undone from a copy, which costs little beside the
    // thousands of products such a step takes.
    if (!stop || m_plan.substeps == 1) {
        for (int s = 0; s < m_plan.substeps; ++s)
            Substep(psi, stop);
        return;
    }
    m_start.side = psi.side;
    m_start.re = psi.re;
    m_start.im = psi.im;
    try {
        for (int s = 0; s < m_plan.substeps; ++s)
            Substep(psi, stop);
    } catch (const StopRequest&) {
        psi.re.swap(m_start.re);
        psi.im.swap(m_start.im);
        throw;
    }
}

void ChebyshevPropagator::Substep(Wave& psi, StopFlag stop)
{
    const int n = m_op.side;
    const std::vector<std::complex<double>>& c = m_plan.coeff;
    const int terms = int(c.size());
    const double* zero = m_zeroRow.data();
    Wave* b1 = &m_b1;
    Wave* b2 = &m_b2;
    const bool bMagnetic = !m_op.bonds.Empty();
    // b_k = c_k v + 2X b_{k+1} - b_{k+2} for k = K-1 ... 1, written over b_{k+2}, with
    // b_K = b_{K+1} = 0 (read as a row of zeros); then the sum is c_0 v + X b_1 - b_2,
    // written over v.
    AwakeWorkers awake;
    for (int k = terms - 1; k >= 0; --k) {
        CheckStop(stop);
        const StepTerms t{c[k].real(), c[k].imag(), k > 0 ? 1.0 : 0.5, m_beta};
        const bool bInZero = k == terms - 1;
        const bool bOldZero = k >= terms - 2;
        const Wave& in = *b1;
        Wave& old = *b2;
        ForRowBlocks(n, [&](int r0, int r1) {
            for (int r = r0; r < r1; ++r) {
                const std::size_t row = std::size_t(r) * n;
                auto at = [&](const std::vector<double>& a, int dr) {
                    const int rr = r + dr;
                    return bInZero || rr < 0 || rr >= n ? zero : a.data() + std::size_t(rr) * n;
                };
                const std::uint8_t* open = m_op.open.data() + row;
                const RowHops hops = bMagnetic ? HopsOfRow(m_op.bonds, r, n, zero) : RowHops{};
                const RowHops* phased = bMagnetic ? &hops : nullptr;
                const double* alpha = m_alpha.data() + row;
                double* vRe = psi.re.data() + row;
                double* vIm = psi.im.data() + row;
                if (k > 0) {
                    // b_{k+2} is read as zeros until it exists; b_k is written over it.
                    if (bOldZero) {
                        std::fill(old.re.begin() + row, old.re.begin() + row + n, 0.0);
                        std::fill(old.im.begin() + row, old.im.begin() + row + n, 0.0);
                    }
                    const RowArrays a{open, alpha, vRe, vIm, at(in.re, -1), at(in.im, -1), at(in.re, 0),
                                      at(in.im, 0), at(in.re, 1), at(in.im, 1), old.re.data() + row,
                                      old.im.data() + row, old.re.data() + row, old.im.data() + row};
                    StepRow(n, t, a, phased);
                } else {
                    // The end: over v, with b_2 read as zeros when the series has two terms or one.
                    const double* b2Re = bOldZero ? zero : old.re.data() + row;
                    const double* b2Im = bOldZero ? zero : old.im.data() + row;
                    const RowArrays a{open, alpha, vRe, vIm, at(in.re, -1), at(in.im, -1), at(in.re, 0),
                                      at(in.im, 0), at(in.re, 1), at(in.im, 1), b2Re, b2Im, vRe, vIm};
                    StepRow(n, t, a, phased);
                }
            }
        });
        ++m_products;
        if (k > 0)
            std::swap(b1, b2);
    }
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "motion/krylov.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>

#include "motion/row_blocks.h"

namespace veltrim::detail {

namespace {

// 8-point Gauss-Legendre nodes and weights on [-1, 1].
constexpr double kNode[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290, -0.1834346424956498,
                             0.1834346424956498,  0.5255324099163290,  0.7966664774136267,  0.9602898564975363};
// In the order of kNode. The weights sum to 2, the length of [-1, 1].
constexpr double kWeight[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873, 0.3626837833783620,
                               0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};

// The small problem: T_m = S diag(theta) S^T, and what a substep of length tau needs.
struct Tridiagonal {
    // The eigenvalues of T_m; column i of s is the eigenvector of theta[i], so s(0, i) and s(m -
    // 1, i) are its first and last components.
    Eigen::VectorXd theta;
    Eigen::MatrixXd s;

    // int_0^tau |e_m^T exp(-i u T) e_1| du, by Gauss-Legendre on four pieces.
    double ResidualIntegral(double tau) const
    {
        const int m = int(theta.size());
        double sum = 0.0;
        for (int piece = 0; piece < 4; ++piece)
            for (int g = 0; g < 8; ++g) {
                // Maps a node from [-1, 1] into its quarter of [0, tau]: the first node, about
                // -0.96, lands in piece 0 near 0.005 tau.
                const double u = tau * (piece + 0.5 + 0.5 * kNode[g]) / 4.0;
                std::complex<double> f(0.0, 0.0);
                for (int i = 0; i < m; ++i)
                    f += s(m - 1, i) * s(0, i) * std::polar(1.0, -u * theta[i]);
                sum += kWeight[g] * std::abs(f);
            }
        // Each piece has half-length tau / 8. For |f| = 1 the sum is 4 * 2 = 8 and the result
        // |tau|; the absolute value keeps the bound positive when stepping backwards.
        return sum * std::fabs(tau) / 8.0;
    }
};

// w = su (d u - s (left + right + up + down of u)) - sp prev on columns c0 ... c1-1 of a
// row, with d = 4 s + V; walls get zero (see the Chebyshev step's row, which this
// follows, so that both methods are measured with kernels of the same make).
struct LanczosRow {
    // Every pointer stands at column 0 of its row. The rows above and below, and prev, may point
    // at a shared row of zeros.
    const std::uint8_t* open;
    const double *diag, *upRe, *upIm, *uRe, *uIm, *downRe, *downIm, *prevRe, *prevIm;
    double *wRe, *wIm;
};

// The edge variants are called for a single column each, so the long middle span runs without a
// test for the border.
template <bool bLeftEdge, bool bRightEdge>
void LanczosSpan(const LanczosRow& a, double s, double su, double sp, int c0, int c1)
{
    const std::uint8_t* open = a.open;
    const double *diag = a.diag, *upRe = a.upRe, *upIm = a.upIm, *uRe = a.uRe, *uIm = a.uIm;
    const double *downRe = a.downRe, *downIm = a.downIm, *prevRe = a.prevRe, *prevIm = a.prevIm;
    double *wRe = a.wRe, *wIm = a.wIm;
#if defined(__clang__)
#pragma clang loop vectorize(assume_safety)
#else
#pragma GCC ivdep
#endif
    for (int c = c0; c < c1; ++c) {
        double sumRe = 0.0, sumIm = 0.0;
        if constexpr (bLeftEdge) {
            sumRe = uRe[c + 1];
            sumIm = uIm[c + 1];
        } else if constexpr (bRightEdge) {
            sumRe = uRe[c - 1];
            sumIm = uIm[c - 1];
        } else {
            sumRe = uRe[c - 1] + uRe[c + 1];
            sumIm = uIm[c - 1] + uIm[c + 1];
        }
        // The mask multiplies instead of branching, so the loop stays fit for vector code. In a
        // wall u and prev are zero already, and clearing the sum makes w zero too.
        const double open1 = open[c];
        sumRe = (sumRe + upRe[c] + downRe[c]) * open1;
        sumIm = (sumIm + upIm[c] + downIm[c]) * open1;
        // Adding 0.0 turns a negative zero into a positive one and changes no other value.
        wRe[c] = su * (diag[c] * uRe[c] - s * sumRe) - sp * prevRe[c] + 0.0;
        wIm[c] = su * (diag[c] * uIm[c] - s * sumIm) - sp * prevIm[c] + 0.0;
    }
}

// The same in a magnetic field, the neighbours' sum taking the hops' phases (zero to
// walls, whose own values are zero).
template <bool bLeftEdge, bool bRightEdge>
void PhasedLanczosSpan(const LanczosRow& a, const RowHops& h, double s, double su, double sp, int c0, int c1)
{
    const double *diag = a.diag, *upRe = a.upRe, *upIm = a.upIm, *uRe = a.uRe, *uIm = a.uIm;
    const double *downRe = a.downRe, *downIm = a.downIm, *prevRe = a.prevRe, *prevIm = a.prevIm;
    double *wRe = a.wRe, *wIm = a.wIm;
#if defined(__clang__)
#pragma clang loop vectorize(assume_safety)
#else
#pragma GCC ivdep
#endif
    for (int c = c0; c < c1; ++c) {
        double sumRe, sumIm;
        PhasedSum<bLeftEdge, bRightEdge>(h, upRe, upIm, uRe, uIm, downRe, downIm, c, sumRe, sumIm);
        wRe[c] = su * (diag[c] * uRe[c] - s * sumRe) - sp * prevRe[c] + 0.0;
        wIm[c] = su * (diag[c] * uIm[c] - s * sumIm) - sp * prevIm[c] + 0.0;
    }
}

// Only the first m - 1 betas enter the matrix. The last one couples the space to the next vector
// and goes into the error bound instead.
Tridiagonal Decompose(const std::vector<double>& alpha, const std::vector<double>& beta, int m)
{
    // For m = 1 there is no off-diagonal; e still gets one entry, and head(0) below passes none of
    // it.
    Eigen::VectorXd d(m), e(std::max(m - 1, 1));
    for (int i = 0; i < m; ++i)
        d[i] = alpha[i];
    for (int i = 0; i + 1 < m; ++i)
        e[i] = beta[i];
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver;
    solver.computeFromTridiagonal(d, e.head(std::max(m - 1, 0)), Eigen::ComputeEigenvectors);
    return {solver.eigenvalues(), solver.eigenvectors()};
}

} // namespace

// The operator is held by reference and must outlive the propagator, but its diagonal is copied
// into m_diag here, so a later change of its potential would not reach the steps.
KrylovPropagator::KrylovPropagator(const MotionOperator& op, double dt, double tol, int maxDimension)
    : m_op(op), m_dt(dt), m_tol(tol), m_w(op.side), m_zeroRow(std::size_t(op.side), 0.0)
{
    if (maxDimension <= 0) {
        // Two doubles per cell. A side of 1000 takes 16 MB a wave, and 62 would fit, cut to 40; a
        // side of 2000 gives 15; a side of 4000 would give 3 and is raised to 8, beyond the
        // gigabyte.
        const double waveBytes = 16.0 * double(op.side) * op.side;
        maxDimension = int(std::clamp(1e9 / waveBytes, 8.0, 40.0));
    }
    m_maxDimension = maxDimension;
    m_diag.resize(std::size_t(op.side) * op.side);
    for (std::size_t p = 0; p < m_diag.size(); ++p)
        m_diag[p] = 4.0 * op.scale + (op.potential.empty() ? 0.0 : op.potential[p]);
    // One wave more than the dimension, because each pass writes the vector after its own, the
    // last pass included.
    m_basis.assign(std::size_t(maxDimension) + 1, Wave(op.side));
    m_scale.assign(std::size_t(maxDimension) + 1, 0.0);
    m_alpha.reserve(std::size_t(maxDimension));
    m_beta.reserve(std::size_t(maxDimension));
    m_phase.reserve(std::size_t(maxDimension));
    m_y.reserve(std::size_t(maxDimension));
    m_rows.resize(std::size_t(op.side));
}

// The real part of the inner product, which is all that norms and the real alphas of a Hermitian
// operator need. Rows are summed on the threads and then added in row order, so the rounding does
// not depend on how the rows were shared out.
double KrylovPropagator::Dot(const Wave& a, const Wave& b)
{
    const int n = m_op.side;
    ForRowBlocks(n, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            double sum = 0.0;
            for (std::size_t p = std::size_t(r) * n, end = p + n; p < end; ++p)
                sum += a.re[p] * b.re[p] + a.im[p] * b.im[p];
            m_rows[r] = sum;
        }
    });
    double sum = 0.0;
    for (int r = 0; r < n; ++r)
        sum += m_rows[r];
    return sum;
}

void KrylovPropagator::Step(Wave& psi)
{
    double remaining = m_dt;
    // Each substep takes what the tolerance allows from the remainder, which keeps the sign of dt:
    // with dt = 1 and a first substep of 0.4, 0.6 is left. A dt of zero leaves psi alone.
    while (remaining != 0.0) {
        const double tau = Substep(psi, remaining);
        remaining = std::fabs(tau) >= std::fabs(remaining) ? 0.0 : remaining - tau;
    }
}

double KrylovPropagator::Substep(Wave& psi, double remaining)
{
    const int n = m_op.side;
    const double s = m_op.scale;
    const bool bMagnetic = !m_op.bonds.Empty();
    AwakeWorkers awake;

    const double beta0 = std::sqrt(Dot(psi, psi));
    // A zero wave has no direction to start from and stays zero. Returning all that remained ends
    // the loop in Step; the negated test catches a NaN norm as well.
    if (!(beta0 > 0.0))
        return remaining;
    // Basis vectors are stored unnormalised, and their inverse lengths go into the kernels'
    // factors, which spares a separate scaling pass.
    m_basis[0] = psi;
    m_scale[0] = 1.0 / beta0;
    std::vector<double>& alpha = m_alpha;
    std::vector<double>& beta = m_beta;
    alpha.clear();
    beta.clear();
    // Stays the full remainder unless the space fills up before the bound is met.
    double tau = remaining;
    int m = 0;
    Tridiagonal small;
    for (int j = 0; j < m_maxDimension; ++j) {
        // w = H q_j - beta_{j-1} q_{j-1}, with q = scale * basis.
        const Wave& u = m_basis[j];
        const double su = m_scale[j];
        const Wave* prev = j > 0 ? &m_basis[j - 1] : nullptr;
        const double sp = j > 0 ? beta[j - 1] * m_scale[j - 1] : 0.0;
        ForRowBlocks(n, [&](int r0, int r1) {
            for (int r = r0; r < r1; ++r) {
                const std::size_t row = std::size_t(r) * n;
                auto at = [&](const std::vector<double>& a, int dr) {
                    const int rr = r + dr;
                    return rr < 0 || rr >= n ? m_zeroRow.data() : a.data() + std::size_t(rr) * n;
                };
                const LanczosRow a{m_op.open.data() + row, m_diag.data() + row, at(u.re, -1), at(u.im, -1),
                                   at(u.re, 0), at(u.im, 0), at(u.re, 1), at(u.im, 1),
                                   prev ? prev->re.data() + row : m_zeroRow.data(),
                                   prev ? prev->im.data() + row : m_zeroRow.data(), m_w.re.data() + row,
                                   m_w.im.data() + row};
                if (bMagnetic) {
                    const RowHops h = HopsOfRow(m_op.bonds, r, n, m_zeroRow.data());
                    // The first column, the middle and the last: for n = 4, column 0, columns 1
                    // and 2, column 3.
                    PhasedLanczosSpan<true, false>(a, h, s, su, sp, 0, 1);
                    PhasedLanczosSpan<false, false>(a, h, s, su, sp, 1, n - 1);
                    PhasedLanczosSpan<false, true>(a, h, s, su, sp, n - 1, n);
                    continue;
                }
                LanczosSpan<true, false>(a, s, su, sp, 0, 1);
                LanczosSpan<false, false>(a, s, su, sp, 1, n - 1);
                LanczosSpan<false, true>(a, s, su, sp, n - 1, n);
            }
        });
        ++m_products;
        // m_w already carries the scale of q_j through su, while u is the raw vector and needs it
        // once more.
        const double a = Dot(u, m_w) * su;
        alpha.push_back(a);
        // basis_{j+1} = w - alpha_j q_j, and its length.
        Wave& next = m_basis[j + 1];
        ForRowBlocks(n, [&](int r0, int r1) {
            for (std::size_t p = std::size_t(r0) * n, end = std::size_t(r1) * n; p < end; ++p) {
                next.re[p] = m_w.re[p] - a * su * u.re[p];
                next.im[p] = m_w.im[p] - a * su * u.im[p];
            }
        });
        const double b = std::sqrt(Dot(next, next));
        beta.push_back(b);
        // A zero length gets scale 0 rather than infinity; the loop ends below in that case, and
        // the vector is not used.
        m_scale[j + 1] = b > 0.0 ? 1.0 / b : 0.0;
        m = j + 1;
        // Solved anew for each size, since the error bound needs the last components of this
        // size's eigenvectors.
        small = Decompose(alpha, beta, m);
        // An invariant space: the step is exact for any length.
        if (!(b > 1e-300 * std::fabs(a)))
            break;
        // The tolerance is shared out by length: a remainder of a quarter of dt may use a quarter
        // of m_tol, so substeps that keep to their shares add up to no more than m_tol.
        const double budget = m_tol * std::fabs(remaining / m_dt);
        if (beta0 * b * small.ResidualIntegral(remaining) <= budget)
            break;
        if (m == m_maxDimension) {
            // The longest substep within the tolerance's share, by bisection.
            double lo = 0.0, hi = remaining;
            // lo is zero or a length that met its share, hi one that did not. Forty halvings leave
            // a gap of about 1e-12 of the remainder, and signed midpoints serve backward steps
            // too.
            for (int it = 0; it < 40; ++it) {
                const double t = 0.5 * (lo + hi);
                if (beta0 * b * small.ResidualIntegral(t) <= m_tol * std::fabs(t / m_dt))
                    lo = t;
                else
                    hi = t;
            }
            // Where rounding, not the space's size, keeps the bound up, the tolerance cannot be
            // met by shorter substeps either: a thousandth of what is left at the least.
            tau = std::fabs(lo) >= 1e-3 * std::fabs(remaining) ? lo : 1e-3 * remaining;
        }
    }
    // psi = beta_0 sum_j y_j q_j with y = S exp(-i tau theta) S^T e_1.
    m_phase.resize(std::size_t(m));
    for (int i = 0; i < m; ++i)
        m_phase[i] = std::polar(1.0, -tau * small.theta[i]);
    std::vector<std::complex<double>>& y = m_y;
    y.assign(std::size_t(m), 0.0);
    for (int j = 0; j < m; ++j) {
        std::complex<double> sum(0.0, 0.0);
        for (int i = 0; i < m; ++i)
            sum += small.s(j, i) * small.s(0, i) * m_phase[i];
        // The basis vector's scale is folded into its coefficient, so the sum below can run over
        // the raw vectors.
        y[j] = beta0 * m_scale[j] * sum;
    }
    // psi can be overwritten in place because its starting value was copied into m_basis[0]. The
    // combination uses vectors 0 to m - 1, not the one written last.
    ForRowBlocks(n, [&](int r0, int r1) {
        for (std::size_t p = std::size_t(r0) * n, end = std::size_t(r1) * n; p < end; ++p) {
            double re = 0.0, im = 0.0;
            for (int j = 0; j < m; ++j) {
                const Wave& q = m_basis[j];
                re += y[j].real() * q.re[p] - y[j].imag() * q.im[p];
                im += y[j].real() * q.im[p] + y[j].imag() * q.re[p];
            }
            psi.re[p] = re;
            psi.im[p] = im;
        }
    });
    return tau;
}

} // namespace veltrim::detail

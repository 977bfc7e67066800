// SPDX-License-Identifier: GPL-3.0-or-later
#include "motion/observables.h"

#include <cstddef>

#include "motion/row_blocks.h"

namespace veltrim::detail {

namespace {
// Measures a wave in two passes over the lattice. The first runs in parallel over blocks of rows
// and leaves five partial sums per row in the caller's work array; the second adds those rows
// serially and divides by the norm. Walls contribute nothing of their own, but they raise the
// kinetic term of the free cells beside them.
constexpr int kSums = 5; // per row: the norm, the squares of the kinetic term, the potential, x, y
enum { kNorm, kKinetic, kPotential, kX, kY };
} // namespace

Observables Measure(const MotionOperator& op, const Wave& psi, std::vector<double>& rows)
{
    const int n = op.side;
    // Sized before the blocks start, since they write through rows.data(). Old contents need no
    // clearing: every row's five entries are assigned below.
    rows.resize(std::size_t(n) * kSums);
    const bool bField = !op.potential.empty();
    const bool bMagnetic = !op.bonds.Empty();
    ForRowBlocks(n, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            double norm = 0.0, kinetic = 0.0, field = 0.0, x = 0.0;
            for (int c = 0; c < n; ++c) {
                const std::size_t p = std::size_t(r) * n + c;
                if (!op.open[p])
                    continue;
                const double re = psi.re[p], im = psi.im[p];
                const double sq = re * re + im * im;
                // The edges to the right and below, each once; an edge to a wall or the
                // border counts |psi|^2 in full.
                int open = 0;
                if (bMagnetic) {
                    // |psi_b - exp(i theta(a -> b)) psi_a|^2 on the bond from a to b.
                    const BondPhases& b = op.bonds;
                    // The left cell of a pair owns the bond. Without c + 1 < n, p + 1 would be the
                    // first cell of the next row.
                    if (c + 1 < n && op.open[p + 1]) {
                        const double hr = b.rightRe[p], hi = b.rightIm[p];
                        const double dr = psi.re[p + 1] - (hr * re - hi * im);
                        const double di = psi.im[p + 1] - (hr * im + hi * re);
                        kinetic += dr * dr + di * di;
                    }
                    if (r + 1 < n && op.open[p + n]) {
                        const double hr = b.downRe[p], hi = b.downIm[p];
                        const double dr = psi.re[p + n] - (hr * re - hi * im);
                        const double di = psi.im[p + n] - (hr * im + hi * re);
                        kinetic += dr * dr + di * di;
                    }
                } else {
                    // The magnetic form with a phase factor of 1; the difference has the opposite
                    // sign, which squaring removes.
                    if (c + 1 < n && op.open[p + 1]) {
                        const double dr = re - psi.re[p + 1], di = im - psi.im[p + 1];
                        kinetic += dr * dr + di * di;
                    }
                    // Row r + 1 may belong to another block, but psi is only read here.
                    if (r + 1 < n && op.open[p + n]) {
                        const double dr = re - psi.re[p + n], di = im - psi.im[p + n];
                        kinetic += dr * dr + di * di;
                    }
                }
                ForNeighbours(n, int(p), [&](int q) { open += op.open[q]; });
                // All four directions count here, not just right and below: a corner cell with
                // both neighbours open has open = 2 and adds 2 * sq.
                kinetic += (4 - open) * sq;
                norm += sq;
                if (bField)
                    field += op.potential[p] * sq;
                x += CellX(c, n) * sq;
            }
            double* out = rows.data() + std::size_t(r) * kSums;
            out[kNorm] = norm;
            out[kKinetic] = kinetic;
            out[kPotential] = field;
            out[kX] = x;
            // y is constant along a row, so it multiplies the finished row norm once.
            out[kY] = CellY(r, n) * norm;
        }
    });
    double sums[kSums] = {};
    for (int r = 0; r < n; ++r)
        for (int i = 0; i < kSums; ++i)
            sums[i] += rows[std::size_t(r) * kSums + i];
    Observables o;
    o.norm = sums[kNorm];
    // A zero or NaN norm fails this test and leaves energy, x and y at 0.
    if (o.norm > 0.0) {
        o.energy = (op.scale * sums[kKinetic] + sums[kPotential]) / o.norm;
        o.x = sums[kX] / o.norm;
        o.y = sums[kY] / o.norm;
    }
    return o;
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "motion/energy_operator.h"

#include <algorithm>
#include <complex>
#include <cstddef>
#include <limits>

#include "exact/free_region.h"
#include "lattice/bond_hops.h"
#include "lattice/energy_unit.h"
#include "motion/row_blocks.h"

namespace veltrim::detail {

// Builds the scaled five-point Hamiltonian, with its optional potential and magnetic phases, and
// multiplies waves by it. MakeMotionOperator settles once what the products need: the mask of free
// cells, the potential cleared in walls, an interval enclosing the spectrum, and the hops split
// into real and imaginary arrays. ApplyEnergy then only reads that operator, taking the phased sum
// when the hop arrays are filled and the plain one otherwise. The plain sum tests the mask for the
// cell itself but not for its neighbours, so walls cut the lattice only while the input wave is
// zero there.
MotionOperator MakeMotionOperator(const LatticeWalls& walls, std::vector<double> potential,
                                  const MagneticLattice& magnetic, Gauge gauge)
{
    const int n = walls.side;
    const std::size_t cells = std::size_t(n) * n;
    MotionOperator op;
    op.side = n;
    op.scale = EnergyPerLambda(n);
    op.open.resize(cells);
    double vMin = 0.0, vMax = 0.0;
    // The extremes start at the infinities so that the first free cell sets both. A potential
    // running from 5 to 7 gives 5 and 7; starting from zero would stretch the interval down to 0.
    if (!potential.empty()) {
        vMin = std::numeric_limits<double>::infinity();
        vMax = -vMin;
    }
    for (std::size_t c = 0; c < cells; ++c) {
        op.open[c] = walls.wall[c] ? 0 : 1;
        op.freeCells += op.open[c];
        if (!potential.empty()) {
            if (!op.open[c]) {
                // Cleared and skipped before the extremes are taken, so a large value inside a
                // wall cannot widen the spectral interval.
                potential[c] = 0.0;
                continue;
            }
            vMin = std::min(vMin, potential[c]);
            vMax = std::max(vMax, potential[c]);
        }
    }
    // Without a free cell the loop leaves the extremes infinite, and the interval with them.
    if (op.freeCells == 0)
        vMin = vMax = 0.0;
    op.potential = std::move(potential);
    // Every level of H lies in [b, 8 - b]: the spectrum of a bipartite graph's adjacency is
    // symmetric about zero.
    const double bound = LowestLevelBound(walls);
    // With scale 10, bound 0.1 and a potential between 0 and 5, the interval is 1 to 10 * 7.9 + 5
    // = 84.
    op.lowest = op.scale * bound + vMin;
    op.highest = op.scale * (8.0 - bound) + vMax;
    op.magnetic = magnetic;
    op.gauge = gauge;
    if (magnetic.Any()) {
        BondPhases& b = op.bonds;
        for (std::vector<double>* a : {&b.rightRe, &b.rightIm, &b.downRe, &b.downIm})
            a->assign(cells, 0.0);
        // The hops H[to][from] = -exp(i theta(from -> to)), split into parts as the
        // kernels read them.
        const BondHops hops = BondHopsOf(walls, PeierlsPhases(n, magnetic, gauge));
        for (std::size_t cell = 0; cell < cells; ++cell) {
            // The sign is dropped here because the kernels subtract the neighbours' sum: a hop of
            // -1 is stored as 1, just as the real operator adds the bare neighbour.
            b.rightRe[cell] = -hops.right[cell].real();
            b.rightIm[cell] = -hops.right[cell].imag();
            b.downRe[cell] = -hops.down[cell].real();
            b.downIm[cell] = -hops.down[cell].imag();
        }
    }
    return op;
}

// `in` and `out` must be different waves: a cell's neighbours are read from `in` after other cells
// of `out` have been written.
void ApplyEnergy(const MotionOperator& op, const Wave& in, Wave& out)
{
    const int n = op.side;
    const double s = op.scale;
    const bool bField = !op.potential.empty();
    const bool bMagnetic = !op.bonds.Empty();
    const std::vector<double> zero(std::size_t(n), 0.0);
    ForRowBlocks(n, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            // In a magnetic field: the row's hops and the rows about it (zeros beyond the border).
            const std::size_t row = std::size_t(r) * n;
            const RowHops h = bMagnetic ? HopsOfRow(op.bonds, r, n, zero.data()) : RowHops{};
            const double* upRe = r > 0 ? in.re.data() + row - n : zero.data();
            const double* upIm = r > 0 ? in.im.data() + row - n : zero.data();
            const double* downRe = r + 1 < n ? in.re.data() + row + n : zero.data();
            const double* downIm = r + 1 < n ? in.im.data() + row + n : zero.data();
            const double* uRe = in.re.data() + row;
            const double* uIm = in.im.data() + row;
            for (int c = 0; c < n; ++c) {
                const std::size_t p = row + c;
                if (!op.open[p]) {
                    out.re[p] = out.im[p] = 0.0;
                    continue;
                }
                double sumRe = 0.0, sumIm = 0.0;
                if (bMagnetic) {
                    if (c == 0)
                        PhasedSum<true, false>(h, upRe, upIm, uRe, uIm, downRe, downIm, c, sumRe, sumIm);
                    else if (c == n - 1)
                        PhasedSum<false, true>(h, upRe, upIm, uRe, uIm, downRe, downIm, c, sumRe, sumIm);
                    else
                        PhasedSum<false, false>(h, upRe, upIm, uRe, uIm, downRe, downIm, c, sumRe, sumIm);
                } else {
                    ForNeighbours(n, int(p), [&](int q) {
                        sumRe += in.re[q];
                        sumIm += in.im[q];
                    });
                }
                // On a wave of constant 1 a cell with four free neighbours gets s * (4 - 4) = 0,
                // and one beside a single wall gets s * (4 - 3) = s.
                double re = s * (4.0 * in.re[p] - sumRe);
                double im = s * (4.0 * in.im[p] - sumIm);
                if (bField) {
                    re += op.potential[p] * in.re[p];
                    im += op.potential[p] * in.im[p];
                }
                out.re[p] = re;
                out.im[p] = im;
            }
        }
    });
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "motion/packet.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "lattice/cell_centres.h"
#include "motion/packet_gauge.h"

namespace veltrim::detail {

namespace {

// The cell whose centre is nearest to a coordinate in (0, 1).
int NearestColumn(double x, int side)
{
    // Inverts a centre at (c + 1) / (side + 1). With side 4, 0.5 gives 1.5 and so column 2, while
    // 0.05 gives -0.75, rounds to -1 and is clamped to 0.
    const int c = int(std::lround(x * (side + 1) - 1.0));
    return c < 0 ? 0 : c >= side ? side - 1 : c;
}

} // namespace

PacketProblem CheckPacket(const MotionOperator& op, const GaussianPacket& p)
{
    // Written as a negated test so that a NaN coordinate, for which each comparison is false, is
    // refused too.
    if (!(p.x0 > 0.0 && p.x0 < 1.0 && p.y0 > 0.0 && p.y0 < 1.0))
        return PacketProblem::OutsideSquare;
    if (!(p.sigma > 0.0) || !std::isfinite(p.sigma))
        return PacketProblem::BadWidth;
    const int c = NearestColumn(p.x0, op.side);
    // Rows count down from the top while y grows upwards, hence the mirrored coordinate: with side
    // 4, y0 = 0.8 is row 0.
    const int r = NearestColumn(1.0 - p.y0, op.side);
    if (!op.open[std::size_t(r) * op.side + c])
        return PacketProblem::InWall;
    return PacketProblem::None;
}

Wave MakePacket(const MotionOperator& op, const GaussianPacket& p)
{
    const int n = op.side;
    const double pi = 3.14159265358979323846;
    Wave psi(n);
    // The exponents relative to the largest one, so that a packet narrower than a cell
    // still has its centre cell at 1 rather than everything underflowing to zero.
    const double w = 1.0 / (4.0 * p.sigma * p.sigma);
    double nearest = std::numeric_limits<double>::infinity();
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (op.open[std::size_t(r) * n + c]) {
                const double dx = CellX(c, n) - p.x0, dy = CellY(r, n) - p.y0;
                nearest = std::fmin(nearest, (dx * dx + dy * dy) * w);
            }
    // In a magnetic field, moved from the gauge whose vector potential vanishes at the
    // centre into the operator's (motion/packet_gauge.h).
    const std::vector<double> gauge = PacketGaugeTurns(op, p.x0, p.y0);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const std::size_t cell = std::size_t(r) * n + c;
            if (!op.open[cell])
                continue;
            const double x = CellX(c, n), y = CellY(r, n);
            const double dx = x - p.x0, dy = y - p.y0;
            const double amplitude = std::exp(nearest - (dx * dx + dy * dy) * w);
            double phase = pi * (p.kx * x + p.ky * y);
            if (!gauge.empty())
                phase += 2.0 * pi * gauge[cell];
            psi.re[cell] = amplitude * std::cos(phase);
            psi.im[cell] = amplitude * std::sin(phase);
        }
    NormaliseOnFreeCells(op, psi);
    return psi;
}

// Works in place. On false nothing has been scaled, though walls passed before the return are
// already zeroed.
bool NormaliseOnFreeCells(const MotionOperator& op, Wave& psi)
{
    // Scaled by the largest magnitude first, so that no square overflows or underflows.
    double largest = 0.0;
    for (std::size_t p = 0; p < psi.Cells(); ++p) {
        if (!op.open[p]) {
            // Zeroed before the finite check, so a NaN in a wall does no harm, and the later loops
            // can run over all cells without asking which are open.
            psi.re[p] = psi.im[p] = 0.0;
            continue;
        }
        if (!std::isfinite(psi.re[p]) || !std::isfinite(psi.im[p]))
            return false;
        largest = std::fmax(largest, std::fmax(std::fabs(psi.re[p]), std::fabs(psi.im[p])));
    }
    if (!(largest > 0.0))
        return false;
    double norm = 0.0;
    for (std::size_t p = 0; p < psi.Cells(); ++p) {
        psi.re[p] /= largest;
        psi.im[p] /= largest;
        // Each part is now at most 1 in size. Values 3e200 and 4e200 become 0.75 and 1, the sum is
        // 1.5625, its root 1.25, and the result 0.6 and 0.8.
        norm += psi.re[p] * psi.re[p] + psi.im[p] * psi.im[p];
    }
    const double scale = 1.0 / std::sqrt(norm);
    for (std::size_t p = 0; p < psi.Cells(); ++p) {
        psi.re[p] *= scale;
        psi.im[p] *= scale;
    }
    return true;
}

} // namespace veltrim::detail

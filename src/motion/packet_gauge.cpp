// SPDX-License-Identifier: GPL-3.0-or-later
#include "motion/packet_gauge.h"

#include <cmath>
#include <cstddef>

#include "lattice/peierls.h"

namespace veltrim::detail {

namespace {

double Reduced(double turns)
{
    return turns - std::nearbyint(turns);
}

// The cell whose centre is nearest a coordinate in (0, 1), as the packet's checks find it.
int Nearest(double x, int side)
{
    const int c = int(std::lround(x * (side + 1) - 1.0));
    return c < 0 ? 0 : c >= side ? side - 1 : c;
}

} // namespace

double SymmetricTurns(int side, double alpha, double x0, double y0, int from, int to)
{
    // In cells from the centre: A / (2 pi) = (alpha / 2) (-(v), u) per cell's length, with
    // u and v the bond's midpoint to the right of and above the centre.
    const int rf = from / side, cf = from % side, rt = to / side, ct = to % side;
    const double u = 0.5 * (cf + ct) + 1.0 - x0 * (side + 1);
    const double v = (side - 0.5 * (rf + rt)) - y0 * (side + 1);
    // A step to the right is +1 in x, a step up (a row less) +1 in y.
    return 0.5 * alpha * (-v * (ct - cf) + u * (rf - rt));
}

std::vector<double> PacketGaugeTurns(const MotionOperator& op, double x0, double y0)
{
    const double alpha = op.magnetic.alpha;
    if (alpha == 0.0)
        return {};
    const int n = op.side;
    MagneticLattice uniform;
    uniform.alpha = alpha;
    const PeierlsPhases phases(n, uniform, op.gauge);
    auto change = [&](int a, int b) {
        return phases.Turns(a, b) - SymmetricTurns(n, alpha, x0, y0, a, b);
    };
    std::vector<double> chi(std::size_t(n) * n, 0.0);
    const int r0 = Nearest(1.0 - y0, n), c0 = Nearest(x0, n);
    auto at = [&](int r, int c) -> double& { return chi[std::size_t(r) * n + c]; };
    for (int c = c0 + 1; c < n; ++c)
        at(r0, c) = Reduced(at(r0, c - 1) + change(r0 * n + c - 1, r0 * n + c));
    for (int c = c0 - 1; c >= 0; --c)
        at(r0, c) = Reduced(at(r0, c + 1) + change(r0 * n + c + 1, r0 * n + c));
    for (int c = 0; c < n; ++c) {
        for (int r = r0 - 1; r >= 0; --r)
            at(r, c) = Reduced(at(r + 1, c) + change((r + 1) * n + c, r * n + c));
        for (int r = r0 + 1; r < n; ++r)
            at(r, c) = Reduced(at(r - 1, c) + change((r - 1) * n + c, r * n + c));
    }
    return chi;
}

} // namespace veltrim::detail

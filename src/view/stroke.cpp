// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/stroke.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

bool CellAt(const CRect& rcLattice, int nSide, CPoint point, int& nCol, int& nRow)
{
    const std::int64_t width = rcLattice.Width();
    const std::int64_t height = rcLattice.Height();
    // A minimised window has no lattice square to hit.
    if (width <= 0 || height <= 0 || nSide <= 0)
        return false;
    // Truncation toward zero: a point up to one cell short of the left or top edge still
    // lands in the first column or row. Captured points may lie far outside, so 64 bits.
    const std::int64_t n = nSide;
    const std::int64_t c = (std::int64_t(point.x) - rcLattice.left) * n / width;
    const std::int64_t r = (std::int64_t(point.y) - rcLattice.top) * n / height;
    if (c < 0 || c >= n || r < 0 || r >= n)
        return false;
    nCol = int(c);
    nRow = int(r);
    return true;
}

namespace {

// Clips the segment, in cell units, to the region whose points truncate to a cell: the
// open square (-1, N) on both axes. A point of the window in it lies at least 1/W of a
// cell inside, far more than the margin taken here, so every point that hits a cell stays.
// Replaces the ends that lie outside with the cells where the segment enters and leaves;
// false when it misses the lattice.
bool ClipToLattice(const CRect& rc, int nSide, CPoint from, CPoint to, bool bFrom, bool bTo, int& c0, int& r0,
                   int& c1, int& r1)
{
    if (rc.Width() <= 0 || rc.Height() <= 0)
        return false;
    const double n = nSide;
    const double u0 = (double(from.x) - rc.left) * n / rc.Width();
    const double v0 = (double(from.y) - rc.top) * n / rc.Height();
    const double du = (double(to.x) - rc.left) * n / rc.Width() - u0;
    const double dv = (double(to.y) - rc.top) * n / rc.Height() - v0;
    constexpr double kMargin = 1e-6;
    const double lo = -1.0 + kMargin;
    const double hi = n - kMargin;
    double t0 = 0.0, t1 = 1.0;
    // Liang-Barsky: each side of the square cuts the parameter range from one end.
    auto cut = [&](double p, double q) {
        if (p == 0.0)
            return q >= 0.0;
        const double t = q / p;
        if (p < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        return t0 <= t1;
    };
    if (!cut(-du, u0 - lo) || !cut(du, hi - u0) || !cut(-dv, v0 - lo) || !cut(dv, hi - v0))
        return false;
    auto cellOf = [&](double t, int& c, int& r) {
        // On the square's edge rounding may land a hair outside; the edge cell it is.
        c = std::clamp(int(u0 + t * du), 0, nSide - 1);
        r = std::clamp(int(v0 + t * dv), 0, nSide - 1);
    };
    if (!bFrom)
        cellOf(t0, c0, r0);
    if (!bTo)
        cellOf(t1, c1, r1);
    return true;
}

// The offset after i of m steps towards d, rounded to the nearest whole cell, a half
// away from the start.
int Step(int i, int m, int d)
{
    const int a = (2 * i * std::abs(d) + m) / (2 * m);
    return d < 0 ? -a : a;
}

} // namespace

int StrokeCells(const CRect& rcLattice, int nSide, CPoint from, CPoint to, StrokeCell (&cells)[MAX_SIDE])
{
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    const bool bFrom = CellAt(rcLattice, nSide, from, c0, r0);
    const bool bTo = CellAt(rcLattice, nSide, to, c1, r1);
    if ((!bFrom || !bTo) && !ClipToLattice(rcLattice, nSide, from, to, bFrom, bTo, c0, r0, c1, r1))
        return 0;
    const int dc = c1 - c0;
    const int dr = r1 - r0;
    const int m = std::max(std::abs(dc), std::abs(dr));
    const bool bSkipFirst = bFrom && !(bTo && m == 0);
    int count = 0;
    for (int i = bSkipFirst ? 1 : 0; i <= m; ++i)
        cells[count++] = m == 0 ? StrokeCell{c0, r0} : StrokeCell{c0 + Step(i, m, dc), r0 + Step(i, m, dr)};
    return count;
}

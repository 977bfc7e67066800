// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/region_outline.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>

namespace veltrim::detail {

namespace {

struct Cells {
    int side;
    const std::uint8_t* wall;

    bool Free(int r, int c) const
    {
        return r >= 0 && c >= 0 && r < side && c < side && !wall[std::size_t(r) * side + c];
    }
};

// The free cells in a row from (r, c) in steps of (dr, dc) whose neighbour at (nr, nc)
// from each is not free: the length of the boundary edge that starts at a corner of (r, c).
// `inward` tells whether that edge ends at an inward corner.
int Run(const Cells& g, int r, int c, int dr, int dc, int nr, int nc, bool& inward)
{
    int n = 0;
    while (g.Free(r, c) && !g.Free(r + nr, c + nc)) {
        r += dr;
        c += dc;
        ++n;
    }
    inward = g.Free(r, c);
    return n;
}

} // namespace

RegionOutline MeasureOutline(int side, const std::uint8_t* wall)
{
    const Cells g{side, wall};
    RegionOutline o;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            if (!g.Free(r, c))
                continue;
            ++o.freeCells;
            o.edges += !g.Free(r - 1, c) + !g.Free(r + 1, c) + !g.Free(r, c - 1) + !g.Free(r, c + 1);
        }
    // The points between cells, each with the four cells around it.
    for (int r = 0; r <= side; ++r)
        for (int c = 0; c <= side; ++c) {
            const bool a = g.Free(r - 1, c - 1), b = g.Free(r - 1, c), d = g.Free(r, c - 1), e = g.Free(r, c);
            const int n = a + b + d + e;
            if (n == 1)
                ++o.convex;
            else if (n == 3)
                ++o.concave;
            else if (n == 2 && a == e)
                o.convex += 2; // two cells touching at a point: each turns outwards there
        }
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            if (!g.Free(r, c))
                continue;
            for (int dr : {-1, 1})
                for (int dc : {-1, 1}) {
                    // The corner of (r, c) towards (r + dr, c + dc): outward when both cells
                    // beside it are not free.
                    if (g.Free(r + dr, c) || g.Free(r, c + dc))
                        continue;
                    bool inA = false, inB = false;
                    const int a = Run(g, r, c, 0, -dc, dr, 0, inA);
                    const int b = Run(g, r, c, -dr, 0, 0, dc, inB);
                    if (inA && inB && (a == 1 || b == 1))
                        ++o.steps;
                }
        }
    o.area = o.freeCells + 0.5 * o.edges + 0.25 * (o.convex - o.concave) - 0.5 * o.steps;
    o.perimeter = o.edges + o.convex - o.concave - (2 - std::sqrt(2.0)) * o.steps;
    return o;
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/free_region.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <limits>

namespace veltrim::detail {

int FreeCells(const LatticeWalls& walls)
{
    // Only a zero byte counts as free, the same test FreeRegionOf makes, so this equals Cells() of
    // the region it builds when the order is a permutation.
    return int(std::count(walls.wall.begin(), walls.wall.end(), std::uint8_t(0)));
}

// Fills two maps that undo each other: cell[unknown[c]] is c for every free cell c, and a wall
// keeps -1. With side 2, a wall at cell 1 and no order, cell becomes {0, 2, 3} and unknown {0, -1,
// 1, 2}.
FreeRegion FreeRegionOf(const LatticeWalls& walls, const std::vector<int>& order)
{
    const int n = walls.side * walls.side;
    FreeRegion r;
    r.side = walls.side;
    r.unknown.assign(std::size_t(n), -1);
    for (int p = 0; p < n; ++p) {
        const int cell = order.empty() ? p : order[p];
        if (!walls.wall[cell]) {
            r.unknown[cell] = int(r.cell.size());
            r.cell.push_back(cell);
        }
    }
    return r;
}

namespace {

// The lower triangle in the region's numbering, hop(q, p) the entry at row p > column q.
template <class T, class Hop>
LowerMatrixOf<T> Assemble(const FreeRegion& region, const std::vector<double>& onsite, Hop&& hop)
{
    const int side = region.side;
    const int n = region.Cells();
    LowerMatrixOf<T> m;
    m.n = n;
    m.colStart.resize(std::size_t(n) + 1);
    // Three entries a column are enough: a free cell has at most four bonds and each bond is
    // stored once, so at most 2n bonds join the n diagonal entries.
    m.row.reserve(std::size_t(3) * n);
    m.value.reserve(std::size_t(3) * n);
    for (int p = 0; p < n; ++p) {
        m.colStart[p] = int(m.row.size());
        const int cell = region.cell[p];
        // The diagonal, then the free neighbours numbered after p, in ascending order.
        int below[4];
        int count = 0;
        ForNeighbours(side, cell, [&](int other) {
            const int q = region.unknown[other];
            // One test drops two kinds of neighbour: walls, whose -1 is below every p, and cells
            // numbered before p, whose own columns already hold the bond.
            if (q > p)
                below[count++] = q;
        });
        // The numbering may be any permutation, so lattice neighbours can come in any order of
        // unknowns, while LowerMatrix promises sorted rows.
        for (int a = 1; a < count; ++a) // at most four: an insertion sort
            for (int b = a; b > 0 && below[b - 1] > below[b]; --b)
                std::swap(below[b - 1], below[b]);
        m.row.push_back(p);
        // The potential is indexed by lattice cell, not by unknown p.
        m.value.push_back(onsite.empty() ? 4.0 : 4.0 + onsite[std::size_t(cell)]);
        for (int e = 0; e < count; ++e) {
            m.row.push_back(below[e]);
            m.value.push_back(hop(p, below[e]));
        }
    }
    m.colStart[n] = int(m.row.size());
    return m;
}

} // namespace

LowerMatrix AssembleFreeMatrix(const FreeRegion& region, const std::vector<double>& onsite)
{
    return Assemble<double>(region, onsite, [](int, int) { return -1.0; });
}

ComplexLowerMatrix AssembleFreeMatrix(const FreeRegion& region, const PeierlsPhases& phases,
                                      const std::vector<double>& onsite)
{
    return Assemble<std::complex<double>>(region, onsite, [&](int q, int p) {
        // The column's cell goes first and the row's second; swapped, the entry would be that of
        // the upper triangle, its complex conjugate.
        return phases.Hop(region.cell[std::size_t(q)], region.cell[std::size_t(p)]);
    });
}

// x covers the whole lattice, since the rows just outside r0 ... r1-1 are read as neighbours,
// while y starts at row r0. Bands of rows can therefore be computed separately, each into a small
// buffer.
void ApplyFreeRows(const LatticeWalls& walls, const double* x, int r0, int r1, double* y, const double* onsite)
{
    const int side = walls.side;
    const std::uint8_t* wall = walls.wall.data();
    const int base = r0 * side;
    for (int r = r0; r < r1; ++r)
        for (int c = 0; c < side; ++c) {
            const int cell = r * side + c;
            if (wall[cell]) {
                y[cell - base] = 0.0;
                continue;
            }
            // The matrix's own diagonal entry, so that H x is the product with what was factorised.
            double sum = (onsite ? 4.0 + onsite[cell] : 4.0) * x[cell];
            ForNeighbours(side, cell, [&](int other) {
                if (!wall[other])
                    sum -= x[other];
            });
            y[cell - base] = sum;
        }
}

// Floods each connected piece, bounds it by its rectangle and keeps the smallest bound, because
// the pieces are separate blocks and the spectrum is the union of theirs. A free 2 x 2 piece gives
// 4 - 1 - 1 = 2, a lone cell 4.
double LowestLevelBound(const LatticeWalls& walls, const std::vector<double>& onsite)
{
    const int side = walls.side;
    const int n = side * side;
    const double pi = 3.14159265358979323846;
    std::vector<char> seen(std::size_t(n), 0);
    std::vector<int> stack;
    double bound = std::numeric_limits<double>::infinity();
    for (int start = 0; start < n; ++start) {
        if (walls.wall[start] || seen[start])
            continue;
        // One piece by flood fill, and its bounding rectangle.
        int rMin = side, rMax = -1, cMin = side, cMax = -1;
        double least = std::numeric_limits<double>::infinity();
        seen[start] = 1;
        stack.assign(1, start);
        while (!stack.empty()) {
            const int cell = stack.back();
            stack.pop_back();
            const int r = cell / side, c = cell % side;
            rMin = std::min(rMin, r);
            rMax = std::max(rMax, r);
            cMin = std::min(cMin, c);
            cMax = std::max(cMax, c);
            if (!onsite.empty())
                least = std::min(least, onsite[std::size_t(cell)]);
            ForNeighbours(side, cell, [&](int other) {
                if (!walls.wall[other] && !seen[other]) {
                    // Marked when pushed, not when popped, so a cell reachable from several
                    // neighbours enters the stack once.
                    seen[other] = 1;
                    stack.push_back(other);
                }
            });
        }
        const int w = cMax - cMin + 1, h = rMax - rMin + 1;
        const double box = 4.0 - 2.0 * std::cos(pi / (w + 1)) - 2.0 * std::cos(pi / (h + 1));
        bound = std::min(bound, onsite.empty() ? box : box + least);
    }
    // Still infinite means that no piece was found.
    return std::isinf(bound) ? 0.0 : bound;
}

double HighestOnsite(const LatticeWalls& walls, const std::vector<double>& onsite)
{
    double most = 0.0;
    if (onsite.empty())
        return most;
    bool bAny = false;
    for (std::size_t cell = 0; cell < walls.wall.size(); ++cell)
        if (!walls.wall[cell]) {
            // The first free value replaces the initial 0, so a potential that is negative
            // everywhere keeps its true maximum: -3 and -1 give -1, not 0.
            most = bAny ? std::max(most, onsite[cell]) : onsite[cell];
            bAny = true;
        }
    return most;
}

} // namespace veltrim::detail

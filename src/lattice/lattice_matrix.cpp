// SPDX-License-Identifier: GPL-3.0-or-later
#include "lattice/lattice_matrix.h"

#include <cstddef>
#include <utility>

#include "lattice/wall_coupling.h"

namespace veltrim::detail {

namespace {

// The bond between two neighbouring cells: cut to the wall coupling when either is a wall.
double Bond(const LatticeWalls& walls, int a, int b)
{
    return walls.wall[a] || walls.wall[b] ? WALL_COUPLING : -1.0;
}

} // namespace

LowerMatrix AssembleLatticeMatrix(const LatticeWalls& walls, const std::vector<int>& order)
{
    const int side = walls.side;
    const int n = side * side;
    std::vector<int> position(n);
    for (int p = 0; p < n; ++p)
        position[order.empty() ? p : order[p]] = p;

    LowerMatrix m;
    m.n = n;
    m.colStart.resize(n + 1);
    m.row.reserve(std::size_t(3) * n);
    m.value.reserve(std::size_t(3) * n);
    for (int p = 0; p < n; ++p) {
        m.colStart[p] = int(m.row.size());
        const int cell = order.empty() ? p : order[p];
        // At most four neighbours; only those numbered after p belong to the lower triangle.
        std::pair<int, double> entries[5];
        int count = 0;
        entries[count++] = {p, 4.0};
        ForNeighbours(side, cell, [&](int other) {
            const int q = position[other];
            if (q > p)
                entries[count++] = {q, Bond(walls, cell, other)};
        });
        for (int a = 1; a < count; ++a) // rows in ascending order
            for (int b = a; b > 0 && entries[b - 1].first > entries[b].first; --b)
                std::swap(entries[b - 1], entries[b]);
        for (int e = 0; e < count; ++e) {
            m.row.push_back(entries[e].first);
            m.value.push_back(entries[e].second);
        }
    }
    m.colStart[n] = int(m.row.size());
    return m;
}

} // namespace veltrim::detail

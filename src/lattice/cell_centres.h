// SPDX-License-Identifier: GPL-3.0-or-later
// Where a cell lies in the unit square the lattice spans: cell (column c, row r), row 0 at
// the top as the panels show it, has its centre at x = (c+1)/(N+1) from the left and
// y = 1 - (r+1)/(N+1) from the bottom. The potentials are evaluated there, and the
// motion's packets and mean positions measured there.
#pragma once

namespace veltrim::detail {

inline double CellX(int column, int side)
{
    return double(column + 1) / double(side + 1);
}

inline double CellY(int row, int side)
{
    // 1 - (row + 1)/(side + 1) in one rounding.
    return double(side - row) / double(side + 1);
}

} // namespace veltrim::detail

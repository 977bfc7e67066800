// SPDX-License-Identifier: GPL-3.0-or-later
// A fill-reducing order of the cells of a square lattice by geometric nested dissection:
// each rectangle is cut by its middle row or column, the two halves come first (each
// ordered the same way) and the cutting line last. Its Cholesky factor then has about
// n log n entries, and nothing has to be learnt from the matrix's graph.
#pragma once
#include <vector>

namespace veltrim::detail {

// order[p] is the cell (row * side + column) that comes p-th.
std::vector<int> NestedDissectionOrder(int side);

} // namespace veltrim::detail

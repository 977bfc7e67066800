// SPDX-License-Identifier: GPL-3.0-or-later
// The layout of a supernodal factor, which the analysis, the factorisation, the tree and
// the solves all read: CHOLMOD's, so its own factor and ours are used alike, or the same
// without the zeros above the diagonal of each supernode's top block.
#pragma once
#include <cstddef>

namespace veltrim::detail {

// A supernodal factor as CHOLMOD stores it: supernode k holds the columns
// super[k] ... super[k+1]-1, as a dense column-major block of pi[k+1]-pi[k] rows whose
// row numbers are rows[pi[k] ...] (its own columns first) at x + px[k].
//
// bPacked: each column of a block holds its rows from the diagonal down only, one column
// after the other (column j of nsrow rows starts j nsrow - j (j - 1) / 2 into the block).
// At 2000 cells a side the top blocks' upper triangles are an eighth of the factor.
struct SupernodalFactor {
    int n = 0;
    int nsuper = 0;
    const int* super = nullptr;
    const int* pi = nullptr;
    const int* px = nullptr;
    const int* rows = nullptr;
    const double* x = nullptr;
    bool bPacked = false;
};

// Where row i of column j of a block of nsrow rows lies: its start + ColumnOffset(j) + i
// (i at or below j when packed).
inline std::ptrdiff_t ColumnOffset(const SupernodalFactor& f, std::ptrdiff_t nsrow, std::ptrdiff_t j)
{
    return j * nsrow - (f.bPacked ? j * (j + 1) / 2 : 0);
}

// Scalars of supernode k's block.
inline std::size_t BlockSize(const SupernodalFactor& f, int k)
{
    const std::size_t s = std::size_t(f.super[k + 1] - f.super[k]);
    const std::size_t r = std::size_t(f.pi[k + 1] - f.pi[k]);
    return s * r - (f.bPacked ? s * (s - 1) / 2 : 0);
}

} // namespace veltrim::detail

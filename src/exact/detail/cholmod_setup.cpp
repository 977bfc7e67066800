// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/cholmod_setup.h"

#include <cstring>

namespace veltrim::detail {

// Sets CHOLMOD's options and describes a lower triangle to it through headers that merely borrow
// the caller's arrays. Such a header must not go to cholmod_free_sparse, and the arrays must not
// be resized while it is in use.
void StartCholmod(cholmod_common& c)
{
    // Fills in the defaults, so the settings below have to come after it.
    cholmod_start(&c);
    c.nmethods = 1;
    c.method[0].ordering = CHOLMOD_NATURAL;
    c.postorder = 1;
    c.supernodal = CHOLMOD_SUPERNODAL;
    c.print = 0;
    c.error_handler = nullptr;
}

cholmod_sparse CholmodLower(const LowerMatrix& h)
{
    cholmod_sparse a;
    std::memset(&a, 0, sizeof a);
    a.nrow = a.ncol = std::size_t(h.n);
    // colStart needs its closing entry even for n = 0: columns of 2, 1 and 1 entries give {0, 2,
    // 3, 4}, hence nzmax 4.
    a.nzmax = std::size_t(h.colStart.back());
    a.p = const_cast<int*>(h.colStart.data());
    a.i = const_cast<int*>(h.row.data());
    a.x = const_cast<double*>(h.value.data());
    a.stype = -1; // the lower triangle holds the matrix
    a.itype = CHOLMOD_INT;
    a.xtype = CHOLMOD_REAL;
    a.dtype = CHOLMOD_DOUBLE;
    // A promise CHOLMOD relies on: rows ascend within each column.
    a.sorted = 1;
    a.packed = 1;
    return a;
}

cholmod_sparse CholmodLowerPattern(int n, const std::vector<int>& colStart, const std::vector<int>& row)
{
    cholmod_sparse a;
    std::memset(&a, 0, sizeof a);
    a.nrow = a.ncol = std::size_t(n);
    a.nzmax = std::size_t(colStart.back());
    a.p = const_cast<int*>(colStart.data());
    a.i = const_cast<int*>(row.data());
    a.stype = -1;
    a.itype = CHOLMOD_INT;
    // x stays null from the memset, as a pattern carries no values.
    a.xtype = CHOLMOD_PATTERN;
    a.dtype = CHOLMOD_DOUBLE;
    a.sorted = 1;
    a.packed = 1;
    return a;
}

} // namespace veltrim::detail

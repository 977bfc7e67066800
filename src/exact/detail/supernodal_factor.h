// SPDX-License-Identifier: GPL-3.0-or-later
// The layout of a supernodal factor, which the analysis, the factorisation, the tree and
// the solves all read: CHOLMOD's, so its own factor and ours are used alike.
#pragma once

namespace veltrim::detail {

// A supernodal factor as CHOLMOD stores it: supernode k holds the columns
// super[k] ... super[k+1]-1, as a dense column-major block of pi[k+1]-pi[k] rows whose
// row numbers are rows[pi[k] ...] (its own columns first) at x + px[k].
struct SupernodalFactor {
    int n = 0;
    int nsuper = 0;
    const int* super = nullptr;
    const int* pi = nullptr;
    const int* px = nullptr;
    const int* rows = nullptr;
    const double* x = nullptr;
};

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// Pages of a large new array given by the kernel all at once, shared out over the worker
// pool, before the work that writes it: a factorisation's first touches otherwise come
// one page at a time inside its fronts, many of them in the large fronts near the root
// that run one after another.
#pragma once
#include <cstddef>

#include "parallel/stop.h"

namespace veltrim::detail {

// Writes one double in every page of [data, data + count); the values are left unset
// otherwise. Once *stop is set, throws StopRequest between pieces.
void TakePages(double* data, std::size_t count, StopFlag stop);

} // namespace veltrim::detail

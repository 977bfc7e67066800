// SPDX-License-Identifier: GPL-3.0-or-later
// Pages of a large new array given by the kernel all at once, shared out over the worker
// pool, before the work that writes it: a factorisation's first touches otherwise come
// one page at a time inside its fronts, many of them in the large fronts near the root
// that run one after another.
#pragma once
#include <cstddef>

#include "parallel/stop.h"

namespace veltrim::detail {

// Asks the kernel to back [data, data + count) with huge pages where it can, before its
// first touch: a large array then takes a fault and a TLB entry every 2 MiB instead of
// every 4 KiB. The values and their order of use do not change.
void AskHugePages(double* data, std::size_t count);

// Asks for huge pages (AskHugePages), then writes one double in every page of [data, data + count); the values are left unset
// otherwise. Once *stop is set, throws StopRequest between pieces.
void TakePages(double* data, std::size_t count, StopFlag stop);

} // namespace veltrim::detail

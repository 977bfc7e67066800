// SPDX-License-Identifier: GPL-3.0-or-later
// A computation asked to end early. The caller owns a flag that it may set from any
// thread; the kernels look at it between pieces of work (a front or a panel of a
// factorisation, a block solve, a Chebyshev term) and, once it is set, throw StopRequest,
// which unwinds the computation, freeing what it holds, up to the public function that
// turns it into Error(Cause::Stopped). A look is one relaxed load, so it costs nothing
// beside the work it separates and changes no result.
#pragma once
#include <atomic>

namespace veltrim::detail {

struct StopRequest {};

// Null: nobody can stop the computation.
using StopFlag = const std::atomic<bool>*;

inline bool StopAsked(StopFlag stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

inline void CheckStop(StopFlag stop)
{
    if (StopAsked(stop))
        throw StopRequest{};
}

} // namespace veltrim::detail

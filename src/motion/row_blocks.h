// SPDX-License-Identifier: GPL-3.0-or-later
// How the motion's kernels share a lattice's rows over the pool. A propagation is
// thousands of short kernels over the same arrays, so each slot first works through its
// own band of rows, the same from call to call, which stays in its core's cache; a slot
// that is done then takes what is left of the others' bands, so that a worker slow to
// start, or whose core the machine lends to another program for a while, does not hold up
// the call. Every row is computed by one thread, so the results do not depend on the
// thread count.
#pragma once
#include <atomic>

#include "parallel/pool.h"

namespace veltrim::detail {

namespace motion_detail {
constexpr long kCellsPerBlock = 4096; // a block of rows has at least this many cells
constexpr long kCellsPerSlot = 16384; // and a slot at least this many

struct alignas(64) BandCursor {
    std::atomic<int> next{0};
    int end = 0;
};
} // namespace motion_detail

// body(r0, r1) for blocks of contiguous rows covering 0 ... side-1, each block once.
template <class Body>
void ForRowBlocks(int side, Body&& body)
{
    using motion_detail::BandCursor;
    const long cells = long(side) * side;
    const int rows = int(motion_detail::kCellsPerBlock / side) + 1;
    const int blocks = (side + rows - 1) / rows;
    int width = SlotsFor(cells, motion_detail::kCellsPerSlot);
    if (width > blocks)
        width = blocks;
    BandCursor band[MAX_THREADS];
    for (int s = 0; s < width; ++s) {
        band[s].next.store(int(long(blocks) * s / width), std::memory_order_relaxed);
        band[s].end = int(long(blocks) * (s + 1) / width);
    }
    auto task = [&](int slot) {
        for (int i = 0; i < width; ++i) {
            BandCursor& c = band[(slot + i) % width];
            for (int b = c.next.fetch_add(1, std::memory_order_relaxed); b < c.end;
                 b = c.next.fetch_add(1, std::memory_order_relaxed)) {
                const int r0 = b * rows;
                body(r0, r0 + rows < side ? r0 + rows : side);
            }
        }
    };
    Workers().Share(width, task);
}

} // namespace veltrim::detail

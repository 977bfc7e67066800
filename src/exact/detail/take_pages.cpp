// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/take_pages.h"

#include <algorithm>

#include "parallel/pool.h"

namespace veltrim::detail {

namespace {

// Doubles of a page (the smallest the kernel gives), and those a task gives pages for.
constexpr std::size_t kPage = 4096 / sizeof(double);
constexpr std::size_t kPiece = std::size_t(1) << 18;

} // namespace

void TakePages(double* data, std::size_t count, StopFlag stop)
{
    const int pieces = int((count + kPiece - 1) / kPiece);
    ParallelFor(pieces, SlotsFor(long(count), long(kPiece)), [&](int, int p) {
        CheckStop(stop);
        const std::size_t end = std::min(count, std::size_t(p + 1) * kPiece);
        for (std::size_t i = std::size_t(p) * kPiece; i < end; i += kPage)
            data[i] = 0.0;
    });
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// The thread counts the solver is checked with: one (the plain program), two and three
// (uneven shares), and every hardware thread of the machine.
#pragma once
#include <algorithm>
#include <vector>

#include "parallel/pool.h"

using veltrim::detail::HardwareThreads;
using veltrim::detail::Workers;

inline std::vector<int> ThreadCounts()
{
    std::vector<int> counts{1, 2, 3};
    const int hw = HardwareThreads();
    if (std::find(counts.begin(), counts.end(), hw) == counts.end())
        counts.push_back(hw);
    return counts;
}

// Gives the pool `threads` threads for the life of the object, then one again.
class PoolSize {
public:
    explicit PoolSize(int threads) { Workers().Start(threads); }
    ~PoolSize() { Workers().Start(1); }
    PoolSize(const PoolSize&) = delete;
    PoolSize& operator=(const PoolSize&) = delete;
};

// SPDX-License-Identifier: GPL-3.0-or-later
// The Hofstadter butterfly: every level of a small region against the uniform magnetic
// flux alpha through each plaquette, swept from 0 to 1 (the levels repeat with period 1
// in alpha). The region's walls, potential and flux tubes stay; its own uniform flux is
// replaced by the sweep's.
#pragma once
#include <atomic>
#include <functional>
#include <vector>

#include "veltrim/region.h"

namespace veltrim {

// Every level, N^2 of them, at each flux: the sides a sweep takes.
constexpr int kMaxButterflySide = 64;
constexpr int kMaxButterflySteps = 10000;

struct Butterfly {
    std::vector<double> alpha;                 // i / steps, i = 0 ... steps
    std::vector<std::vector<double>> energies; // each alpha's levels, ascending, in the energy unit
};

struct ButterflyOptions {
    int steps = 200; // 1 ... kMaxButterflySteps
    // Told the fluxes done so far and their number, from whichever of the pool's threads
    // finished one: it must be safe to call from any thread.
    std::function<void(int done, int total)> progress;
    // Set from any thread to stop the sweep (Error, Cause::Stopped). Null: never stopped.
    const std::atomic<bool>* stop = nullptr;
};

// The levels of every flux of the sweep, each flux on one thread of the pool, so the
// answer is the same for any thread count. Throws Error: BadQuestion (a side above
// kMaxButterflySide, steps out of range), NoFreeCell, Stopped.
Butterfly ComputeButterfly(const Region& region, const ButterflyOptions& options = {});

} // namespace veltrim

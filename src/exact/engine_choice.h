// SPDX-License-Identifier: GPL-3.0-or-later
// Which engine answers a question, chosen in one place: the plain shift-invert solve or
// spectrum slicing, a dense eigensolver or the sparse factor's Lanczos runs, and which
// sparse factor. Every engine certifies with the sparse factor's counts all the same.
#pragma once
#include "exact/exact_options.h"
#include "exact/question.h"

namespace veltrim::detail {

// Levels up to which the K lowest are found by the plain shift-invert solve; more are
// sliced.
constexpr int kPlainStates = 64;

struct EngineChoice {
    bool bSliced = false;     // spectrum slicing (exact/spectrum_slices.h), else the plain solve
    bool bDense = false;      // the levels from a dense eigensolver, the counts from a factor
    bool bSupernodal = false; // the supernodal factor, else Eigen's simplicial one
};

// For a question on a lattice of `side` with `freeCells` free cells (at least one), the
// engine `requested` (Auto: by size), sliced also for few states with bSlices.
EngineChoice ChooseEngine(const Question& question, int side, int freeCells, ExactEngine requested, bool bSlices);

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/engine_choice.h"

#include "exact/detail/plain_search.h"

namespace veltrim::detail {

namespace {

// Below this many free cells a dense eigensolver is both faster and simpler than the
// plain solve's Lanczos runs; up to the larger number it gives every level faster than
// slices do, which need many runs where the plain solve needs one.
constexpr int kDensePlainCells = 256;
constexpr int kDenseSlicedCells = 1024;

// From this side on the supernodal factor beats the simplicial one (measured with
// bench/exact's engine lines: at 120 cells a side the simplicial one is faster, at 200
// the supernodal one).
constexpr int kSupernodalSide = 160;

} // namespace

EngineChoice ChooseEngine(const Question& question, int side, int freeCells, ExactEngine requested, bool bSlices)
{
    EngineChoice c;
    c.bSliced = question.IsRange() || bSlices || question.states > kPlainStates;
    // A plain solve whose Lanczos basis would fill a quarter of the space has nothing to
    // gain from it.
    c.bDense = c.bSliced ? freeCells <= kDenseSlicedCells
                         : freeCells <= kDensePlainCells || 4 * LargestFirstBasis(question.states) > freeCells;
    const bool bBySize = requested == ExactEngine::Auto && side >= kSupernodalSide;
    c.bSupernodal = !c.bDense && (requested == ExactEngine::Supernodal || bBySize);
    return c;
}

} // namespace veltrim::detail

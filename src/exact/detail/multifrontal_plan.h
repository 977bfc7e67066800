// SPDX-License-Identifier: GPL-3.0-or-later
// What the multifrontal factorisation needs to know before it computes anything, found
// from the structure and the matrix's pattern alone: the supernodal tree, its split into
// independent subtrees and the waves of fronts above them, where each entry of the matrix
// and each row of a child's update goes, and where the updates wait for their parents.
// It holds no values, so a real and a complex matrix of one pattern plan alike; sizes are
// counted in scalars of the factor (a complex one takes twice the bytes of each).
#pragma once
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "exact/detail/supernodal_factor.h"
#include "exact/detail/supernodal_tree.h"

namespace veltrim::detail {

// Edge of the square tiles of a front's products, and the width of the blocks an update's
// lower triangle is stored by: what one thread takes at a time in a large front.
constexpr int kFrontTile = 128;

// Front work (multiply-adds) of a supernode of s columns and m rows below them: its
// panel and the update of its rows below.
inline long FrontWork(long s, long m)
{
    return s * s * s / 3 + s * s * m + s * m * m / 2;
}

// An update's lower triangle, m x m, is stored by blocks of kFrontTile columns: block b
// holds columns b kFrontTile ... of it from row b kFrontTile down, column-major, so that
// each tile of the products is a piece of one block and close to half the square is
// never stored. Where block b starts, and the scalars of the whole triangle.
inline std::size_t BlockAt(std::size_t m, std::size_t b)
{
    const std::size_t t = kFrontTile;
    return t * (b * m - t * b * (b - 1) / 2);
}

inline std::size_t TriangleSize(std::size_t m)
{
    if (m == 0)
        return 0;
    const std::size_t last = (m - 1) / kFrontTile;
    const std::size_t w = m - last * kFrontTile;
    return BlockAt(m, last) + w * w;
}

// Scalars of supernode k's update: its lower triangle by blocks, then one scalar for each
// of its rows' growth sums (a real number, at the start of the scalar's storage).
std::size_t UpdateSize(const SupernodalFactor& f, int k);

struct FrontEntry {
    int at;    // in the front's block of the factor
    // In the matrix's values; ~index (negative) for an entry whose mirror across the
    // diagonal goes there, which a Hermitian matrix takes conjugated.
    int value;
};

struct FrontPlan {
    SupernodalFactor f;
    bool bOk = false;
    SupernodalTree tree;
    // The matrix's entries of supernode k: entry[entryStart[k] ...].
    std::vector<int> entryStart;
    std::unique_ptr<FrontEntry[]> entry;
    // For each row of `rows` below its supernode's own columns: its place among the
    // parent's rows, where the update goes (rel[pi[k] ... pi[k] + nscol) unused).
    std::unique_ptr<int[]> rel;
    // Subtree t is first[t] ... root[t]; order: largest first, to be handed out.
    std::vector<int> first, root, order;
    // The fronts above the subtrees in waves: wave w is top[waveStart[w] ...
    // waveStart[w+1]), fronts whose children all come from earlier waves (or are
    // subtrees' roots), largest first, so they may run side by side.
    std::vector<int> top, waveStart;
    std::vector<std::size_t> build, at; // where an update is built and where it waits
    std::size_t stackSize = 0;          // scalars of a thread's stack of updates
    std::size_t keptSize = 0;           // the subtrees' roots' updates and the fronts' above
    std::size_t scratchW = 0;           // scalars of a thread's L D (and columns) in the subtrees
    std::size_t scratchG = 0;           // doubles of its growth sums
    // Above them, each front of a wave has its L D (and, without a factor, its columns)
    // at scratchAt[i] (by its index in top) in an area of waveW scalars per kind, taken
    // once for all the waves: its pages are given by the kernel once.
    std::vector<std::size_t> scratchAt;
    std::size_t waveW = 0, topG = 0;

    // Bytes of the plan's own arrays that a factorisation reads.
    std::size_t Bytes() const;
};

// The plan of structure (a symbolic supernodal factor as cholmod_analyze gives it; perm[i]
// is the matrix's number of the factor's unknown i) for the lower triangle of pattern
// (colStart, row) of n unknowns in its own numbering. bOk false when the structure is not
// one the factorisation can use. The structure must outlive the plan; the pattern is not
// kept. Same result for every thread count.
void PlanFronts(const SupernodalFactor& structure, const int* perm, int n, const std::vector<int>& colStart,
                const std::vector<int>& row, FrontPlan& plan);

// Scalars of a front's scratch: L D of its columns; and the doubles of its own rows'
// growth sums.
std::pair<std::size_t, std::size_t> FrontScratchSize(const SupernodalFactor& f, int k);

} // namespace veltrim::detail

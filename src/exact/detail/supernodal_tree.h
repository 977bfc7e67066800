// SPDX-License-Identifier: GPL-3.0-or-later
// The tree of a supernodal factor and its split into independent subtrees, found from the
// factor's structure alone: the solves and the factorisation share it out over the pool
// the same way for every thread count.
#pragma once
#include <vector>

#include "exact/detail/supernodal_factor.h"

namespace veltrim::detail {

// The supernodal tree, postordered: subtree k is the range first[k] ... k, and the
// children of k are children[childStart[k] ... childStart[k+1]), ascending.
struct SupernodalTree {
    std::vector<int> parent, first;
    std::vector<int> childStart, children;
};

// False when the parents do not come after their children or a subtree is no range.
// A supernode's parent is the one that holds the first row below its own columns.
bool TreeOf(const SupernodalFactor& f, SupernodalTree& t);

// Splits the largest subtree at its root until none holds more than 1/share of the
// whole; sum holds each subtree's weight (SubtreeSums). top: the supernodes split off
// (ascending), roots: the subtrees left below them (ascending).
void SplitTree(const SupernodalTree& t, const std::vector<long>& sum, long share, std::vector<int>& top,
               std::vector<int>& roots);

// The weights summed over each subtree.
std::vector<long> SubtreeSums(const SupernodalTree& t, const std::vector<long>& weight);

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/supernodal_tree.h"

#include <algorithm>
#include <queue>

namespace veltrim::detail {

// Derives the supernode tree from the factor's row structure, then cuts it into subtrees of
// bounded weight. TreeOf must succeed first, since SubtreeSums and SplitTree rely on the parents
// and child lists it fills. SubtreeSums turns weights per supernode into the subtree totals by
// which SplitTree ranks its candidates.
bool TreeOf(const SupernodalFactor& f, SupernodalTree& t)
{
    const int ns = f.nsuper;
    std::vector<int> superOf(f.n);
    for (int k = 0; k < ns; ++k)
        for (int c = f.super[k]; c < f.super[k + 1]; ++c)
            superOf[c] = k;
    t.parent.assign(ns, -1);
    t.first.resize(ns);
    std::vector<int> count(ns, 1);
    for (int k = 0; k < ns; ++k) {
        t.first[k] = k;
        const int nscol = f.super[k + 1] - f.super[k];
        if (f.pi[k + 1] - f.pi[k] > nscol) {
            t.parent[k] = superOf[f.rows[f.pi[k] + nscol]];
            if (t.parent[k] <= k)
                return false;
        }
    }
    for (int k = 0; k < ns; ++k) { // children come before their parent
        if (const int p = t.parent[k]; p >= 0) {
            count[p] += count[k];
            t.first[p] = std::min(t.first[p], t.first[k]);
        }
    }
    // A subtree of count[k] nodes ending at k is contiguous only if it starts at k - count[k] + 1.
    // With nodes 0 and 2 joined but 1 a separate root, first[2] is 0 where 1 is needed, so the
    // tree is refused.
    for (int k = 0; k < ns; ++k)
        if (t.first[k] != k - count[k] + 1)
            return false;
    t.childStart.assign(ns + 1, 0);
    t.children.resize(ns);
    for (int k = 0; k < ns; ++k)
        if (t.parent[k] >= 0)
            ++t.childStart[t.parent[k] + 1];
    for (int k = 0; k < ns; ++k)
        t.childStart[k + 1] += t.childStart[k];
    std::vector<int> fill(t.childStart.begin(), t.childStart.end() - 1);
    for (int k = 0; k < ns; ++k)
        if (t.parent[k] >= 0)
            t.children[fill[t.parent[k]]++] = k;
    // Roots are in no child list, so fewer than ns entries are used.
    t.children.resize(t.childStart[ns]);
    return true;
}

std::vector<long> SubtreeSums(const SupernodalTree& t, const std::vector<long>& weight)
{
    std::vector<long> sum(weight);
    // Ascending order makes sum[k] final before it is added to its parent.
    for (int k = 0; k < int(sum.size()); ++k)
        if (const int p = t.parent[k]; p >= 0)
            sum[p] += sum[k];
    return sum;
}

void SplitTree(const SupernodalTree& t, const std::vector<long>& sum, long share, std::vector<int>& top,
               std::vector<int>& roots)
{
    const int ns = int(t.parent.size());
    long total = 0;
    for (int k = 0; k < ns; ++k)
        if (t.parent[k] < 0)
            total += sum[k];
    // Equal sums pop the lower index first, which keeps the order deterministic.
    auto smaller = [&](int a, int b) { return sum[a] < sum[b] || (sum[a] == sum[b] && a > b); };
    std::priority_queue<int, std::vector<int>, decltype(smaller)> open(smaller);
    for (int k = 0; k < ns; ++k)
        if (t.parent[k] < 0)
            open.push(k);
    top.clear();
    roots.clear();
    // With share 4 and total 100, a subtree of 26 is split and one of 25 stays whole. A leaf over
    // the limit goes to top and leaves no roots.
    while (!open.empty() && sum[open.top()] * share > total) {
        const int k = open.top();
        open.pop();
        top.push_back(k);
        for (int c = t.childStart[k]; c < t.childStart[k + 1]; ++c)
            open.push(t.children[c]);
    }
    for (; !open.empty(); open.pop())
        roots.push_back(open.top());
    std::sort(top.begin(), top.end());
    std::sort(roots.begin(), roots.end());
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/multifrontal_plan.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <utility>

#include "parallel/pool.h"

namespace veltrim::detail {

namespace {

// Subtrees are split off until none holds more than this share of the factor's work:
// enough pieces for the hand-out to even out on a dozen threads or so.
constexpr long kSplitShare = 32;

} // namespace

std::size_t UpdateSize(const SupernodalFactor& f, int k)
{
    const std::size_t m = std::size_t(f.pi[k + 1] - f.pi[k] - (f.super[k + 1] - f.super[k]));
    return TriangleSize(m) + m;
}

std::pair<std::size_t, std::size_t> FrontScratchSize(const SupernodalFactor& f, int k)
{
    const std::size_t s = std::size_t(f.super[k + 1] - f.super[k]);
    return {std::size_t(f.pi[k + 1] - f.pi[k]) * s, s};
}

namespace {

// First fit of blocks in an area: what Plan uses to place the updates of the fronts above
// the subtrees, which live from their wave to their parent's.
class Placer {
public:
    std::size_t Take(std::size_t size)
    {
        std::size_t at = 0;
        auto it = m_used.begin();
        for (; it != m_used.end() && it->first < at + size; ++it)
            at = std::max(at, it->first + it->second);
        m_used.insert(it, {at, size});
        m_end = std::max(m_end, at + size);
        return at;
    }
    void Give(std::size_t at)
    {
        for (auto it = m_used.begin(); it != m_used.end(); ++it)
            if (it->first == at) {
                m_used.erase(it);
                return;
            }
    }
    std::size_t End() const { return m_end; }

private:
    std::vector<std::pair<std::size_t, std::size_t>> m_used; // (start, size), by start
    std::size_t m_end = 0;
};

} // namespace

void PlanFronts(const SupernodalFactor& f, const int* perm, int unknowns, const std::vector<int>& colStart,
                const std::vector<int>& rowOf, FrontPlan& p)
{
    p = FrontPlan();
    p.f = f;
    const int n = f.n;
    const int ns = f.nsuper;
    if (unknowns != n || !TreeOf(f, p.tree))
        return;
    for (int k = 0; k < ns; ++k) { // each supernode's own columns first, all rows ascending
        const int nscol = f.super[k + 1] - f.super[k];
        for (int t = 0; t < f.pi[k + 1] - f.pi[k]; ++t) {
            const int row = f.rows[f.pi[k] + t];
            if ((t < nscol && row != f.super[k] + t) || (t > 0 && row <= f.rows[f.pi[k] + t - 1]))
                return;
        }
    }

    // The matrix's other triangle: the entries A(v, u), u < v, as value indices, by row v.
    // Pieces of columns side by side; each row's few entries are put in order after.
    constexpr int kColumns = 1 << 14;
    const int columnPieces = (n + kColumns - 1) / kColumns;
    const int columnSlots = SlotsFor(long(colStart[n]) * 8, 1L << 16);
    auto columns = [&](auto&& body) {
        ParallelFor(columnPieces, columnSlots, [&](int, int x) {
            for (int u = x * kColumns; u < std::min(n, (x + 1) * kColumns); ++u)
                body(u);
        });
    };
    std::vector<int> inv(n);
    columns([&](int i) { inv[perm[i]] = i; });
    std::vector<int> upStart(n + 1, 0);
    columns([&](int u) {
        for (int q = colStart[u]; q < colStart[u + 1]; ++q)
            if (rowOf[q] != u)
                std::atomic_ref<int>(upStart[rowOf[q] + 1]).fetch_add(1, std::memory_order_relaxed);
    });
    for (int v = 0; v < n; ++v)
        upStart[v + 1] += upStart[v];
    // (value index, column) by row. One array: two of this size, freed, would have the
    // allocator keep blocks of the same size as the Lanczos run's vectors on its heap.
    std::unique_ptr<std::pair<int, int>[]> up(new std::pair<int, int>[std::size_t(upStart[n]) + 1]);
    {
        std::vector<int> fill(upStart.begin(), upStart.end() - 1);
        columns([&](int u) {
            for (int q = colStart[u]; q < colStart[u + 1]; ++q)
                if (rowOf[q] != u) {
                    const int t = std::atomic_ref<int>(fill[rowOf[q]]).fetch_add(1, std::memory_order_relaxed);
                    up[t] = {q, u};
                }
        });
        columns([&](int v) { // by value index: an insertion sort, rows hold a few
            for (int t = upStart[v] + 1; t < upStart[v + 1]; ++t)
                for (int b = t; b > upStart[v] && up[b - 1].first > up[b].first; --b)
                    std::swap(up[b - 1], up[b]);
        });
    }

    // Each supernode's entries of the matrix and its children's rows among its own, found
    // for pieces of supernodes side by side. Factor column c holds the entries whose lower
    // end is c: matrix column perm[c] at and below its diagonal, and its row to the left,
    // those that go to columns after c.
    constexpr int kPiece = 1024;
    const int pieces = (ns + kPiece - 1) / kPiece;
    std::atomic<bool> bBad{false};
    // Where the factor's row goes among supernode k's rows; -1 when it is not there.
    auto place = [&](int k, int row) {
        const int k1 = f.super[k], nscol = f.super[k + 1] - k1;
        if (row >= k1 && row < k1 + nscol)
            return row - k1;
        const int* b0 = f.rows + f.pi[k] + nscol;
        const int* e0 = f.rows + f.pi[k + 1];
        const int* at = std::lower_bound(b0, e0, row);
        return at != e0 && *at == row ? int(at - f.rows - f.pi[k]) : -1;
    };
    // body(factor row, value index) for each entry of factor column c.
    auto forEntries = [&](int c, auto&& body) {
        const int v = perm[c];
        for (int q = colStart[v]; q < colStart[v + 1]; ++q)
            if (const int i = inv[rowOf[q]]; i >= c)
                body(i, q);
        for (int t = upStart[v]; t < upStart[v + 1]; ++t)
            if (const int i = inv[up[t].second]; i > c)
                body(i, ~up[t].first);
    };
    p.entryStart.assign(ns + 1, 0);
    ParallelFor(pieces, SlotsFor(long(colStart[n]) * 8, 1L << 16), [&](int, int x) {
        for (int k = x * kPiece; k < std::min(ns, (x + 1) * kPiece); ++k) {
            int count = 0;
            for (int c = f.super[k]; c < f.super[k + 1]; ++c)
                forEntries(c, [&](int, int) { ++count; });
            p.entryStart[k + 1] = count;
        }
    });
    for (int k = 0; k < ns; ++k)
        p.entryStart[k + 1] += p.entryStart[k];
    // Not zeroed: every place is written below, side by side.
    p.entry.reset(new FrontEntry[std::size_t(p.entryStart[ns]) + 1]);
    p.rel.reset(new int[std::size_t(f.pi[ns]) + 1]);
    ParallelFor(pieces, SlotsFor(long(f.pi[ns]) * 8, 1L << 16), [&](int, int x) {
        for (int k = x * kPiece; k < std::min(ns, (x + 1) * kPiece); ++k) {
            const int k1 = f.super[k], nsrow = f.pi[k + 1] - f.pi[k];
            int e = p.entryStart[k];
            for (int c = k1; c < f.super[k + 1]; ++c)
                forEntries(c, [&](int i, int q) {
                    const int t = place(k, i);
                    if (t < 0)
                        bBad = true;
                    p.entry[std::size_t(e++)] = {(c - k1) * nsrow + std::max(t, 0), q};
                });
            for (int y = p.tree.childStart[k]; y < p.tree.childStart[k + 1]; ++y) {
                const int c = p.tree.children[y];
                const int cs = f.super[c + 1] - f.super[c];
                for (int q = f.pi[c] + cs; q < f.pi[c + 1]; ++q) {
                    p.rel[q] = place(k, f.rows[q]);
                    if (p.rel[q] < 0)
                        bBad = true;
                }
            }
        }
    });
    if (bBad)
        return;

    // The split, by the fronts' work.
    std::vector<long> work(ns);
    for (int k = 0; k < ns; ++k) {
        const long s = f.super[k + 1] - f.super[k];
        work[k] = FrontWork(s, f.pi[k + 1] - f.pi[k] - s) + 1;
    }
    std::vector<int> roots;
    const std::vector<long> sums = SubtreeSums(p.tree, work);
    SplitTree(p.tree, sums, kSplitShare, p.top, roots);
    for (const int r : roots) {
        p.first.push_back(p.tree.first[r]);
        p.root.push_back(r);
    }
    p.order.resize(roots.size());
    for (int t = 0; t < int(roots.size()); ++t)
        p.order[t] = t;
    std::stable_sort(p.order.begin(), p.order.end(),
                     [&](int x, int y) { return sums[p.root[x]] > sums[p.root[y]]; });

    // Where the updates go. In a subtree they form a stack (postorder): a front builds its
    // update above its children's, then moves it down to where the first of them was. The
    // subtrees' roots' updates wait in the kept area until the fronts above take them;
    // there each front's update is built where it waits, in a place free from its wave
    // until its parent's is done.
    p.build.assign(ns, 0);
    p.at.assign(ns, 0);
    Placer kept;
    std::vector<char> bZero(ns, 0);
    for (const int r : roots) {
        const std::size_t size = UpdateSize(f, r);
        bZero[r] = size == 0;
        p.at[r] = p.build[r] = size ? kept.Take(size) : 0;
    }
    for (int t = 0; t < int(roots.size()); ++t) {
        std::size_t height = 0;
        for (int k = p.first[t]; k <= p.root[t]; ++k) {
            const auto [w, g] = FrontScratchSize(f, k);
            p.scratchW = std::max(p.scratchW, w);
            p.scratchG = std::max(p.scratchG, g);
            if (k == p.root[t])
                break;
            // The children are the topmost updates, in order.
            std::size_t low = height;
            if (p.tree.childStart[k + 1] > p.tree.childStart[k])
                low = p.at[p.tree.children[p.tree.childStart[k]]];
            p.build[k] = height;
            p.stackSize = std::max(p.stackSize, height + UpdateSize(f, k));
            p.at[k] = low;
            height = low + UpdateSize(f, k);
        }
    }
    std::vector<int> wave(ns, -1);
    int waves = 0;
    for (const int k : p.top) {
        wave[k] = 0;
        for (int x = p.tree.childStart[k]; x < p.tree.childStart[k + 1]; ++x)
            wave[k] = std::max(wave[k], wave[p.tree.children[x]] + 1);
        waves = std::max(waves, wave[k] + 1);
    }
    std::vector<int> byWave(p.top);
    std::stable_sort(byWave.begin(), byWave.end(), [&](int x, int y) {
        return wave[x] < wave[y] || (wave[x] == wave[y] && work[x] > work[y]);
    });
    p.top = byWave;
    p.waveStart.assign(1, 0);
    for (int w = 0, i = 0; w < waves; ++w) {
        const int b = i;
        for (; i < int(p.top.size()) && wave[p.top[i]] == w; ++i) {
            const int k = p.top[i];
            const std::size_t size = UpdateSize(f, k);
            bZero[k] = size == 0;
            p.at[k] = p.build[k] = size ? kept.Take(size) : 0;
        }
        for (int j = b; j < i; ++j) {
            const int k = p.top[j];
            for (int x = p.tree.childStart[k]; x < p.tree.childStart[k + 1]; ++x)
                if (const int c = p.tree.children[x]; !bZero[c])
                    kept.Give(p.at[c]);
        }
        std::size_t sum = 0;
        for (int j = b; j < i; ++j) {
            p.scratchAt.push_back(sum);
            sum += std::max<std::size_t>(FrontScratchSize(f, p.top[j]).first, 1);
            p.topG = std::max(p.topG, FrontScratchSize(f, p.top[j]).second);
        }
        p.waveW = std::max(p.waveW, sum);
        p.waveStart.push_back(i);
    }
    p.keptSize = kept.End();
    p.bOk = true;
}

std::size_t FrontPlan::Bytes() const
{
    if (!bOk)
        return 0;
    return std::size_t(entryStart.back()) * sizeof(FrontEntry) + std::size_t(f.pi[f.nsuper]) * sizeof(int) +
           build.size() * (2 * sizeof(std::size_t) + sizeof(void*) + 5 * sizeof(int) + 1);
}

} // namespace veltrim::detail

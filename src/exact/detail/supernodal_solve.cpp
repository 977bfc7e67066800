// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/supernodal_solve.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "exact/detail/supernodal_tree.h"
#include "parallel/pool.h"

namespace veltrim::detail {

// The vectors only pass between functions of this file.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// Subtrees are split until none holds more than this share of the factor: enough pieces
// for dynamic hand-out to even out on a dozen threads or so, while the separators left
// above them, taken one after another, stay a small part (at 300 cells a side, 32
// subtrees and a fifth of the factor above them; a finer split was slower on 15 threads).
constexpr long kSplitShare = 24;

// Unknowns a slot copies in and out at a time, and the factor entries below which a solve
// stays on the calling thread (waking workers would cost more).
constexpr int kCopyChunk = 16384;
constexpr long kEntriesPerSlot = 1L << 16;
constexpr long kRectPerSlot = 1L << 15;

// A separator's rows below its own columns are handed out this many at a time (forward),
// its columns this many (backward). A forward piece reads each column's stretch of its
// rows; with 32 rows that was four cache lines and then a stride of the whole column, a
// new page at nearly every read on the large separators, and their forward sweep took
// three times the backward one over the same entries. 512 rows read 4 KiB a column: the
// solves of a K = 10 run at 1000 cells a side came out a tenth faster. Any split gives
// each row the same sums in the same order.
constexpr int kRectRows = 512;
constexpr int kRectCols = 8;

long Entries(const SupernodalFactor& f, int k)
{
    const long nscol = f.super[k + 1] - f.super[k];
    const long nsrow = f.pi[k + 1] - f.pi[k];
    return nscol * nsrow - nscol * (nscol - 1) / 2;
}

} // namespace

void SupernodalSolver::Plan(const SupernodalFactor& f)
{
    m_f = f;
    const int ns = f.nsuper;
    m_entries = 0;
    for (int k = 0; k < ns; ++k)
        m_entries += Entries(f, k);
    m_first.clear();
    m_root.clear();
    m_order.clear();
    m_spillRow.clear();
    m_spillStart.assign(1, 0);
    m_target.assign(f.rows, f.rows + f.pi[ns]);
    m_top.resize(ns);
    for (int k = 0; k < ns; ++k)
        m_top[k] = k;

    SupernodalTree tree;
    if (!TreeOf(f, tree))
        return; // not a postordered tree in this numbering: all supernodes one after another
    const std::vector<int>& first = tree.first;
    std::vector<long> weight(ns);
    for (int k = 0; k < ns; ++k)
        weight[k] = Entries(f, k);
    const std::vector<long> entries = SubtreeSums(tree, weight);
    std::vector<int> top, roots;
    SplitTree(tree, entries, kSplitShare, top, roots);

    // Each subtree's updates of rows above it go to its spill area; those rows all lie in
    // the structure of the subtree's root (a column's structure is within its parent's).
    std::vector<int> target(m_target);
    std::vector<int> spillRow, spillStart{0};
    std::vector<int> slot(f.n, -1);
    std::vector<char> inSubtree(f.n, 0); // by column
    for (const int r : roots)
        std::fill(inSubtree.begin() + f.super[first[r]], inSubtree.begin() + f.super[r + 1], 1);
    for (const int r : roots) {
        const int start = int(spillRow.size());
        const int rootCols = f.super[r + 1] - f.super[r];
        for (int p = f.pi[r] + rootCols; p < f.pi[r + 1]; ++p) {
            slot[f.rows[p]] = int(spillRow.size()) - start;
            spillRow.push_back(f.rows[p]);
        }
        const int above = f.super[r + 1]; // the first column outside the subtree
        bool bInside = true;
        for (int k = first[r]; k <= r; ++k) {
            const int nscol = f.super[k + 1] - f.super[k];
            for (int p = f.pi[k] + nscol; p < f.pi[k + 1]; ++p) {
                const int row = f.rows[p];
                if (row < above)
                    continue;
                if (slot[row] < 0 || inSubtree[row])
                    bInside = false;
                else
                    target[p] = f.n + start + slot[row];
            }
        }
        for (int j = start; j < int(spillRow.size()); ++j)
            slot[spillRow[j]] = -1;
        if (!bInside)
            return; // not the structure a Cholesky factor has: all supernodes one after another
        spillStart.push_back(int(spillRow.size()));
    }

    m_top = std::move(top);
    m_target = std::move(target);
    m_spillRow = std::move(spillRow);
    m_spillStart = std::move(spillStart);
    for (const int r : roots) {
        m_first.push_back(first[r]);
        m_root.push_back(r);
    }
    m_order.resize(roots.size());
    for (int t = 0; t < int(roots.size()); ++t)
        m_order[t] = t;
    std::stable_sort(m_order.begin(), m_order.end(),
                     [&](int a, int b) { return entries[m_root[a]] > entries[m_root[b]]; });
}

namespace {

// Columns a backward pull keeps in registers at once, so their sums are independent
// chains, and rows a forward push gathers at once, so each value of w is loaded and
// stored once per piece. Neither changes the order of the operations on any one value.
// A piece's sums stay in registers: one vector of 8 rows at B = 1, one register a row
// from B = 2 on.
template <int B>
constexpr int kPiece = B == 1 ? 64 : 24;
template <int B>
constexpr int kCols = B >= 8 ? 2 : 4;
// Columns of a supernode's triangle whose values the forward sweep holds at once.
constexpr int kTri = 8;

// The B right-hand sides of one unknown as one vector (GCC vector extensions): every
// lane is its own value, so this is the scalar loop's arithmetic, lane by lane.
// (An alias template would drop the attribute; a member typedef keeps it.)
template <int B>
struct LanesOf {
    typedef double type __attribute__((vector_size(8 * B)));
};
template <int B>
using Lanes = typename LanesOf<B>::type;
static_assert(sizeof(Lanes<4>) == 4 * sizeof(double));

template <int B>
Lanes<B> Load(const double* p)
{
    Lanes<B> v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <int B>
void Store(double* p, const Lanes<B>& v)
{
    std::memcpy(p, &v, sizeof v);
}

// A supernode's dense block: column jj at lk + jj * nsrow, its first nscol rows the
// supernode's own columns k1 ....
struct Block {
    const double* lk;
    int k1, nscol, nsrow;
};

Block BlockOf(const SupernodalFactor& f, int k)
{
    return {f.x + f.px[k], f.super[k], f.super[k + 1] - f.super[k], f.pi[k + 1] - f.pi[k]};
}

// Forward, within the supernode's own columns: each column's value is final once the
// columns before it have pushed their updates down. kTri columns at a time: their values
// stay in registers while they update each other, then push down to the rows below them
// in one pass, each row taking them in column order as one column at a time would. With
// a unit diagonal (bUnit) the division by it, exact, is left out.
template <int B>
void TriangleForward(const Block& k, double* w, bool bUnit)
{
    using V = Lanes<B>;
    double* y = w + std::size_t(k.k1) * B;
    for (int j0 = 0; j0 < k.nscol; j0 += kTri) {
        const int width = k.nscol - j0 < kTri ? k.nscol - j0 : kTri;
        V v[kTri];
        for (int q = 0; q < width; ++q)
            v[q] = Load<B>(y + std::size_t(j0 + q) * B);
        for (int q = 0; q < width; ++q) {
            const double* col = k.lk + std::size_t(j0 + q) * k.nsrow;
            if (!bUnit)
                v[q] = v[q] / col[j0 + q];
            for (int p = q + 1; p < width; ++p)
                v[p] -= col[j0 + p] * v[q];
        }
        for (int q = 0; q < width; ++q)
            Store<B>(y + std::size_t(j0 + q) * B, v[q]);
        const double* l = k.lk + std::size_t(j0) * k.nsrow;
        for (int ii = j0 + width; ii < k.nscol; ++ii) {
            V acc = Load<B>(y + std::size_t(ii) * B);
            for (int q = 0; q < width; ++q)
                acc -= l[std::size_t(q) * k.nsrow + ii] * v[q];
            Store<B>(y + std::size_t(ii) * B, acc);
        }
    }
}

// Forward, below them: rows r0 ... r1-1 of the block (at or past nscol) take the updates
// of all its columns, first to last; to[ii] is where row ii's value lives in w. A piece
// of rows at a time is gathered, so each column is read down, as it lies in memory.
template <int B>
void PushRows(const Block& k, const int* to, int r0, int r1, double* w)
{
    using V = Lanes<B>;
    const double* v = w + std::size_t(k.k1) * B;
    constexpr int P = kPiece<B>;
    for (int i0 = r0; i0 < r1; i0 += P) {
        const int rows = r1 - i0 < P ? r1 - i0 : P;
        V acc[P];
        for (int q = 0; q < rows; ++q)
            acc[q] = Load<B>(w + std::size_t(to[i0 + q]) * B);
        for (int jj = 0; jj < k.nscol; ++jj) {
            const double* l = k.lk + std::size_t(jj) * k.nsrow + i0;
            const V vj = Load<B>(v + std::size_t(jj) * B);
            for (int q = 0; q < rows; ++q)
                acc[q] -= l[q] * vj;
        }
        for (int q = 0; q < rows; ++q)
            Store<B>(w + std::size_t(to[i0 + q]) * B, acc[q]);
    }
}

// Backward, from below: columns c0 ... c1-1 take off what the rows past nscol (final
// already, they lie higher in the tree) give them, row by row.
template <int B>
void PullColumns(const Block& k, const int* s, int c0, int c1, double* w)
{
    using V = Lanes<B>;
    constexpr int C = kCols<B>;
    double* y = w + std::size_t(k.k1) * B;
    int jj = c0;
    for (; jj + C <= c1; jj += C) {
        V acc[C];
        for (int q = 0; q < C; ++q)
            acc[q] = Load<B>(y + std::size_t(jj + q) * B);
        const double* l = k.lk + std::size_t(jj) * k.nsrow;
        for (int ii = k.nscol; ii < k.nsrow; ++ii) {
            const V yr = Load<B>(w + std::size_t(s[ii]) * B);
            for (int q = 0; q < C; ++q)
                acc[q] -= l[std::size_t(q) * k.nsrow + ii] * yr;
        }
        for (int q = 0; q < C; ++q)
            Store<B>(y + std::size_t(jj + q) * B, acc[q]);
    }
    for (; jj < c1; ++jj) {
        V acc = Load<B>(y + std::size_t(jj) * B);
        const double* col = k.lk + std::size_t(jj) * k.nsrow;
        for (int ii = k.nscol; ii < k.nsrow; ++ii)
            acc -= col[ii] * Load<B>(w + std::size_t(s[ii]) * B);
        Store<B>(y + std::size_t(jj) * B, acc);
    }
}

// Backward, within the supernode's own columns, last to first, kCols at a time: a block
// takes off the rows above it, then its own. bUnit as for TriangleForward.
template <int B>
void TriangleBackward(const Block& k, double* w, bool bUnit)
{
    using V = Lanes<B>;
    constexpr int C = kCols<B>;
    double* y = w + std::size_t(k.k1) * B;
    for (int j1 = k.nscol; j1 > 0; j1 -= C) {
        const int j0 = j1 - C > 0 ? j1 - C : 0;
        const int width = j1 - j0;
        V acc[C];
        for (int q = 0; q < width; ++q)
            acc[q] = Load<B>(y + std::size_t(j0 + q) * B);
        for (int ii = j1; ii < k.nscol; ++ii) {
            const V yr = Load<B>(y + std::size_t(ii) * B);
            for (int q = 0; q < width; ++q)
                acc[q] -= k.lk[std::size_t(j0 + q) * k.nsrow + ii] * yr;
        }
        for (int q = width - 1; q >= 0; --q) {
            const double* col = k.lk + std::size_t(j0 + q) * k.nsrow;
            for (int ii = j0 + q + 1; ii < j1; ++ii)
                acc[q] -= col[ii] * Load<B>(y + std::size_t(ii) * B);
            Store<B>(y + std::size_t(j0 + q) * B, bUnit ? acc[q] : acc[q] / col[j0 + q]);
        }
    }
}

} // namespace

template <int B>
void SupernodalSolver::Forward(const SupernodalFactor& f, int first, int last, double* w, bool bUnit) const
{
    for (int k = first; k <= last; ++k) {
        const Block block = BlockOf(f, k);
        TriangleForward<B>(block, w, bUnit);
        PushRows<B>(block, m_target.data() + f.pi[k], block.nscol, block.nsrow, w);
    }
}

template <int B>
void SupernodalSolver::Backward(const SupernodalFactor& f, int first, int last, double* w, bool bUnit) const
{
    for (int k = last; k >= first; --k) {
        const Block block = BlockOf(f, k);
        PullColumns<B>(block, f.rows + f.pi[k], 0, block.nscol, w);
        TriangleBackward<B>(block, w, bUnit);
    }
}

template <int B>
void SupernodalSolver::SolveB(const SupernodalFactor& f, double* w, const double* pivots, StopFlag stop) const
{
    const int n = f.n;
    const bool bUnit = pivots != nullptr;
    const int tasks = int(m_order.size());
    const int slots = SlotsFor(m_entries * B, kEntriesPerSlot);
    ParallelFor(tasks, slots, [&](int, int i) {
        const int t = m_order[i];
        Forward<B>(f, m_first[t], m_root[t], w, bUnit);
    });
    // A solve on the largest lattices takes a good part of a second: each sweep looks.
    CheckStop(stop);
    // The subtrees' updates of the rows above them, in subtree order whatever ran first.
    for (int t = 0; t < tasks; ++t)
        for (int j = m_spillStart[t]; j < m_spillStart[t + 1]; ++j) {
            double* yr = w + std::size_t(m_spillRow[j]) * B;
            const double* spill = w + std::size_t(n + j) * B;
            for (int b = 0; b < B; ++b)
                yr[b] += spill[b];
        }
    for (const int k : m_top) {
        const Block block = BlockOf(f, k);
        TriangleForward<B>(block, w, bUnit);
        const int* to = m_target.data() + f.pi[k];
        const int rows = block.nsrow - block.nscol;
        const int chunks = (rows + kRectRows - 1) / kRectRows;
        ParallelFor(chunks, SlotsFor(long(rows) * block.nscol * B, kRectPerSlot), [&](int, int c) {
            PushRows<B>(block, to, block.nscol + c * kRectRows,
                        std::min(block.nsrow, block.nscol + (c + 1) * kRectRows), w);
        });
    }
    CheckStop(stop);
    if (pivots) {
        const int chunks = (n + kCopyChunk - 1) / kCopyChunk;
        ParallelFor(chunks, SlotsFor(long(n) * B, kEntriesPerSlot), [&](int, int c) {
            const int end = std::min(n, (c + 1) * kCopyChunk);
            for (int i = c * kCopyChunk; i < end; ++i)
                for (int b = 0; b < B; ++b)
                    w[std::size_t(i) * B + b] /= pivots[i];
        });
    }
    for (auto k = m_top.rbegin(); k != m_top.rend(); ++k) {
        const Block block = BlockOf(f, *k);
        const int* s = f.rows + f.pi[*k];
        const int chunks = (block.nscol + kRectCols - 1) / kRectCols;
        const long rect = long(block.nsrow - block.nscol) * block.nscol * B;
        ParallelFor(chunks, SlotsFor(rect, kRectPerSlot), [&](int, int c) {
            PullColumns<B>(block, s, c * kRectCols, std::min(block.nscol, (c + 1) * kRectCols), w);
        });
        TriangleBackward<B>(block, w, bUnit);
    }
    CheckStop(stop);
    ParallelFor(tasks, slots, [&](int, int i) {
        const int t = m_order[i];
        Backward<B>(f, m_first[t], m_root[t], w, bUnit);
    });
}

void SupernodalSolver::Solve(const double* x, double* y, int cols, const int* perm, const double* pivots)
{
    SolveWith(m_f.x, m_work, x, y, cols, perm, pivots);
}

void SupernodalSolver::SolveWith(const double* values, std::vector<double>& work, const double* x, double* y, int cols,
                                 const int* perm, const double* pivots, StopFlag stop) const
{
    SupernodalFactor f = m_f;
    f.x = values;
    const int n = f.n;
    if (cols != 1 && cols != 2 && cols != 4 && cols != 8) {
        // The widest blocks that fit, one after another: each value's arithmetic is the
        // same at any width.
        for (int done = 0; done < cols;) {
            int width = 8;
            while (width > cols - done)
                width /= 2;
            const std::size_t at = std::size_t(done) * n;
            SolveWith(values, work, x + at, y + at, width, perm, pivots, stop);
            done += width;
        }
        return;
    }
    const std::size_t spill = m_spillRow.size();
    work.resize((std::size_t(n) + spill) * cols);
    double* w = work.data();
    const int chunks = (n + kCopyChunk - 1) / kCopyChunk;
    const int slots = SlotsFor(long(n) * cols, kEntriesPerSlot);
    ParallelFor(chunks, slots, [&](int, int c) {
        const int end = std::min(n, (c + 1) * kCopyChunk);
        for (int i = c * kCopyChunk; i < end; ++i)
            for (int b = 0; b < cols; ++b)
                w[std::size_t(i) * cols + b] = x[std::size_t(b) * n + perm[i]];
    });
    std::fill(w + std::size_t(n) * cols, w + (std::size_t(n) + spill) * cols, 0.0);
    switch (cols) {
    case 1: SolveB<1>(f, w, pivots, stop); break;
    case 2: SolveB<2>(f, w, pivots, stop); break;
    case 4: SolveB<4>(f, w, pivots, stop); break;
    case 8: SolveB<8>(f, w, pivots, stop); break;
    }
    ParallelFor(chunks, slots, [&](int, int c) {
        const int end = std::min(n, (c + 1) * kCopyChunk);
        for (int i = c * kCopyChunk; i < end; ++i)
            for (int b = 0; b < cols; ++b)
                y[std::size_t(b) * n + perm[i]] = w[std::size_t(i) * cols + b];
    });
}

} // namespace veltrim::detail

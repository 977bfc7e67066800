// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/supernodal_solve.h"

#include <algorithm>
#include <cstddef>
#include <complex>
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
    m_split.resize(ns);
    m_spillAt.assign(ns, 0);
    m_spillTarget.clear();
    for (int k = 0; k < ns; ++k)
        m_split[k] = f.pi[k + 1] - f.pi[k];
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
    std::vector<int> split(m_split), spillAt(ns, 0), spillTarget;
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
            const int* b0 = f.rows + f.pi[k] + nscol;
            const int* e0 = f.rows + f.pi[k + 1];
            const int* at = std::lower_bound(b0, e0, above);
            if (std::adjacent_find(b0, e0, std::greater_equal<int>()) != e0)
                bInside = false; // rows not ascending
            split[k] = int(at - f.rows - f.pi[k]);
            spillAt[k] = int(spillTarget.size());
            for (; at != e0; ++at) {
                const int row = *at;
                if (slot[row] < 0 || inSubtree[row])
                    bInside = false;
                else
                    spillTarget.push_back(f.n + start + slot[row]);
            }
        }
        for (int j = start; j < int(spillRow.size()); ++j)
            slot[spillRow[j]] = -1;
        if (!bInside)
            return; // not the structure a Cholesky factor has: all supernodes one after another
        spillStart.push_back(int(spillRow.size()));
    }

    m_top = std::move(top);
    m_split = std::move(split);
    m_spillAt = std::move(spillAt);
    m_spillTarget = std::move(spillTarget);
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

using Complex = std::complex<double>;

// Columns a backward pull keeps in registers at once, so their sums are independent
// chains, and rows a forward push gathers at once, so each value of w is loaded and
// stored once per piece. Neither changes the order of the operations on any one value.
// A piece's sums stay in registers: one vector of 8 rows at B = 1, one register a row
// from B = 2 on (two for a complex value).
template <class T, int B>
constexpr int kPiece = B == 1 ? 64 : sizeof(T) == sizeof(double) ? 24 : 12;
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

// The arithmetic of the sweeps on the values of one unknown (V), by factor entries (T):
// acc -= l v, acc -= conj(l) v, and v / l for a real diagonal entry l. Complex values are
// kept as their B real parts, then their B imaginary parts, so that every operation is
// on whole vectors of lanes.
template <class T, int B>
struct Ops;

template <int B>
struct Ops<double, B> {
    using V = Lanes<B>;
    static constexpr int kStride = B; // doubles of one unknown in w
    static V Get(const double* p) { return Load<B>(p); }
    static void Put(double* p, const V& v) { Store<B>(p, v); }
    static void Minus(V& acc, double l, const V& v) { acc -= l * v; }
    static void MinusConj(V& acc, double l, const V& v) { acc -= l * v; }
    static V Divided(const V& v, double l) { return v / l; }
};

template <int B>
struct Ops<Complex, B> {
    struct V {
        Lanes<B> re, im;
    };
    static constexpr int kStride = 2 * B;
    static V Get(const double* p) { return {Load<B>(p), Load<B>(p + B)}; }
    static void Put(double* p, const V& v)
    {
        Store<B>(p, v.re);
        Store<B>(p + B, v.im);
    }
    static void Minus(V& acc, const Complex& l, const V& v)
    {
        const double a = l.real(), b = l.imag();
        acc.re -= a * v.re - b * v.im;
        acc.im -= a * v.im + b * v.re;
    }
    static void MinusConj(V& acc, const Complex& l, const V& v)
    {
        const double a = l.real(), b = l.imag();
        acc.re -= a * v.re + b * v.im;
        acc.im -= a * v.im - b * v.re;
    }
    static V Divided(const V& v, const Complex& l) { return {v.re / l.real(), v.im / l.real()}; }
};

// A supernode's dense block: Col(jj)[ii] is its entry of row ii in column jj (ii at or
// below jj), its first nscol rows the supernode's own columns k1 .... Whole columns or
// packed ones (supernodal_factor.h): either way the sweeps read the same entries in the
// same order.
template <class T>
struct Block {
    const T* lk;
    int k1, nscol, nsrow;
    bool bPacked;
    const T* Col(int jj) const
    {
        const std::ptrdiff_t j = jj;
        return lk + j * nsrow - (bPacked ? j * (j + 1) / 2 : 0);
    }
};

template <class T>
Block<T> BlockOf(const SupernodalFactor& f, const T* values, int k)
{
    return {values + f.px[k], f.super[k], f.super[k + 1] - f.super[k], f.pi[k + 1] - f.pi[k], f.bPacked};
}

// Forward, within the supernode's own columns: each column's value is final once the
// columns before it have pushed their updates down. kTri columns at a time: their values
// stay in registers while they update each other, then push down to the rows below them
// in one pass, each row taking them in column order as one column at a time would. With
// a unit diagonal (bUnit) the division by it, exact, is left out.
template <class T, int B>
void TriangleForward(const Block<T>& k, double* w, bool bUnit)
{
    using O = Ops<T, B>;
    using V = typename O::V;
    constexpr int S = O::kStride;
    double* y = w + std::size_t(k.k1) * S;
    for (int j0 = 0; j0 < k.nscol; j0 += kTri) {
        const int width = k.nscol - j0 < kTri ? k.nscol - j0 : kTri;
        V v[kTri];
        for (int q = 0; q < width; ++q)
            v[q] = O::Get(y + std::size_t(j0 + q) * S);
        const T* cols[kTri];
        for (int q = 0; q < width; ++q)
            cols[q] = k.Col(j0 + q);
        for (int q = 0; q < width; ++q) {
            const T* col = cols[q];
            if (!bUnit)
                v[q] = O::Divided(v[q], col[j0 + q]);
            for (int p = q + 1; p < width; ++p)
                O::Minus(v[p], col[j0 + p], v[q]);
        }
        for (int q = 0; q < width; ++q)
            O::Put(y + std::size_t(j0 + q) * S, v[q]);
        for (int ii = j0 + width; ii < k.nscol; ++ii) {
            V acc = O::Get(y + std::size_t(ii) * S);
            for (int q = 0; q < width; ++q)
                O::Minus(acc, cols[q][ii], v[q]);
            O::Put(y + std::size_t(ii) * S, acc);
        }
    }
}

// Forward, below them: rows r0 ... r1-1 of the block (at or past nscol) take the updates
// of all its columns, first to last; to[ii - r0] is where row ii's value lives in w. A piece
// of rows at a time is gathered, so each column is read down, as it lies in memory.
template <class T, int B>
void PushRows(const Block<T>& k, const int* to, int r0, int r1, double* w)
{
    using O = Ops<T, B>;
    using V = typename O::V;
    constexpr int S = O::kStride;
    const double* v = w + std::size_t(k.k1) * S;
    constexpr int P = kPiece<T, B>;
    for (int i0 = r0; i0 < r1; i0 += P) {
        const int rows = r1 - i0 < P ? r1 - i0 : P;
        V acc[P];
        for (int q = 0; q < rows; ++q)
            acc[q] = O::Get(w + std::size_t(to[i0 - r0 + q]) * S);
        for (int jj = 0; jj < k.nscol; ++jj) {
            const T* l = k.Col(jj) + i0;
            const V vj = O::Get(v + std::size_t(jj) * S);
            for (int q = 0; q < rows; ++q)
                O::Minus(acc[q], l[q], vj);
        }
        for (int q = 0; q < rows; ++q)
            O::Put(w + std::size_t(to[i0 - r0 + q]) * S, acc[q]);
    }
}

// Backward, from below: columns c0 ... c1-1 take off what the rows past nscol (final
// already, they lie higher in the tree) give them, row by row.
template <class T, int B>
void PullColumns(const Block<T>& k, const int* s, int c0, int c1, double* w)
{
    using O = Ops<T, B>;
    using V = typename O::V;
    constexpr int S = O::kStride;
    constexpr int C = kCols<B>;
    double* y = w + std::size_t(k.k1) * S;
    int jj = c0;
    for (; jj + C <= c1; jj += C) {
        V acc[C];
        for (int q = 0; q < C; ++q)
            acc[q] = O::Get(y + std::size_t(jj + q) * S);
        const T* l[C];
        for (int q = 0; q < C; ++q)
            l[q] = k.Col(jj + q);
        for (int ii = k.nscol; ii < k.nsrow; ++ii) {
            const V yr = O::Get(w + std::size_t(s[ii]) * S);
            for (int q = 0; q < C; ++q)
                O::MinusConj(acc[q], l[q][ii], yr);
        }
        for (int q = 0; q < C; ++q)
            O::Put(y + std::size_t(jj + q) * S, acc[q]);
    }
    for (; jj < c1; ++jj) {
        V acc = O::Get(y + std::size_t(jj) * S);
        const T* col = k.Col(jj);
        for (int ii = k.nscol; ii < k.nsrow; ++ii)
            O::MinusConj(acc, col[ii], O::Get(w + std::size_t(s[ii]) * S));
        O::Put(y + std::size_t(jj) * S, acc);
    }
}

// Backward, within the supernode's own columns, last to first, kCols at a time: a block
// takes off the rows above it, then its own. bUnit as for TriangleForward.
template <class T, int B>
void TriangleBackward(const Block<T>& k, double* w, bool bUnit)
{
    using O = Ops<T, B>;
    using V = typename O::V;
    constexpr int S = O::kStride;
    constexpr int C = kCols<B>;
    double* y = w + std::size_t(k.k1) * S;
    for (int j1 = k.nscol; j1 > 0; j1 -= C) {
        const int j0 = j1 - C > 0 ? j1 - C : 0;
        const int width = j1 - j0;
        V acc[C];
        const T* cols[C];
        for (int q = 0; q < width; ++q) {
            acc[q] = O::Get(y + std::size_t(j0 + q) * S);
            cols[q] = k.Col(j0 + q);
        }
        for (int ii = j1; ii < k.nscol; ++ii) {
            const V yr = O::Get(y + std::size_t(ii) * S);
            for (int q = 0; q < width; ++q)
                O::MinusConj(acc[q], cols[q][ii], yr);
        }
        for (int q = width - 1; q >= 0; --q) {
            const T* col = cols[q];
            for (int ii = j0 + q + 1; ii < j1; ++ii)
                O::MinusConj(acc[q], col[ii], O::Get(y + std::size_t(ii) * S));
            O::Put(y + std::size_t(j0 + q) * S, bUnit ? acc[q] : O::Divided(acc[q], col[j0 + q]));
        }
    }
}

} // namespace

template <class T, int B>
void SupernodalSolver::Forward(const SupernodalFactor& f, const T* values, int first, int last, double* w,
                               bool bUnit) const
{
    for (int k = first; k <= last; ++k) {
        const Block<T> block = BlockOf(f, values, k);
        TriangleForward<T, B>(block, w, bUnit);
        // Each row's sum is its own, so the rows may be taken in two runs.
        const int split = m_split[k];
        PushRows<T, B>(block, f.rows + f.pi[k] + block.nscol, block.nscol, split, w);
        PushRows<T, B>(block, m_spillTarget.data() + m_spillAt[k], split, block.nsrow, w);
    }
}

template <class T, int B>
void SupernodalSolver::Backward(const SupernodalFactor& f, const T* values, int first, int last, double* w,
                                bool bUnit) const
{
    for (int k = last; k >= first; --k) {
        const Block<T> block = BlockOf(f, values, k);
        PullColumns<T, B>(block, f.rows + f.pi[k], 0, block.nscol, w);
        TriangleBackward<T, B>(block, w, bUnit);
    }
}

template <class T, int B>
void SupernodalSolver::SolveB(const SupernodalFactor& f, const T* values, double* w, const double* pivots,
                              StopFlag stop) const
{
    constexpr int S = Ops<T, B>::kStride;
    const int n = f.n;
    const bool bUnit = pivots != nullptr;
    const int tasks = int(m_order.size());
    const int slots = SlotsFor(m_entries * S, kEntriesPerSlot);
    ParallelFor(tasks, slots, [&](int, int i) {
        const int t = m_order[i];
        Forward<T, B>(f, values, m_first[t], m_root[t], w, bUnit);
    });
    // A solve on the largest lattices takes a good part of a second: each sweep looks.
    CheckStop(stop);
    // The subtrees' updates of the rows above them, in subtree order whatever ran first.
    for (int t = 0; t < tasks; ++t)
        for (int j = m_spillStart[t]; j < m_spillStart[t + 1]; ++j) {
            double* yr = w + std::size_t(m_spillRow[j]) * S;
            const double* spill = w + std::size_t(n + j) * S;
            for (int b = 0; b < S; ++b)
                yr[b] += spill[b];
        }
    for (const int k : m_top) {
        const Block<T> block = BlockOf(f, values, k);
        TriangleForward<T, B>(block, w, bUnit);
        const int* to = f.rows + f.pi[k]; // above the subtrees every row is its own
        const int rows = block.nsrow - block.nscol;
        const int chunks = (rows + kRectRows - 1) / kRectRows;
        ParallelFor(chunks, SlotsFor(long(rows) * block.nscol * S, kRectPerSlot), [&](int, int c) {
            const int r0 = block.nscol + c * kRectRows;
            PushRows<T, B>(block, to + r0, r0, std::min(block.nsrow, r0 + kRectRows), w);
        });
    }
    CheckStop(stop);
    if (pivots) {
        const int chunks = (n + kCopyChunk - 1) / kCopyChunk;
        ParallelFor(chunks, SlotsFor(long(n) * S, kEntriesPerSlot), [&](int, int c) {
            const int end = std::min(n, (c + 1) * kCopyChunk);
            for (int i = c * kCopyChunk; i < end; ++i)
                for (int b = 0; b < S; ++b)
                    w[std::size_t(i) * S + b] /= pivots[i];
        });
    }
    for (auto k = m_top.rbegin(); k != m_top.rend(); ++k) {
        const Block<T> block = BlockOf(f, values, *k);
        const int* s = f.rows + f.pi[*k];
        const int chunks = (block.nscol + kRectCols - 1) / kRectCols;
        const long rect = long(block.nsrow - block.nscol) * block.nscol * S;
        ParallelFor(chunks, SlotsFor(rect, kRectPerSlot), [&](int, int c) {
            PullColumns<T, B>(block, s, c * kRectCols, std::min(block.nscol, (c + 1) * kRectCols), w);
        });
        TriangleBackward<T, B>(block, w, bUnit);
    }
    CheckStop(stop);
    ParallelFor(tasks, slots, [&](int, int i) {
        const int t = m_order[i];
        Backward<T, B>(f, values, m_first[t], m_root[t], w, bUnit);
    });
}

void SupernodalSolver::Solve(const double* x, double* y, int cols, const int* perm, const double* pivots)
{
    SolveWith(m_f.x, m_work, x, y, cols, perm, pivots);
}

namespace {

// Value b of an unknown's cols values in w (a complex one's real part at b, its
// imaginary part cols on).
inline void PutValue(double* w, int, int b, double v)
{
    w[b] = v;
}
inline void PutValue(double* w, int cols, int b, const Complex& v)
{
    w[b] = v.real();
    w[cols + b] = v.imag();
}
inline void GetValue(const double* w, int, int b, double& v)
{
    v = w[b];
}
inline void GetValue(const double* w, int cols, int b, Complex& v)
{
    v = Complex(w[b], w[cols + b]);
}

} // namespace

template <class T>
void SupernodalSolver::SolveWith(const T* values, std::vector<T>& work, const T* x, T* y, int cols, const int* perm,
                                 const double* pivots, StopFlag stop) const
{
    const SupernodalFactor& f = m_f;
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
    double* w = reinterpret_cast<double*>(work.data());
    // Doubles of one unknown's values.
    const std::size_t stride = std::size_t(cols) * (sizeof(T) / sizeof(double));
    const int chunks = (n + kCopyChunk - 1) / kCopyChunk;
    const int slots = SlotsFor(long(n) * long(stride), kEntriesPerSlot);
    ParallelFor(chunks, slots, [&](int, int c) {
        const int end = std::min(n, (c + 1) * kCopyChunk);
        for (int i = c * kCopyChunk; i < end; ++i)
            for (int b = 0; b < cols; ++b)
                PutValue(w + std::size_t(i) * stride, cols, b, x[std::size_t(b) * n + perm[i]]);
    });
    std::fill(w + std::size_t(n) * stride, w + (std::size_t(n) + spill) * stride, 0.0);
    switch (cols) {
    case 1: SolveB<T, 1>(f, values, w, pivots, stop); break;
    case 2: SolveB<T, 2>(f, values, w, pivots, stop); break;
    case 4: SolveB<T, 4>(f, values, w, pivots, stop); break;
    case 8: SolveB<T, 8>(f, values, w, pivots, stop); break;
    }
    ParallelFor(chunks, slots, [&](int, int c) {
        const int end = std::min(n, (c + 1) * kCopyChunk);
        for (int i = c * kCopyChunk; i < end; ++i)
            for (int b = 0; b < cols; ++b)
                GetValue(w + std::size_t(i) * stride, cols, b, y[std::size_t(b) * n + perm[i]]);
    });
}

template void SupernodalSolver::SolveWith(const double*, std::vector<double>&, const double*, double*, int, const int*,
                                          const double*, StopFlag) const;
template void SupernodalSolver::SolveWith(const Complex*, std::vector<Complex>&, const Complex*, Complex*, int,
                                          const int*, const double*, StopFlag) const;

} // namespace veltrim::detail

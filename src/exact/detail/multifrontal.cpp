// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/multifrontal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "exact/detail/one_thread.h"
#include "exact/detail/page_array.h"
#include "exact/detail/supernodal_tree.h"
#include "exact/detail/take_pages.h"
#include "parallel/pool.h"

namespace veltrim::detail {

// The reference BLAS interface (OpenBLAS implements it); the trailing lengths are those
// of the character arguments, as gfortran passes them.
extern "C" {
void dgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, std::size_t, std::size_t);
void dtrsm_(const char* side, const char* uplo, const char* ta, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb, std::size_t,
            std::size_t, std::size_t, std::size_t);
}

namespace {

// Subtrees are split off until none holds more than this share of the factor's work:
// enough pieces for the hand-out to even out on a dozen threads or so.
constexpr long kSplitShare = 32;

// Columns factored as one panel: the diagonal block by plain loops, the rows below it
// by one triangular solve, the columns after it by one product.
constexpr int kPanel = 64;
// Edge of the square tiles of the products, and rows of the tiles of the triangular
// solves and the growth sums: what one thread takes at a time in a large front.
constexpr int kTile = 128;
constexpr int kRowTile = 256;
// Below this many multiply-adds a product is plain loops: the library's call and
// packing would cost more.
constexpr long kSmallProduct = 1L << 13;
// Work (multiply-adds) below which a front's tiles stay on one thread.
constexpr long kWorkPerSlot = 1L << 20;

// Front work of a supernode: its panel and the update of its rows below.
long Work(long s, long m)
{
    return s * s * s / 3 + s * s * m + s * m * m / 2;
}

// body(i) for i = 0 ... count - 1, shared out when the work is worth waking threads for.
// Each i is computed the same way either way.
template <class Body>
void Share(int count, long work, Body&& body)
{
    const int width = count > 1 ? SlotsFor(work, kWorkPerSlot) : 1;
    if (width <= 1) {
        for (int i = 0; i < count; ++i)
            body(i);
        return;
    }
    ParallelFor(count, width, [&](int, int i) { body(i); });
}

// c -= a b^T: c rows x cols, a rows x inner, b cols x inner, all column-major. With
// bLower, c's column j takes rows j ... only (the plain loops skip the rest; the library
// computes the whole block, which the callers never read above the diagonal).
void MinusProduct(int rows, int cols, int inner, const double* a, int lda, const double* b, int ldb, double* c,
                  int ldc, bool bLower)
{
    if (rows <= 0 || cols <= 0 || inner <= 0)
        return;
    if (long(rows) * cols * inner < kSmallProduct) {
        for (int j = 0; j < cols; ++j) {
            double* cj = c + std::size_t(j) * ldc;
            const int i0 = bLower ? j : 0;
            for (int q = 0; q < inner; ++q) {
                const double bj = b[j + std::size_t(q) * ldb];
                const double* aq = a + std::size_t(q) * lda;
                for (int i = i0; i < rows; ++i)
                    cj[i] -= aq[i] * bj;
            }
        }
        return;
    }
    const double minus = -1.0;
    const double one = 1.0;
    dgemm_("N", "T", &rows, &cols, &inner, &minus, a, &lda, b, &ldb, &one, c, &ldc, 1, 1);
}

// An update's lower triangle, m x m, is stored by blocks of kTile columns: block b holds
// columns b kTile ... of it from row b kTile down, column-major, so that each tile of the
// products is a piece of one block and close to half the square is never stored.
std::size_t BlockAt(std::size_t m, std::size_t b)
{
    const std::size_t t = kTile;
    return t * (b * m - t * b * (b - 1) / 2);
}

std::size_t TriangleSize(std::size_t m)
{
    if (m == 0)
        return 0;
    const std::size_t last = (m - 1) / kTile;
    const std::size_t w = m - last * kTile;
    return BlockAt(m, last) + w * w;
}

// Column j of such a triangle: its entry of row i (i at or below the block's first row).
inline double* Column(double* u, int m, int j)
{
    const int j0 = j - j % kTile;
    return u + BlockAt(std::size_t(m), std::size_t(j / kTile)) + std::size_t(j - j0) * std::size_t(m - j0) - j0;
}
inline const double* Column(const double* u, int m, int j)
{
    return Column(const_cast<double*>(u), m, j);
}

// t(i, j) -= sum_q a(i, q) b(j, q) for cs <= j < ce and j <= i < rows: the lower
// trapezoid, in square tiles of kTile from cs on, the first of each column of tiles on
// the diagonal. at(j0, i0): where tile (i0, j0) of t starts, and its leading dimension.
template <class At>
void LowerUpdate(At&& at, int cs, int ce, int rows, const double* a, int lda, const double* b, int ldb, int inner,
                 std::vector<int>& tiles, StopFlag stop)
{
    if (ce <= cs || inner <= 0)
        return;
    tiles.clear();
    for (int j0 = cs; j0 < ce; j0 += kTile)
        for (int i0 = j0; i0 < rows; i0 += kTile) {
            tiles.push_back(j0);
            tiles.push_back(i0);
        }
    const long work = long(ce - cs) * (rows - cs) * inner;
    Share(int(tiles.size() / 2), work, [&](int x) {
        // A separator's update of its parent alone takes most of a second on the largest
        // sides.
        CheckStop(stop);
        const int j0 = tiles[2 * x];
        const int i0 = tiles[2 * x + 1];
        const int cols = std::min(kTile, ce - j0);
        const int nrow = std::min(kTile, rows - i0);
        const auto [t, ldt] = at(j0, i0);
        MinusProduct(nrow, cols, inner, a + i0, lda, b + j0, ldb, t, ldt, i0 == j0);
    });
}

struct Entry {
    int at;    // in the front's block of the factor
    int value; // in the matrix's values
};

} // namespace

// What Plan finds out, from the structure alone.
struct MultifrontalLdlt::Plan_ {
    SupernodalFactor f;
    const LowerMatrix* a = nullptr;
    bool bOk = false;
    SupernodalTree tree;
    // The matrix's entries of supernode k: entry[entryStart[k] ...].
    std::vector<int> entryStart;
    std::unique_ptr<Entry[]> entry;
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
    std::size_t stackSize = 0;    // doubles of a thread's stack of updates
    std::size_t keptSize = 0;     // the subtrees' roots' updates and the fronts' above
    std::size_t scratchW = 0, scratchG = 0; // a thread's scratch in the subtrees
    // Above them, each front of a wave has its L D (and, without a factor, its columns)
    // at scratchAt[i] (by its index in top) in an area of waveW doubles per kind, taken
    // once for all the waves: its pages are given by the kernel once.
    std::vector<std::size_t> scratchAt;
    std::size_t waveW = 0, topG = 0;
};

struct MultifrontalLdlt::Scratch {
    PageArray stack, w, l;
    std::unique_ptr<double[]> g;
    std::size_t gSize = 0;
    std::vector<int> tiles;
    // Where the front in hand keeps L D of its columns, and its columns without a factor:
    // the slot's own w and l in the subtrees, the wave's shared area above them.
    double* wAt = nullptr;
    double* lAt = nullptr;
    // At least wNeed doubles of w and gNeed of g; with bFront, as many of l as of w.
    void Hold(std::size_t wNeed, std::size_t gNeed, bool bFront)
    {
        if (w.size() < wNeed) {
            w.Release();
            w = PageArray(wNeed);
        }
        if (bFront && l.size() < wNeed) {
            l.Release();
            l = PageArray(wNeed);
        }
        if (gSize < gNeed) {
            g.reset();
            g.reset(new double[gNeed]);
            gSize = gNeed;
        }
    }
};

// What one subtree (or the fronts above) found.
struct MultifrontalLdlt::Part {
    int negative = 0;
    double growth = 0;
    double smallest = HUGE_VAL;
    bool bFailed = false;
};

MultifrontalLdlt::MultifrontalLdlt() : m_p(std::make_unique<Plan_>()) {}
MultifrontalLdlt::~MultifrontalLdlt() = default;

int MultifrontalLdlt::Subtrees() const
{
    return int(m_p->root.size());
}

namespace {

std::size_t UpdateSize(const SupernodalFactor& f, int k)
{
    const std::size_t m = std::size_t(f.pi[k + 1] - f.pi[k] - (f.super[k + 1] - f.super[k]));
    return TriangleSize(m) + m; // the lower triangle by blocks, then the rows' growth sums
}

// Doubles of a front's scratch: L D of its columns, and its own rows' growth sums.
std::pair<std::size_t, std::size_t> ScratchSize(const SupernodalFactor& f, int k)
{
    const std::size_t s = std::size_t(f.super[k + 1] - f.super[k]);
    return {std::size_t(f.pi[k + 1] - f.pi[k]) * s, s};
}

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

void MultifrontalLdlt::Plan(const SupernodalFactor& f, const int* perm, const LowerMatrix& a)
{
    OneThread();
    Plan_& p = *m_p;
    p = Plan_();
    p.f = f;
    p.a = &a;
    const int n = f.n;
    const int ns = f.nsuper;
    if (a.n != n || !TreeOf(f, p.tree))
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
    const int columnSlots = SlotsFor(long(a.colStart[n]) * 8, 1L << 16);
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
        for (int q = a.colStart[u]; q < a.colStart[u + 1]; ++q)
            if (a.row[q] != u)
                std::atomic_ref<int>(upStart[a.row[q] + 1]).fetch_add(1, std::memory_order_relaxed);
    });
    for (int v = 0; v < n; ++v)
        upStart[v + 1] += upStart[v];
    // (value index, column) by row. One array: two of this size, freed, would have the
    // allocator keep blocks of the same size as the Lanczos run's vectors on its heap.
    std::unique_ptr<std::pair<int, int>[]> up(new std::pair<int, int>[std::size_t(upStart[n]) + 1]);
    {
        std::vector<int> fill(upStart.begin(), upStart.end() - 1);
        columns([&](int u) {
            for (int q = a.colStart[u]; q < a.colStart[u + 1]; ++q)
                if (a.row[q] != u) {
                    const int t = std::atomic_ref<int>(fill[a.row[q]]).fetch_add(1, std::memory_order_relaxed);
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
        for (int q = a.colStart[v]; q < a.colStart[v + 1]; ++q)
            if (const int i = inv[a.row[q]]; i >= c)
                body(i, q);
        for (int t = upStart[v]; t < upStart[v + 1]; ++t)
            if (const int i = inv[up[t].second]; i > c)
                body(i, up[t].first);
    };
    p.entryStart.assign(ns + 1, 0);
    ParallelFor(pieces, SlotsFor(long(a.colStart[n]) * 8, 1L << 16), [&](int, int x) {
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
    p.entry.reset(new Entry[std::size_t(p.entryStart[ns]) + 1]);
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
        work[k] = Work(s, f.pi[k + 1] - f.pi[k] - s) + 1;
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
            const auto [w, g] = ScratchSize(f, k);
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
            sum += std::max<std::size_t>(ScratchSize(f, p.top[j]).first, 1);
            p.topG = std::max(p.topG, ScratchSize(f, p.top[j]).second);
        }
        p.waveW = std::max(p.waveW, sum);
        p.waveStart.push_back(i);
    }
    p.keptSize = kept.End();
    p.bOk = true;
}

namespace {

// Zeros count doubles, in pieces shared out when there are many.
void Clear(double* v, std::size_t count)
{
    constexpr std::size_t kPiece = std::size_t(1) << 16;
    const int pieces = int((count + kPiece - 1) / kPiece);
    Share(pieces, long(count) * 4, [&](int i) {
        const std::size_t start = std::size_t(i) * kPiece;
        std::memset(v + start, 0, std::min(kPiece, count - start) * sizeof(double));
    });
}

} // namespace

void MultifrontalLdlt::ExtendAdd(int c, int k, double* l, double* u, double* g, double* const* where) const
{
    const Plan_& p = *m_p;
    const SupernodalFactor& f = p.f;
    const int s = f.super[k + 1] - f.super[k];
    const int r = f.pi[k + 1] - f.pi[k];
    const int m = r - s;
    const int cs = f.super[c + 1] - f.super[c];
    const int mc = f.pi[c + 1] - f.pi[c] - cs;
    const double* uc = where[c];
    const int* rel = p.rel.get() + f.pi[c] + cs;
    // Each column of the child's update goes to one column of the front (its rows are
    // among the front's, in order), so pieces of columns never meet.
    const int pieces = (mc + kTile - 1) / kTile;
    Share(pieces, long(mc) * mc * 4, [&](int x) {
        const int end = std::min(mc, (x + 1) * kTile);
        for (int jc = x * kTile; jc < end; ++jc) {
            const int pj = rel[jc];
            const double* src = Column(uc, mc, jc);
            if (pj < s) {
                double* dst = l + std::size_t(pj) * r;
                for (int ic = jc; ic < mc; ++ic)
                    dst[rel[ic]] += src[ic];
            } else {
                double* dst = Column(u, m, pj - s);
                for (int ic = jc; ic < mc; ++ic)
                    dst[rel[ic] - s] += src[ic];
            }
        }
    });
    const double* gc = uc + TriangleSize(std::size_t(mc));
    double* ug = u + TriangleSize(std::size_t(m));
    for (int ic = 0; ic < mc; ++ic) {
        if (rel[ic] < s)
            g[rel[ic]] += gc[ic];
        else
            ug[rel[ic] - s] += gc[ic];
    }
}

bool MultifrontalLdlt::Front(int k, double sigma, double* x, double* d, double* u, Scratch& sc, Part& part,
                             double* const* where, StopFlag stop) const
{
    const Plan_& p = *m_p;
    const SupernodalFactor& f = p.f;
    const int k1 = f.super[k];
    const int s = f.super[k + 1] - k1;
    const int r = f.pi[k + 1] - f.pi[k];
    const int m = r - s;
    // Without a factor to keep, each front's columns are formed in the scratch and dropped.
    double* l = x ? x + f.px[k] : sc.lAt;
    double* w = sc.wAt; // L D of the front's columns, laid out as l
    double* g = sc.g.get(); // growth sums of the front's own rows
    double* ug = u + TriangleSize(std::size_t(m));

    // Assembly: the matrix's entries and the shift, then the children in order.
    Clear(l, std::size_t(r) * s);
    Clear(u, UpdateSize(f, k));
    std::fill(g, g + s, 0.0);
    const double* value = p.a->value.data();
    for (int e = p.entryStart[k]; e < p.entryStart[k + 1]; ++e)
        l[p.entry[e].at] += value[p.entry[e].value];
    for (int j = 0; j < s; ++j)
        l[std::size_t(j) * r + j] -= sigma;
    for (int x = p.tree.childStart[k]; x < p.tree.childStart[k + 1]; ++x)
        ExtendAdd(p.tree.children[x], k, l, u, g, where);

    for (int c0 = 0; c0 < s; c0 += kPanel) {
        // The root's front alone may take seconds on the largest sides.
        CheckStop(stop);
        const int c1 = std::min(s, c0 + kPanel);
        const int pw = c1 - c0;
        // The panel's diagonal block, column by column; w keeps each column before it is
        // divided by its pivot.
        for (int j = c0; j < c1; ++j) {
            double* lj = l + std::size_t(j) * r;
            double* wj = w + std::size_t(j) * r;
            const double dj = lj[j];
            if (!std::isfinite(dj) || dj == 0.0) {
                part.smallest = std::min(part.smallest, std::fabs(dj));
                return false;
            }
            d[k1 + j] = dj;
            part.negative += dj < 0.0;
            part.smallest = std::min(part.smallest, std::fabs(dj));
            wj[j] = dj;
            lj[j] = 1.0;
            for (int i = j + 1; i < c1; ++i) {
                wj[i] = lj[i];
                lj[i] /= dj;
            }
            for (int jj = j + 1; jj < c1; ++jj) {
                double* ljj = l + std::size_t(jj) * r;
                const double wjj = wj[jj];
                for (int i = jj; i < c1; ++i)
                    ljj[i] -= lj[i] * wjj;
            }
        }
        // The rows below it: W = F L11^-T, then L = W D^-1.
        const int below = r - c1;
        const int rowTiles = (below + kRowTile - 1) / kRowTile;
        Share(rowTiles, long(below) * pw * pw / 2, [&](int t) {
            const int i0 = c1 + t * kRowTile;
            const int rows = std::min(kRowTile, r - i0);
            double* xb = l + std::size_t(c0) * r + i0;
            const double* lpp = l + std::size_t(c0) * r + c0;
            if (long(rows) * pw * pw / 2 < kSmallProduct) {
                for (int j = 0; j < pw; ++j) {
                    double* xj = xb + std::size_t(j) * r;
                    for (int q = 0; q < j; ++q) {
                        const double lq = lpp[j + std::size_t(q) * r];
                        const double* xq = xb + std::size_t(q) * r;
                        for (int i = 0; i < rows; ++i)
                            xj[i] -= xq[i] * lq;
                    }
                }
            } else {
                const double one = 1.0;
                dtrsm_("R", "L", "T", "U", &rows, &pw, &one, lpp, &r, xb, &r, 1, 1, 1, 1);
            }
            for (int j = 0; j < pw; ++j) {
                double* xj = xb + std::size_t(j) * r;
                double* wj = w + std::size_t(c0 + j) * r + i0;
                const double dj = d[k1 + c0 + j];
                for (int i = 0; i < rows; ++i) {
                    wj[i] = xj[i];
                    xj[i] /= dj;
                }
            }
        });
        // The front's columns after the panel.
        LowerUpdate([&](int j0, int i0) { return std::pair<double*, int>(l + std::size_t(j0) * r + i0, r); }, c1, s, r,
                    l + std::size_t(c0) * r, r, w + std::size_t(c0) * r, r, pw, sc.tiles, stop);
    }
    // The update for the parent: F22 - L21 D L21^T.
    LowerUpdate([&](int j0, int i0) { return std::pair<double*, int>(Column(u, m, j0) + i0, m - j0); }, 0, m, m, l + s,
                r, w + s, r, s, sc.tiles, stop);

    // Growth sums, row by row over the columns in order.
    const int rowTiles = (r + kRowTile - 1) / kRowTile;
    Share(rowTiles, long(r) * s, [&](int t) {
        const int i0 = t * kRowTile;
        const int i1 = std::min(r, i0 + kRowTile);
        for (int j = 0; j < s && j < i1; ++j) {
            const double* lj = l + std::size_t(j) * r;
            const double* wj = w + std::size_t(j) * r;
            int i = std::max(i0, j);
            for (; i < std::min(i1, s); ++i)
                g[i] += std::fabs(lj[i] * wj[i]);
            for (; i < i1; ++i)
                ug[i - s] += std::fabs(lj[i] * wj[i]);
        }
    });
    for (int i = 0; i < s; ++i)
        part.growth = std::max(part.growth, g[i]);
    // The products wrote above the diagonal too; the layout has zeros there.
    for (int j = 1; j < s && x; ++j)
        std::fill(l + std::size_t(j) * r, l + std::size_t(j) * r + j, 0.0);
    return true;
}

bool MultifrontalLdlt::Factorize(double sigma, double* x, double* d, LdltStats& stats, StopFlag stop) const
{
    stats = LdltStats();
    const Plan_& p = *m_p;
    if (!p.bOk)
        return false;
    const SupernodalFactor& f = p.f;
    const PageArray kept(std::max<std::size_t>(p.keptSize, 1));
    // Most of it is first written by the fronts above the subtrees, one after another.
    TakePages(kept.get(), p.keptSize, stop);
    std::vector<Scratch> scratch(std::size_t(Workers().Threads()));
    std::vector<Part> parts(p.root.size());
    // Where each supernode's update waits for its parent.
    std::vector<double*> where(std::size_t(f.nsuper), nullptr);

    auto run = [&](int k, double* base, Scratch& sc, Part& part) {
        double* u = base + p.build[k];
        if (!Front(k, sigma, x, d, u, sc, part, where.data(), stop)) {
            part.bFailed = true;
            return false;
        }
        double* rest = base + p.at[k];
        if (rest != u)
            std::memmove(rest, u, UpdateSize(f, k) * sizeof(double));
        where[k] = rest;
        return true;
    };

    long work = 0;
    for (const int r : p.root)
        for (int k = p.tree.first[r]; k <= r; ++k) {
            const long s = f.super[k + 1] - f.super[k];
            work += Work(s, f.pi[k + 1] - f.pi[k] - s);
        }
    ParallelFor(int(p.root.size()), SlotsFor(work, kWorkPerSlot), [&](int slot, int i) {
        const int t = p.order[i];
        Scratch& sc = scratch[slot];
        if (!sc.stack) {
            sc.stack = PageArray(std::max<std::size_t>(p.stackSize, 1));
            sc.Hold(std::max<std::size_t>(p.scratchW, 1), std::max<std::size_t>(p.scratchG, 1), !x);
            sc.wAt = sc.w.get();
            sc.lAt = sc.l.get();
        }
        for (int k = p.first[t]; k <= p.root[t]; ++k)
            if (!run(k, k == p.root[t] ? kept.get() : sc.stack.get(), sc, parts[t]))
                return;
    });
    bool bOk = true;
    for (const Part& part : parts)
        bOk = bOk && !part.bFailed;
    // The fronts above, wave by wave, those of a wave side by side, each on a team of
    // the pool's threads that shares out its tiles.
    std::vector<Part> topParts(p.top.size());
    scratch.clear();
    const PageArray waveArea(bOk && !p.top.empty() ? (x ? 1 : 2) * p.waveW : 0);
    for (int w = 0; bOk && w + 1 < int(p.waveStart.size()); ++w) {
        const int b = p.waveStart[w];
        const int count = p.waveStart[w + 1] - b;
        const int width = std::min(count, Workers().Threads());
        scratch.resize(std::size_t(width));
        ParallelTeams(count, width, [&](int slot, int i) {
            const int k = p.top[std::size_t(b + i)];
            Scratch& sc = scratch[std::size_t(slot)];
            sc.Hold(0, std::max<std::size_t>(ScratchSize(f, k).second, 1), false);
            sc.wAt = waveArea.get() + p.scratchAt[std::size_t(b + i)];
            sc.lAt = sc.wAt + p.waveW;
            run(k, kept.get(), sc, topParts[std::size_t(b + i)]);
        });
        for (int i = b; i < b + count; ++i)
            bOk = bOk && !topParts[std::size_t(i)].bFailed;
    }
    parts.insert(parts.end(), topParts.begin(), topParts.end());
    stats.smallest = HUGE_VAL;
    for (const Part& part : parts) {
        bOk = bOk && !part.bFailed;
        stats.negative += part.negative;
        stats.growth = std::max(stats.growth, part.growth);
        stats.smallest = std::min(stats.smallest, part.smallest);
    }
    return bOk;
}

std::size_t MultifrontalLdlt::WorkBytes(int threads, bool bCount) const
{
    const Plan_& p = *m_p;
    const std::size_t perThread = p.stackSize + (bCount ? 2 : 1) * p.scratchW + p.scratchG;
    // The waves' area, and each slot's growth sums.
    const std::size_t top = (bCount ? 2 : 1) * p.waveW + std::size_t(std::max(threads, 1)) * p.topG;
    const std::size_t doubles = p.keptSize + std::max(std::size_t(threads) * perThread, top);
    if (!p.bOk)
        return 0;
    const std::size_t plan = std::size_t(p.entryStart.back()) * sizeof(Entry) + std::size_t(p.f.pi[p.f.nsuper]) * sizeof(int) +
                             p.build.size() * (2 * sizeof(std::size_t) + sizeof(double*) + 5 * sizeof(int) + 1);
    return doubles * sizeof(double) + plan;
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/multifrontal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "exact/detail/one_thread.h"
#include "exact/detail/page_array.h"
#include "exact/detail/take_pages.h"
#include "parallel/pool.h"

namespace veltrim::detail {

using Complex = std::complex<double>;

// The reference BLAS interface (OpenBLAS implements it); the trailing lengths are those
// of the character arguments, as gfortran passes them. A Fortran double complex is laid
// out as std::complex<double>.
extern "C" {
void dgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, std::size_t, std::size_t);
void dtrsm_(const char* side, const char* uplo, const char* ta, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb, std::size_t,
            std::size_t, std::size_t, std::size_t);
void zgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k, const Complex* alpha,
            const Complex* a, const int* lda, const Complex* b, const int* ldb, const Complex* beta, Complex* c,
            const int* ldc, std::size_t, std::size_t);
void ztrsm_(const char* side, const char* uplo, const char* ta, const char* diag, const int* m, const int* n,
            const Complex* alpha, const Complex* a, const int* lda, Complex* b, const int* ldb, std::size_t,
            std::size_t, std::size_t, std::size_t);
}

namespace {

// Columns factored as one panel: the diagonal block by plain loops, the rows below it
// by one triangular solve, the columns after it by one product.
constexpr int kPanel = 64;
constexpr int kTile = kFrontTile;
// Rows of the tiles of the triangular solves and the growth sums.
constexpr int kRowTile = 256;
// Below this many multiply-adds a product is plain loops: the library's call and
// packing would cost more. A complex one costs four real ones, so the library pays
// from a quarter of the size on.
constexpr long kSmallProduct = 1L << 13;
// Work (multiply-adds) below which a front's tiles stay on one thread.
constexpr long kWorkPerSlot = 1L << 20;

// Doubles of a scalar, and the real multiply-adds of one of its multiply-adds: what the
// sizes of storage and the shares of work are counted in.
template <class T>
constexpr std::size_t kDoubles = sizeof(T) / sizeof(double);
template <class T>
constexpr long kCost = sizeof(T) == sizeof(double) ? 1 : 4;

inline double Re(double v) { return v; }
inline double Re(const Complex& v) { return v.real(); }
inline bool Finite(double v) { return std::isfinite(v); }
inline bool Finite(const Complex& v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); }

// c -= a conj(b). The complex one written out: the library's product checks every result
// for infinities, which keeps the loops from being vectorised.
inline void MinusConj(double& c, double a, double b)
{
    c -= a * b;
}
inline void MinusConj(Complex& c, const Complex& a, const Complex& b)
{
    const double re = a.real() * b.real() + a.imag() * b.imag();
    const double im = a.imag() * b.real() - a.real() * b.imag();
    c = Complex(c.real() - re, c.imag() - im);
}

// |l| |w| of l = L_ij and w = L_ij d_j: |L_ij|^2 |d_j|. For the complex one, the real
// part of l conj(w), which is that exactly but for rounding (and needs no square root).
inline double Weight(double l, double w)
{
    return std::fabs(l * w);
}
inline double Weight(const Complex& l, const Complex& w)
{
    return std::fabs(l.real() * w.real() + l.imag() * w.imag());
}

void Gemm(const int* m, const int* n, const int* k, const double* a, const int* lda, const double* b, const int* ldb,
          double* c, const int* ldc)
{
    const double minus = -1.0;
    const double one = 1.0;
    dgemm_("N", "T", m, n, k, &minus, a, lda, b, ldb, &one, c, ldc, 1, 1);
}
void Gemm(const int* m, const int* n, const int* k, const Complex* a, const int* lda, const Complex* b, const int* ldb,
          Complex* c, const int* ldc)
{
    const Complex minus = -1.0;
    const Complex one = 1.0;
    zgemm_("N", "C", m, n, k, &minus, a, lda, b, ldb, &one, c, ldc, 1, 1);
}

// x = x l^-H for a unit lower l, x rows x cols.
void Trsm(const int* rows, const int* cols, const double* l, const int* ldl, double* x, const int* ldx)
{
    const double one = 1.0;
    dtrsm_("R", "L", "T", "U", rows, cols, &one, l, ldl, x, ldx, 1, 1, 1, 1);
}
void Trsm(const int* rows, const int* cols, const Complex* l, const int* ldl, Complex* x, const int* ldx)
{
    const Complex one = 1.0;
    ztrsm_("R", "L", "C", "U", rows, cols, &one, l, ldl, x, ldx, 1, 1, 1, 1);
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

// c -= a b^H: c rows x cols, a rows x inner, b cols x inner, all column-major. With
// bLower, c's column j takes rows j ... only (the plain loops skip the rest; the library
// computes the whole block, which the callers never read above the diagonal).
template <class T>
void MinusProduct(int rows, int cols, int inner, const T* a, int lda, const T* b, int ldb, T* c, int ldc, bool bLower)
{
    if (rows <= 0 || cols <= 0 || inner <= 0)
        return;
    if (long(rows) * cols * inner < kSmallProduct / kCost<T>) {
        for (int j = 0; j < cols; ++j) {
            T* cj = c + std::size_t(j) * ldc;
            const int i0 = bLower ? j : 0;
            for (int q = 0; q < inner; ++q) {
                const T bj = b[j + std::size_t(q) * ldb];
                const T* aq = a + std::size_t(q) * lda;
                for (int i = i0; i < rows; ++i)
                    MinusConj(cj[i], aq[i], bj);
            }
        }
        return;
    }
    Gemm(&rows, &cols, &inner, a, &lda, b, &ldb, c, &ldc);
}

// Column j of an update's triangle (multifrontal_plan.h): its entry of row i (i at or
// below the block's first row).
template <class T>
inline T* Column(T* u, int m, int j)
{
    const int j0 = j - j % kTile;
    return u + BlockAt(std::size_t(m), std::size_t(j / kTile)) + std::size_t(j - j0) * std::size_t(m - j0) - j0;
}
template <class T>
inline const T* Column(const T* u, int m, int j)
{
    return Column(const_cast<T*>(u), m, j);
}

// The growth sums after an update's triangle of m rows.
template <class T>
inline double* Sums(T* u, std::size_t m)
{
    return reinterpret_cast<double*>(u + TriangleSize(m));
}
template <class T>
inline const double* Sums(const T* u, std::size_t m)
{
    return reinterpret_cast<const double*>(u + TriangleSize(m));
}

// t(i, j) -= sum_q a(i, q) conj(b(j, q)) for cs <= j < ce and j <= i < rows: the lower
// trapezoid, in square tiles of kTile from cs on, the first of each column of tiles on
// the diagonal. at(j0, i0): where tile (i0, j0) of t starts, and its leading dimension.
template <class T, class At>
void LowerUpdate(At&& at, int cs, int ce, int rows, const T* a, int lda, const T* b, int ldb, int inner,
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
    const long work = long(ce - cs) * (rows - cs) * inner * kCost<T>;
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

// Zeros count scalars, in pieces shared out when there are many.
template <class T>
void Clear(T* at, std::size_t count)
{
    double* v = reinterpret_cast<double*>(at);
    count *= kDoubles<T>;
    constexpr std::size_t kPiece = std::size_t(1) << 16;
    const int pieces = int((count + kPiece - 1) / kPiece);
    Share(pieces, long(count) * 4, [&](int i) {
        const std::size_t start = std::size_t(i) * kPiece;
        std::memset(v + start, 0, std::min(kPiece, count - start) * sizeof(double));
    });
}

// Storage of count scalars from the kernel (page_array.h).
template <class T>
PageArray Scalars(std::size_t count)
{
    return PageArray(count * kDoubles<T>);
}
template <class T>
T* At(const PageArray& a)
{
    return reinterpret_cast<T*>(a.get());
}

// Supernode k's columns from the front's l (r x s, column-major) into its block of the
// factor in f's layout: from the diagonal down, and zeros above it unless packed (the
// products wrote there too).
template <class T>
void StoreColumns(const SupernodalFactor& f, int k, const T* l, T* block)
{
    const int s = f.super[k + 1] - f.super[k];
    const int r = f.pi[k + 1] - f.pi[k];
    const int pieces = (s + kPanel - 1) / kPanel;
    Share(pieces, long(r) * s * long(kDoubles<T>), [&](int x) {
        for (int j = x * kPanel; j < std::min(s, (x + 1) * kPanel); ++j) {
            T* to = block + ColumnOffset(f, r, j);
            if (!f.bPacked)
                std::fill(to, to + j, T(0.0));
            std::memcpy(static_cast<void*>(to + j), l + std::size_t(j) * r + j, std::size_t(r - j) * sizeof(T));
        }
    });
}

} // namespace

template <class T>
struct MultifrontalLdltOf<T>::Scratch {
    PageArray stack, w, l;
    std::unique_ptr<double[]> g;
    std::size_t gSize = 0;
    std::vector<int> tiles;
    // Where the front in hand keeps L D of its columns, and its columns without a factor:
    // the slot's own w and l in the subtrees, the wave's shared area above them.
    T* wAt = nullptr;
    T* lAt = nullptr;
    // At least wNeed scalars of w and gNeed doubles of g; with bFront, as many of l as of w.
    void Hold(std::size_t wNeed, std::size_t gNeed, bool bFront)
    {
        if (w.size() < wNeed * kDoubles<T>) {
            w.Release();
            w = Scalars<T>(wNeed);
        }
        if (bFront && l.size() < wNeed * kDoubles<T>) {
            l.Release();
            l = Scalars<T>(wNeed);
        }
        if (gSize < gNeed) {
            g.reset();
            g.reset(new double[gNeed]);
            gSize = gNeed;
        }
    }
};

// What one subtree (or the fronts above) found.
template <class T>
struct MultifrontalLdltOf<T>::Part {
    int negative = 0;
    double growth = 0;
    double smallest = HUGE_VAL;
    bool bFailed = false;
};

template <class T>
MultifrontalLdltOf<T>::MultifrontalLdltOf() : m_p(std::make_unique<FrontPlan>())
{
}
template <class T>
MultifrontalLdltOf<T>::~MultifrontalLdltOf() = default;

template <class T>
int MultifrontalLdltOf<T>::Subtrees() const
{
    return int(m_p->root.size());
}

template <class T>
void MultifrontalLdltOf<T>::Plan(const SupernodalFactor& f, const int* perm, const LowerMatrixOf<T>& a)
{
    OneThread();
    m_a = &a;
    m_perm = perm;
    PlanFronts(f, perm, a.n, a.colStart, a.row, *m_p);
}

// A factorisation's hold on the plan's arrays, made again first if they were given back.
template <class T>
struct MultifrontalLdltOf<T>::InUse {
    explicit InUse(const MultifrontalLdltOf& o) : owner(o)
    {
        const std::lock_guard<std::mutex> lock(o.m_use);
        FrontPlan& p = *o.m_p;
        if (p.bOk && !p.entry) {
            // The plan is a function of the structure and the pattern alone.
            FrontPlan again;
            PlanFronts(p.f, o.m_perm, o.m_a->n, o.m_a->colStart, o.m_a->row, again);
            p.entry = std::move(again.entry);
            p.rel = std::move(again.rel);
        }
        ++o.m_users;
    }
    ~InUse()
    {
        const std::lock_guard<std::mutex> lock(owner.m_use);
        --owner.m_users;
    }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;
    const MultifrontalLdltOf& owner;
};

template <class T>
void MultifrontalLdltOf<T>::Rest() const
{
    const std::lock_guard<std::mutex> lock(m_use);
    if (m_users == 0) {
        m_p->entry.reset();
        m_p->rel.reset();
    }
}

template <class T>
void MultifrontalLdltOf<T>::ExtendAdd(int c, int k, T* l, T* u, double* g, T* const* where) const
{
    const FrontPlan& p = *m_p;
    const SupernodalFactor& f = p.f;
    const int s = f.super[k + 1] - f.super[k];
    const int r = f.pi[k + 1] - f.pi[k];
    const int m = r - s;
    const int cs = f.super[c + 1] - f.super[c];
    const int mc = f.pi[c + 1] - f.pi[c] - cs;
    const T* uc = where[c];
    const int* rel = p.rel.get() + f.pi[c] + cs;
    // Each column of the child's update goes to one column of the front (its rows are
    // among the front's, in order), so pieces of columns never meet.
    const int pieces = (mc + kTile - 1) / kTile;
    Share(pieces, long(mc) * mc * 4 * long(kDoubles<T>), [&](int x) {
        const int end = std::min(mc, (x + 1) * kTile);
        for (int jc = x * kTile; jc < end; ++jc) {
            const int pj = rel[jc];
            const T* src = Column(uc, mc, jc);
            if (pj < s) {
                T* dst = l + std::size_t(pj) * r;
                for (int ic = jc; ic < mc; ++ic)
                    dst[rel[ic]] += src[ic];
            } else {
                T* dst = Column(u, m, pj - s);
                for (int ic = jc; ic < mc; ++ic)
                    dst[rel[ic] - s] += src[ic];
            }
        }
    });
    const double* gc = Sums(uc, std::size_t(mc));
    double* ug = Sums(u, std::size_t(m));
    for (int ic = 0; ic < mc; ++ic) {
        if (rel[ic] < s)
            g[rel[ic]] += gc[ic];
        else
            ug[rel[ic] - s] += gc[ic];
    }
}

template <class T>
bool MultifrontalLdltOf<T>::Front(int k, double sigma, T* x, double* d, T* u, Scratch& sc, Part& part,
                                  T* const* where, StopFlag stop) const
{
    const FrontPlan& p = *m_p;
    const SupernodalFactor& f = p.f;
    const int k1 = f.super[k];
    const int s = f.super[k + 1] - k1;
    const int r = f.pi[k + 1] - f.pi[k];
    const int m = r - s;
    // Each front's columns are formed in the scratch, whole (the library's products need
    // one leading dimension), and their lower part stored in the factor at the end.
    T* l = sc.lAt;
    T* w = sc.wAt;          // L D of the front's columns, laid out as l
    double* g = sc.g.get(); // growth sums of the front's own rows
    double* ug = Sums(u, std::size_t(m));

    // Assembly: the matrix's entries and the shift, then the children in order.
    Clear(l, std::size_t(r) * s);
    Clear(u, UpdateSize(f, k));
    std::fill(g, g + s, 0.0);
    const T* value = m_a->value.data();
    for (int e = p.entryStart[k]; e < p.entryStart[k + 1]; ++e) {
        const int q = p.entry[e].value;
        if constexpr (std::is_same_v<T, double>)
            l[p.entry[e].at] += value[q >= 0 ? q : ~q];
        else
            l[p.entry[e].at] += q >= 0 ? value[q] : std::conj(value[~q]);
    }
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
        // divided by its pivot. A Hermitian front's diagonal is real: its imaginary part
        // is rounding of the updates, and the pivot is the real part.
        for (int j = c0; j < c1; ++j) {
            T* lj = l + std::size_t(j) * r;
            T* wj = w + std::size_t(j) * r;
            const double dj = Re(lj[j]);
            if (!Finite(lj[j]) || dj == 0.0) {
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
                T* ljj = l + std::size_t(jj) * r;
                const T wjj = wj[jj];
                for (int i = jj; i < c1; ++i)
                    MinusConj(ljj[i], lj[i], wjj);
            }
        }
        // The rows below it: W = F L11^-H, then L = W D^-1.
        const int below = r - c1;
        const int rowTiles = (below + kRowTile - 1) / kRowTile;
        Share(rowTiles, long(below) * pw * pw / 2 * kCost<T>, [&](int t) {
            const int i0 = c1 + t * kRowTile;
            const int rows = std::min(kRowTile, r - i0);
            T* xb = l + std::size_t(c0) * r + i0;
            const T* lpp = l + std::size_t(c0) * r + c0;
            if (long(rows) * pw * pw / 2 < kSmallProduct / kCost<T>) {
                for (int j = 0; j < pw; ++j) {
                    T* xj = xb + std::size_t(j) * r;
                    for (int q = 0; q < j; ++q) {
                        const T lq = lpp[j + std::size_t(q) * r];
                        const T* xq = xb + std::size_t(q) * r;
                        for (int i = 0; i < rows; ++i)
                            MinusConj(xj[i], xq[i], lq);
                    }
                }
            } else {
                Trsm(&rows, &pw, lpp, &r, xb, &r);
            }
            for (int j = 0; j < pw; ++j) {
                T* xj = xb + std::size_t(j) * r;
                T* wj = w + std::size_t(c0 + j) * r + i0;
                const double dj = d[k1 + c0 + j];
                for (int i = 0; i < rows; ++i) {
                    wj[i] = xj[i];
                    xj[i] /= dj;
                }
            }
        });
        // The front's columns after the panel.
        LowerUpdate([&](int j0, int i0) { return std::pair<T*, int>(l + std::size_t(j0) * r + i0, r); }, c1, s, r,
                    l + std::size_t(c0) * r, r, w + std::size_t(c0) * r, r, pw, sc.tiles, stop);
    }
    // The update for the parent: F22 - L21 D L21^H.
    LowerUpdate([&](int j0, int i0) { return std::pair<T*, int>(Column(u, m, j0) + i0, m - j0); }, 0, m, m, l + s, r,
                w + s, r, s, sc.tiles, stop);

    // Growth sums, row by row over the columns in order.
    const int rowTiles = (r + kRowTile - 1) / kRowTile;
    Share(rowTiles, long(r) * s, [&](int t) {
        const int i0 = t * kRowTile;
        const int i1 = std::min(r, i0 + kRowTile);
        for (int j = 0; j < s && j < i1; ++j) {
            const T* lj = l + std::size_t(j) * r;
            const T* wj = w + std::size_t(j) * r;
            int i = std::max(i0, j);
            for (; i < std::min(i1, s); ++i)
                g[i] += Weight(lj[i], wj[i]);
            for (; i < i1; ++i)
                ug[i - s] += Weight(lj[i], wj[i]);
        }
    });
    for (int i = 0; i < s; ++i)
        part.growth = std::max(part.growth, g[i]);
    if (x)
        StoreColumns(f, k, l, x + f.px[k]);
    return true;
}

template <class T>
bool MultifrontalLdltOf<T>::Factorize(double sigma, T* x, double* d, LdltStats& stats, StopFlag stop) const
{
    stats = LdltStats();
    const FrontPlan& p = *m_p;
    if (!p.bOk)
        return false;
    const SupernodalFactor& f = p.f;
    const InUse use(*this);
    if (!p.entry)
        return false; // memory ran out making them again
    const PageArray kept = Scalars<T>(std::max<std::size_t>(p.keptSize, 1));
    // Most of it is first written by the fronts above the subtrees, one after another.
    TakePages(kept.get(), p.keptSize * kDoubles<T>, stop);
    std::vector<Scratch> scratch(std::size_t(Workers().Threads()));
    std::vector<Part> parts(p.root.size());
    // Where each supernode's update waits for its parent.
    std::vector<T*> where(std::size_t(f.nsuper), nullptr);

    auto run = [&](int k, T* base, Scratch& sc, Part& part) {
        T* u = base + p.build[k];
        if (!Front(k, sigma, x, d, u, sc, part, where.data(), stop)) {
            part.bFailed = true;
            return false;
        }
        T* rest = base + p.at[k];
        if (rest != u)
            std::memmove(static_cast<void*>(rest), u, UpdateSize(f, k) * sizeof(T));
        where[k] = rest;
        return true;
    };

    long work = 0;
    for (const int r : p.root)
        for (int k = p.tree.first[r]; k <= r; ++k) {
            const long s = f.super[k + 1] - f.super[k];
            work += FrontWork(s, f.pi[k + 1] - f.pi[k] - s);
        }
    ParallelFor(int(p.root.size()), SlotsFor(work * kCost<T>, kWorkPerSlot), [&](int slot, int i) {
        const int t = p.order[i];
        Scratch& sc = scratch[slot];
        if (!sc.stack) {
            sc.stack = Scalars<T>(std::max<std::size_t>(p.stackSize, 1));
            sc.Hold(std::max<std::size_t>(p.scratchW, 1), std::max<std::size_t>(p.scratchG, 1), true);
            sc.wAt = At<T>(sc.w);
            sc.lAt = At<T>(sc.l);
        }
        for (int k = p.first[t]; k <= p.root[t]; ++k)
            if (!run(k, k == p.root[t] ? At<T>(kept) : At<T>(sc.stack), sc, parts[t]))
                return;
    });
    bool bOk = true;
    for (const Part& part : parts)
        bOk = bOk && !part.bFailed;
    // The fronts above, wave by wave, those of a wave side by side, each on a team of
    // the pool's threads that shares out its tiles.
    std::vector<Part> topParts(p.top.size());
    scratch.clear();
    const PageArray waveArea = Scalars<T>(bOk && !p.top.empty() ? 2 * p.waveW : 0);
    for (int w = 0; bOk && w + 1 < int(p.waveStart.size()); ++w) {
        const int b = p.waveStart[w];
        const int count = p.waveStart[w + 1] - b;
        const int width = std::min(count, Workers().Threads());
        scratch.resize(std::size_t(width));
        ParallelTeams(count, width, [&](int slot, int i) {
            const int k = p.top[std::size_t(b + i)];
            Scratch& sc = scratch[std::size_t(slot)];
            sc.Hold(0, std::max<std::size_t>(FrontScratchSize(f, k).second, 1), false);
            sc.wAt = At<T>(waveArea) + p.scratchAt[std::size_t(b + i)];
            sc.lAt = sc.wAt + p.waveW;
            run(k, At<T>(kept), sc, topParts[std::size_t(b + i)]);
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

template <class T>
std::size_t MultifrontalLdltOf<T>::WorkBytes(int threads) const
{
    const FrontPlan& p = *m_p;
    if (!p.bOk)
        return 0;
    const std::size_t kinds = 2; // the front's columns and their L D
    const std::size_t perThread = (p.stackSize + kinds * p.scratchW) * sizeof(T) + p.scratchG * sizeof(double);
    // The waves' area, and each slot's growth sums.
    const std::size_t top = kinds * p.waveW * sizeof(T) + std::size_t(std::max(threads, 1)) * p.topG * sizeof(double);
    return p.keptSize * sizeof(T) + std::max(std::size_t(threads) * perThread, top) + p.Bytes();
}

template class MultifrontalLdltOf<double>;
template class MultifrontalLdltOf<Complex>;

} // namespace veltrim::detail

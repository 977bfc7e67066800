// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/tall_products.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "parallel/pool.h"
#include "parallel/simd.h"

namespace veltrim::detail {

namespace {

using Complex = std::complex<double>;
using ComplexRef = TallRefOf<Complex>;
using ComplexConstRef = TallConstRefOf<Complex>;
using ComplexMatrix = TallMatrixOf<Complex>;

// Rows a slab holds: small enough for many slabs to share out even at a hundred thousand
// rows, large enough that each is a real matrix product.
constexpr Eigen::Index kSlab = 4096;

// Values below which a product stays on the calling thread.
constexpr long kValuesPerSlot = 1L << 15;

Eigen::Index Slabs(Eigen::Index rows) { return (rows + kSlab - 1) / kSlab; }

// Doubles in a T: a complex product is the work of about two real ones per double.
template <class T>
constexpr long kDoubles = long(sizeof(T) / sizeof(double));

// body(first row, rows) for every slab, over as many slots as `values` are worth. Eigen
// may allocate inside a product: a failure on any slot is thrown again here, on the
// calling thread once every slot is done, where the solver reports the lack of memory.
template <class Body>
void ForSlabs(Eigen::Index rows, long values, Body&& body, StopFlag stop = nullptr)
{
    std::atomic<bool> failed{false};
    ParallelFor(int(Slabs(rows)), SlotsFor(values, kValuesPerSlot), [&](int, int s) {
        if (failed.load(std::memory_order_relaxed))
            return;
        CheckStop(stop);
        const Eigen::Index r0 = Eigen::Index(s) * kSlab;
        try {
            body(r0, std::min(kSlab, rows - r0));
        } catch (const std::bad_alloc&) {
            failed.store(true, std::memory_order_relaxed);
        }
    });
    if (failed.load())
        throw std::bad_alloc();
}

// Columns a narrow kernel takes on the other side: the Lanczos blocks are 4 to 16 wide.
// Eigen's general product copies (packs) the wide operand of each slab first, which for
// so narrow a partner costs as much as the product itself; these kernels read it once.
constexpr Eigen::Index kNarrow = 16;

using simd::VecD;
constexpr int L = simd::LANES;

// out(j, q) = sum over the slab's rows of a(r, j) b(r, q), b narrow: each lane sums the
// rows of its own residue, the rows past the last full vector a scalar tail, then the
// lanes and the tail add up in a fixed order.
// out(j, q) is at out[j + q * ld].
void InnerSlab(const TallConstRef& a, const TallConstRef& b, Eigen::Index r0, Eigen::Index n, double* out,
               Eigen::Index ld)
{
    const Eigen::Index c = a.cols(), q = b.cols();
    const Eigen::Index full = n / L * L;
    // Two columns of a against up to four of b in registers at a time.
    for (Eigen::Index j = 0; j < c; j += 2) {
        const Eigen::Index jw = std::min<Eigen::Index>(2, c - j);
        for (Eigen::Index k = 0; k < q; k += 4) {
            const Eigen::Index kw = std::min<Eigen::Index>(4, q - k);
            VecD acc[2][4] = {};
            const double* aj[2];
            const double* bk[4];
            for (Eigen::Index x = 0; x < 2; ++x)
                aj[x] = a.col(j + std::min(x, jw - 1)).data() + r0;
            for (Eigen::Index y = 0; y < 4; ++y)
                bk[y] = b.col(k + std::min(y, kw - 1)).data() + r0;
            for (Eigen::Index r = 0; r < full; r += L) {
                const VecD a0 = simd::Load(aj[0] + r), a1 = simd::Load(aj[1] + r);
                for (int y = 0; y < 4; ++y) {
                    const VecD by = simd::Load(bk[y] + r);
                    acc[0][y] += a0 * by;
                    acc[1][y] += a1 * by;
                }
            }
            for (Eigen::Index x = 0; x < jw; ++x)
                for (Eigen::Index y = 0; y < kw; ++y) {
                    double sum = 0.0;
                    for (int l = 0; l < L; ++l)
                        sum += acc[x][y][l];
                    double tail = 0.0;
                    for (Eigen::Index r = full; r < n; ++r)
                        tail += aj[x][r] * bk[y][r];
                    out[(j + x) + (k + y) * ld] = sum + tail;
                }
        }
    }
}

// b -= a c over the slab's rows, c narrow in its columns: each row's sum over j in order.
void SubtractSlab(const TallConstRef& a, const Eigen::MatrixXd& c, TallRef b, Eigen::Index r0, Eigen::Index n)
{
    const Eigen::Index inner = a.cols(), q = c.cols();
    const Eigen::Index full = n / L * L;
    for (Eigen::Index k = 0; k < q; k += 4) {
        const Eigen::Index kw = std::min<Eigen::Index>(4, q - k);
        double* bk[4];
        for (Eigen::Index y = 0; y < 4; ++y)
            bk[y] = b.col(k + std::min(y, kw - 1)).data() + r0;
        for (Eigen::Index r = 0; r < full; r += L) {
            VecD acc[4];
            for (int y = 0; y < 4; ++y)
                acc[y] = simd::Load(bk[y] + r);
            for (Eigen::Index j = 0; j < inner; ++j) {
                const VecD aj = simd::Load(a.col(j).data() + r0 + r);
                for (int y = 0; y < 4; ++y)
                    acc[y] -= aj * c(j, k + std::min<Eigen::Index>(y, kw - 1));
            }
            for (Eigen::Index y = kw; y-- > 0;)
                simd::Store(bk[y] + r, acc[y]);
        }
        for (Eigen::Index r = full; r < n; ++r)
            for (Eigen::Index y = 0; y < kw; ++y) {
                double v = bk[y][r];
                for (Eigen::Index j = 0; j < inner; ++j)
                    v -= a(r0 + r, j) * c(j, k + y);
                bk[y][r] = v;
            }
    }
}

// The complex kernels work on the interleaved storage, a vector holding L / 2 values as
// (re, im) pairs. The pairs' halves swapped give each lane the other half it multiplies
// with: conj(a) b is re: ar br + ai bi, im: ar bi - ai br, and a c is re: ar cr - ai ci,
// im: ai cr + ar ci.
constexpr Eigen::Index kPerVec = L / 2;
// Columns of the narrow side in registers at a time: a complex sum takes two
// accumulators, so only half as many fit where there are 16 registers.
constexpr Eigen::Index kComplexTile = simd::REGISTERS >= 32 ? 4 : 2;

inline VecD SwapHalves(VecD v)
{
#if defined(__clang__)
    // Clang's shuffle takes its lanes as constants.
#if defined(__AVX512F__)
    return __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
#elif defined(__AVX__)
    return __builtin_shufflevector(v, v, 1, 0, 3, 2);
#else
    return __builtin_shufflevector(v, v, 1, 0);
#endif
#else
    simd::VecMask m;
    for (int l = 0; l < L; ++l)
        m[l] = l ^ 1;
    return __builtin_shuffle(v, m);
#endif
}

// -1 in the real halves, +1 in the imaginary ones.
inline VecD SignOfRealHalves()
{
    VecD s;
    for (int l = 0; l < L; ++l)
        s[l] = (l & 1) ? 1.0 : -1.0;
    return s;
}

inline const double* Doubles(const Complex* p) { return reinterpret_cast<const double*>(p); }
inline double* Doubles(Complex* p) { return reinterpret_cast<double*>(p); }

// out(j, q) = sum over the slab's rows of conj(a(r, j)) b(r, q), as the real kernel: the
// lanes' sums in a fixed order (the imaginary parts' odd lanes less their even ones), then
// the scalar tail. Of a column with itself, the imaginary part is exactly zero.
void InnerSlab(const ComplexConstRef& a, const ComplexConstRef& b, Eigen::Index r0, Eigen::Index n, Complex* out,
               Eigen::Index ld)
{
    constexpr Eigen::Index K = kComplexTile;
    const Eigen::Index c = a.cols(), q = b.cols();
    const Eigen::Index full = n / kPerVec * kPerVec;
    for (Eigen::Index j = 0; j < c; j += 2) {
        const Eigen::Index jw = std::min<Eigen::Index>(2, c - j);
        for (Eigen::Index k = 0; k < q; k += K) {
            const Eigen::Index kw = std::min<Eigen::Index>(K, q - k);
            VecD re[2][K] = {}, im[2][K] = {};
            const double* aj[2];
            const double* bk[K];
            for (Eigen::Index x = 0; x < 2; ++x)
                aj[x] = Doubles(a.col(j + std::min(x, jw - 1)).data() + r0);
            for (Eigen::Index y = 0; y < K; ++y)
                bk[y] = Doubles(b.col(k + std::min(y, kw - 1)).data() + r0);
            for (Eigen::Index r = 0; r < 2 * full; r += L) {
                const VecD a0 = simd::Load(aj[0] + r), a1 = simd::Load(aj[1] + r);
                const VecD s0 = SwapHalves(a0), s1 = SwapHalves(a1);
                for (Eigen::Index y = 0; y < K; ++y) {
                    const VecD by = simd::Load(bk[y] + r);
                    re[0][y] += a0 * by;
                    im[0][y] += s0 * by;
                    re[1][y] += a1 * by;
                    im[1][y] += s1 * by;
                }
            }
            for (Eigen::Index x = 0; x < jw; ++x)
                for (Eigen::Index y = 0; y < kw; ++y) {
                    double sr = 0.0, si = 0.0;
                    for (int l = 0; l < L; ++l) {
                        sr += re[x][y][l];
                        si += (l & 1) ? im[x][y][l] : -im[x][y][l];
                    }
                    double tr = 0.0, ti = 0.0;
                    for (Eigen::Index r = full; r < n; ++r) {
                        const double ar = aj[x][2 * r], ai = aj[x][2 * r + 1];
                        const double br = bk[y][2 * r], bi = bk[y][2 * r + 1];
                        tr += ar * br;
                        tr += ai * bi;
                        ti += ar * bi;
                        ti -= ai * br;
                    }
                    out[(j + x) + (k + y) * ld] = Complex(sr + tr, si + ti);
                }
        }
    }
}

// b -= a c over the slab's rows. Two sums a column, of a cr and of a ci, need no swap of
// halves inside the loop over j: b - a c is their first less the second's halves swapped,
// re: br - sum ar cr + sum ai ci, im: bi - sum ai cr - sum ar ci. The tail rows take each
// lane's operations in the same order.
void SubtractSlab(const ComplexConstRef& a, const ComplexMatrix& c, ComplexRef b, Eigen::Index r0, Eigen::Index n)
{
    constexpr Eigen::Index K = kComplexTile;
    const Eigen::Index inner = a.cols(), q = c.cols();
    const Eigen::Index full = n / kPerVec * kPerVec;
    const VecD sign = SignOfRealHalves();
    for (Eigen::Index k = 0; k < q; k += K) {
        const Eigen::Index kw = std::min<Eigen::Index>(K, q - k);
        double* bk[K];
        const Complex* ck[K];
        for (Eigen::Index y = 0; y < K; ++y) {
            bk[y] = Doubles(b.col(k + std::min(y, kw - 1)).data() + r0);
            ck[y] = c.col(k + std::min(y, kw - 1)).data();
        }
        for (Eigen::Index r = 0; r < 2 * full; r += L) {
            VecD byRe[K], byIm[K] = {};
            for (Eigen::Index y = 0; y < K; ++y)
                byRe[y] = simd::Load(bk[y] + r);
            for (Eigen::Index j = 0; j < inner; ++j) {
                const VecD aj = simd::Load(Doubles(a.col(j).data() + r0) + r);
                for (Eigen::Index y = 0; y < K; ++y) {
                    byRe[y] -= aj * ck[y][j].real();
                    byIm[y] += aj * ck[y][j].imag();
                }
            }
            for (Eigen::Index y = kw; y-- > 0;)
                simd::Store(bk[y] + r, byRe[y] - SwapHalves(byIm[y]) * sign);
        }
        for (Eigen::Index r = full; r < n; ++r)
            for (Eigen::Index y = 0; y < kw; ++y) {
                double vr = bk[y][2 * r], vi = bk[y][2 * r + 1], wr = 0.0, wi = 0.0;
                for (Eigen::Index j = 0; j < inner; ++j) {
                    const Complex aj = a(r0 + r, j), cj = c(j, k + y);
                    vr -= aj.real() * cj.real();
                    vi -= aj.imag() * cj.real();
                    wr += aj.real() * cj.imag();
                    wi += aj.imag() * cj.imag();
                }
                bk[y][2 * r] = vr + wi;
                bk[y][2 * r + 1] = vi - wr;
            }
    }
}

// b = b r^-1 over the slab's rows, r upper triangular: Eigen's solve for a real b.
void SolveUpperSlab(TallRef b, const Eigen::MatrixXd& r, Eigen::Index r0, Eigen::Index n)
{
    r.triangularView<Eigen::Upper>().solveInPlace<Eigen::OnTheRight>(b.middleRows(r0, n));
}

// For a complex b of narrow blocks Eigen's solve takes several times the real one's
// time: here each vector of rows is solved column by column in registers, x_j = (b_j -
// sum over i < j of x_i r_ij) / r_jj, the division a product with 1 / r_jj.
void SolveUpperSlab(ComplexRef b, const ComplexMatrix& r, Eigen::Index r0, Eigen::Index n)
{
    const Eigen::Index q = b.cols();
    if (q > kNarrow) {
        r.triangularView<Eigen::Upper>().solveInPlace<Eigen::OnTheRight>(b.middleRows(r0, n));
        return;
    }
    const Eigen::Index full = n / kPerVec * kPerVec;
    const VecD sign = SignOfRealHalves();
    Complex inverse[kNarrow];
    double* bj[kNarrow];
    for (Eigen::Index j = 0; j < q; ++j) {
        inverse[j] = 1.0 / r(j, j);
        bj[j] = Doubles(b.col(j).data() + r0);
    }
    for (Eigen::Index at = 0; at < 2 * full; at += L) {
        VecD x[kNarrow];
        for (Eigen::Index j = 0; j < q; ++j) {
            VecD acc = simd::Load(bj[j] + at);
            for (Eigen::Index i = 0; i < j; ++i) {
                const VecD turned = SwapHalves(x[i]) * sign;
                acc -= x[i] * r(i, j).real();
                acc -= turned * r(i, j).imag();
            }
            x[j] = acc * inverse[j].real() + (SwapHalves(acc) * sign) * inverse[j].imag();
            simd::Store(bj[j] + at, x[j]);
        }
    }
    for (Eigen::Index row = full; row < n; ++row)
        for (Eigen::Index j = 0; j < q; ++j) {
            double vr = bj[j][2 * row], vi = bj[j][2 * row + 1];
            for (Eigen::Index i = 0; i < j; ++i) {
                const double xr = bj[i][2 * row], xi = bj[i][2 * row + 1];
                vr -= xr * r(i, j).real();
                vi -= xi * r(i, j).real();
                vr -= -xi * r(i, j).imag();
                vi -= xr * r(i, j).imag();
            }
            bj[j][2 * row] = vr * inverse[j].real() + -vi * inverse[j].imag();
            bj[j][2 * row + 1] = vi * inverse[j].real() + vr * inverse[j].imag();
        }
}

// The slabs' partial sums (rows x cols each, one after another) added in slab order.
template <class T>
void SumSlabs(const std::vector<T>& part, Eigen::Index rows, Eigen::Index cols, TallMatrixOf<T>& out)
{
    out.setZero(rows, cols);
    const Eigen::Index size = rows * cols;
    for (std::size_t at = 0; at < part.size(); at += std::size_t(size))
        out += Eigen::Map<const TallMatrixOf<T>>(part.data() + at, rows, cols);
}

} // namespace

template <class T>
void TallInner(const TallConstRefOf<T>& a, const TallConstRefOf<T>& b, TallMatrixOf<T>& out)
{
    const Eigen::Index rows = a.rows();
    const Eigen::Index slabs = Slabs(rows);
    std::vector<TallMatrixOf<T>> part(slabs, TallMatrixOf<T>(a.cols(), b.cols()));
    const bool bNarrow = b.cols() <= kNarrow;
    ForSlabs(rows, long(rows) * (a.cols() + b.cols()) * kDoubles<T>, [&](Eigen::Index r0, Eigen::Index n) {
        if (bNarrow) {
            part[r0 / kSlab].resize(a.cols(), b.cols());
            InnerSlab(a, b, r0, n, part[r0 / kSlab].data(), a.cols());
        } else
            part[r0 / kSlab].noalias() = a.middleRows(r0, n).adjoint() * b.middleRows(r0, n);
    });
    out.setZero(a.cols(), b.cols());
    for (const TallMatrixOf<T>& p : part)
        out += p;
}

template <class T>
void TallSubtract(const TallConstRefOf<T>& a, const TallMatrixOf<T>& c, TallRefOf<T> b)
{
    const bool bNarrow = c.cols() <= kNarrow;
    ForSlabs(a.rows(), long(a.rows()) * (a.cols() + b.cols()) * kDoubles<T>, [&](Eigen::Index r0, Eigen::Index n) {
        if (bNarrow)
            SubtractSlab(a, c, b, r0, n);
        else
            b.middleRows(r0, n).noalias() -= a.middleRows(r0, n) * c;
    });
}

template <class T>
void TallSolveUpper(TallRefOf<T> b, const TallMatrixOf<T>& r, typename TallTypes<T>::Matrix* gram)
{
    const Eigen::Index q = b.cols();
    std::vector<T> part(gram ? std::size_t(Slabs(b.rows()) * q * q) : 0);
    ForSlabs(b.rows(), long(b.rows()) * b.cols() * kDoubles<T>, [&](Eigen::Index r0, Eigen::Index n) {
        SolveUpperSlab(b, r, r0, n);
        if (gram)
            InnerSlab(b, b, r0, n, part.data() + std::size_t(r0 / kSlab * q * q), q);
    });
    if (gram)
        SumSlabs(part, q, q, *gram);
}

template <class T>
void TallProject(const TallConstRefOf<T>& s1, const TallMatrixOf<T>& c1, const TallConstRefOf<T>& s2,
                 const TallMatrixOf<T>& c2, TallRefOf<T> w, const TallConstRefOf<T>& a1, const TallConstRefOf<T>& a2,
                 typename TallTypes<T>::Matrix* p1, typename TallTypes<T>::Matrix* p2, TallMatrixOf<T>& gram)
{
    const Eigen::Index rows = w.rows(), q = w.cols();
    const Eigen::Index m1 = p1 ? a1.cols() : 0, m2 = p2 ? a2.cols() : 0;
    const Eigen::Index m = m1 + m2 + q; // the rows of a slab's partial sums: p1, p2, gram
    const bool bSub1 = s1.cols() > 0, bSub2 = s2.cols() > 0;
    std::vector<T> part(std::size_t(Slabs(rows) * m * q));
    const long values = long(rows) * (s1.cols() * bSub1 + s2.cols() * bSub2 + m1 + m2 + q) * kDoubles<T>;
    ForSlabs(rows, values, [&](Eigen::Index r0, Eigen::Index n) {
        if (bSub1)
            SubtractSlab(s1, c1, w, r0, n);
        if (bSub2)
            SubtractSlab(s2, c2, w, r0, n);
        T* out = part.data() + std::size_t(r0 / kSlab * m * q);
        if (m1 > 0)
            InnerSlab(a1, w, r0, n, out, m);
        if (m2 > 0)
            InnerSlab(a2, w, r0, n, out + m1, m);
        InnerSlab(w, w, r0, n, out + m1 + m2, m);
    });
    TallMatrixOf<T> all;
    SumSlabs(part, m, q, all);
    if (p1)
        *p1 = all.topRows(m1);
    if (p2)
        *p2 = all.middleRows(m1, m2);
    gram = all.bottomRows(q);
}

template <class T>
void TallRotate(TallMatrixOf<T>& v, const TallMatrixOf<T>& y, Eigen::Index first, StopFlag stop)
{
    const Eigen::Index k = y.rows();
    const Eigen::Index keep = y.cols();
    ForSlabs(
        v.rows(), long(v.rows()) * (k + keep) * kDoubles<T>,
        [&](Eigen::Index r0, Eigen::Index n) {
            // Through a copy: the slab's new columns overwrite the old ones they are made of.
            const TallMatrixOf<T> slab = v.block(r0, first, n, k) * y;
            v.block(r0, first, n, keep) = slab;
        },
        stop);
}

#define VELTRIM_TALL_PRODUCTS(T)                                                                                      \
    template void TallInner<T>(const TallConstRefOf<T>&, const TallConstRefOf<T>&, TallMatrixOf<T>&);                 \
    template void TallSubtract<T>(const TallConstRefOf<T>&, const TallMatrixOf<T>&, TallRefOf<T>);                    \
    template void TallSolveUpper<T>(TallRefOf<T>, const TallMatrixOf<T>&, TallMatrixOf<T>*);                          \
    template void TallProject<T>(const TallConstRefOf<T>&, const TallMatrixOf<T>&, const TallConstRefOf<T>&,          \
                                 const TallMatrixOf<T>&, TallRefOf<T>, const TallConstRefOf<T>&,                      \
                                 const TallConstRefOf<T>&, TallMatrixOf<T>*, TallMatrixOf<T>*, TallMatrixOf<T>&);     \
    template void TallRotate<T>(TallMatrixOf<T>&, const TallMatrixOf<T>&, Eigen::Index, StopFlag);
VELTRIM_TALL_PRODUCTS(double)
VELTRIM_TALL_PRODUCTS(std::complex<double>)
#undef VELTRIM_TALL_PRODUCTS

} // namespace veltrim::detail

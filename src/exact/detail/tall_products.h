// SPDX-License-Identifier: GPL-3.0-or-later
// Products with tall matrices, n x c with n far larger than c: the block Lanczos basis
// and the blocks it orthogonalises. The rows are cut into slabs of a fixed height, which
// the worker pool shares out; a sum over rows adds the slabs' partial sums in slab order,
// so every thread count gives the same bits.
//
// T is double, or std::complex<double> for the basis of a Hermitian operator; a product
// over rows is then with the conjugate of its left factor (a^H b), which for real
// matrices is a^T b.
#pragma once
#include <Eigen/Core>
#include <complex>

#include "parallel/stop.h"

namespace veltrim::detail {

template <class T>
struct TallTypes {
    using Matrix = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>;
    using Ref = Eigen::Ref<Matrix>;
    using ConstRef = Eigen::Ref<const Matrix>;
};
template <class T>
using TallMatrixOf = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>;
// Named through TallTypes, so that a call takes T from its plain matrices and the
// references bind to any block of them.
template <class T>
using TallRefOf = typename TallTypes<T>::Ref;
template <class T>
using TallConstRefOf = typename TallTypes<T>::ConstRef;
using TallRef = TallRefOf<double>;
using TallConstRef = TallConstRefOf<double>;

// out = a^H b.
template <class T>
void TallInner(const TallConstRefOf<T>& a, const TallConstRefOf<T>& b, TallMatrixOf<T>& out);

// b -= a c.
template <class T>
void TallSubtract(const TallConstRefOf<T>& a, const TallMatrixOf<T>& c, TallRefOf<T> b);

// b = b r^-1, r upper triangular; with gram, also gram = b^H b of the new b, in the same
// pass over its rows.
template <class T>
void TallSolveUpper(TallRefOf<T> b, const TallMatrixOf<T>& r, typename TallTypes<T>::Matrix* gram = nullptr);

// One pass of block Gram-Schmidt over the rows of a narrow w, slab by slab while the
// slab's rows of w are in cache: w -= s1 c1 + s2 c2 (s1's columns first; empty ones
// skipped), then, of the w left, p1 = a1^H w and p2 = a2^H w (where not null) and
// gram = w^H w. Each sum over rows is the slabs' partial sums in slab order. The basis is
// read once where a product and a subtraction apart would read it twice, and w once where
// they and its norms would read it three times.
template <class T>
void TallProject(const TallConstRefOf<T>& s1, const TallMatrixOf<T>& c1, const TallConstRefOf<T>& s2,
                 const TallMatrixOf<T>& c2, TallRefOf<T> w, const TallConstRefOf<T>& a1, const TallConstRefOf<T>& a2,
                 typename TallTypes<T>::Matrix* p1, typename TallTypes<T>::Matrix* p2, TallMatrixOf<T>& gram);

// From column `first` on, y.cols() columns of v become its y.rows() columns there times y.
// The largest of these products, seconds on the largest lattices: once *stop is set, it
// throws StopRequest (parallel/stop.h) at the next slab, v then partly rotated.
template <class T>
void TallRotate(TallMatrixOf<T>& v, const TallMatrixOf<T>& y, Eigen::Index first = 0, StopFlag stop = nullptr);

} // namespace veltrim::detail

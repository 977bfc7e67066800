// SPDX-License-Identifier: GPL-3.0-or-later
// Products with tall matrices, n x c with n far larger than c: the block Lanczos basis
// and the blocks it orthogonalises. The rows are cut into slabs of a fixed height, which
// the worker pool shares out; a sum over rows adds the slabs' partial sums in slab order,
// so every thread count gives the same bits.
#pragma once
#include <Eigen/Core>

#include "parallel/stop.h"

namespace veltrim::detail {

using TallRef = Eigen::Ref<Eigen::MatrixXd>;
using TallConstRef = Eigen::Ref<const Eigen::MatrixXd>;

// out = a^T b.
void TallInner(const TallConstRef& a, const TallConstRef& b, Eigen::MatrixXd& out);

// b -= a c.
void TallSubtract(const TallConstRef& a, const Eigen::MatrixXd& c, TallRef b);

// b = b r^-1, r upper triangular; with gram, also gram = b^T b of the new b, in the same
// pass over its rows.
void TallSolveUpper(TallRef b, const Eigen::MatrixXd& r, Eigen::MatrixXd* gram = nullptr);

// One pass of block Gram-Schmidt over the rows of a narrow w, slab by slab while the
// slab's rows of w are in cache: w -= s1 c1 + s2 c2 (s1's columns first; empty ones
// skipped), then, of the w left, p1 = a1^T w and p2 = a2^T w (where not null) and
// gram = w^T w. Each sum over rows is the slabs' partial sums in slab order. The basis is
// read once where a product and a subtraction apart would read it twice, and w once where
// they and its norms would read it three times.
void TallProject(const TallConstRef& s1, const Eigen::MatrixXd& c1, const TallConstRef& s2, const Eigen::MatrixXd& c2,
                 TallRef w, const TallConstRef& a1, const TallConstRef& a2, Eigen::MatrixXd* p1, Eigen::MatrixXd* p2,
                 Eigen::MatrixXd& gram);

// From column `first` on, y.cols() columns of v become its y.rows() columns there times y.
// The largest of these products, seconds on the largest lattices: once *stop is set, it
// throws StopRequest (parallel/stop.h) at the next slab, v then partly rotated.
void TallRotate(Eigen::MatrixXd& v, const Eigen::MatrixXd& y, Eigen::Index first = 0, StopFlag stop = nullptr);

} // namespace veltrim::detail

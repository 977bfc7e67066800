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

// b = b r^-1, r upper triangular.
void TallSolveUpper(TallRef b, const Eigen::MatrixXd& r);

// From column `first` on, y.cols() columns of v become its y.rows() columns there times y.
// The largest of these products, seconds on the largest lattices: once *stop is set, it
// throws StopRequest (parallel/stop.h) at the next slab, v then partly rotated.
void TallRotate(Eigen::MatrixXd& v, const Eigen::MatrixXd& y, Eigen::Index first = 0, StopFlag stop = nullptr);

} // namespace veltrim::detail

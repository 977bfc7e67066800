// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/tall_products.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "solver/pool.h"

namespace {

// Rows a slab holds: small enough for many slabs to share out even at a hundred thousand
// rows, large enough that each is a real matrix product.
constexpr Eigen::Index kSlab = 4096;

// Values below which a product stays on the calling thread.
constexpr long kValuesPerSlot = 1L << 15;

Eigen::Index Slabs(Eigen::Index rows) { return (rows + kSlab - 1) / kSlab; }

// body(first row, rows) for every slab, over as many slots as `values` are worth. Eigen
// may allocate inside a product: a failure on any slot is thrown again here, on the
// calling thread once every slot is done, where the solver reports the lack of memory.
template <class Body>
void ForSlabs(Eigen::Index rows, long values, Body&& body)
{
    std::atomic<bool> failed{false};
    ParallelFor(int(Slabs(rows)), SlotsFor(values, kValuesPerSlot), [&](int, int s) {
        if (failed.load(std::memory_order_relaxed))
            return;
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

} // namespace

void TallInner(const TallConstRef& a, const TallConstRef& b, Eigen::MatrixXd& out)
{
    const Eigen::Index rows = a.rows();
    const Eigen::Index slabs = Slabs(rows);
    std::vector<Eigen::MatrixXd> part(slabs, Eigen::MatrixXd(a.cols(), b.cols()));
    ForSlabs(rows, long(rows) * (a.cols() + b.cols()), [&](Eigen::Index r0, Eigen::Index n) {
        part[r0 / kSlab].noalias() = a.middleRows(r0, n).transpose() * b.middleRows(r0, n);
    });
    out.setZero(a.cols(), b.cols());
    for (const Eigen::MatrixXd& p : part)
        out += p;
}

void TallSubtract(const TallConstRef& a, const Eigen::MatrixXd& c, TallRef b)
{
    ForSlabs(a.rows(), long(a.rows()) * (a.cols() + b.cols()), [&](Eigen::Index r0, Eigen::Index n) {
        b.middleRows(r0, n).noalias() -= a.middleRows(r0, n) * c;
    });
}

void TallSolveUpper(TallRef b, const Eigen::MatrixXd& r)
{
    ForSlabs(b.rows(), long(b.rows()) * b.cols(), [&](Eigen::Index r0, Eigen::Index n) {
        r.triangularView<Eigen::Upper>().solveInPlace<Eigen::OnTheRight>(b.middleRows(r0, n));
    });
}

void TallRotate(Eigen::MatrixXd& v, const Eigen::MatrixXd& y, Eigen::Index first)
{
    const Eigen::Index k = y.rows();
    const Eigen::Index keep = y.cols();
    ForSlabs(v.rows(), long(v.rows()) * (k + keep), [&](Eigen::Index r0, Eigen::Index n) {
        // Through a copy: the slab's new columns overwrite the old ones they are made of.
        const Eigen::MatrixXd slab = v.block(r0, first, n, k) * y;
        v.block(r0, first, n, keep) = slab;
    });
}

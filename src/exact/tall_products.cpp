#include "exact/tall_products.h"

#include <algorithm>
#include <vector>

#include "solver/pool.h"

namespace {

// Rows a slab holds: its part of a basis of a few dozen columns stays in the second-level
// cache while a slot works on it.
constexpr Eigen::Index kSlab = 4096;

// Values below which a product stays on the calling thread.
constexpr long kValuesPerSlot = 1L << 15;

Eigen::Index Slabs(Eigen::Index rows) { return (rows + kSlab - 1) / kSlab; }

// body(first row, rows) for every slab, over as many slots as `values` are worth.
template <class Body>
void ForSlabs(Eigen::Index rows, long values, Body&& body)
{
    ParallelFor(int(Slabs(rows)), SlotsFor(values, kValuesPerSlot), [&](int, int s) {
        const Eigen::Index r0 = Eigen::Index(s) * kSlab;
        body(r0, std::min(kSlab, rows - r0));
    });
}

} // namespace

void TallInner(const TallConstRef& a, const TallConstRef& b, Eigen::MatrixXd& out)
{
    const Eigen::Index rows = a.rows();
    const Eigen::Index slabs = Slabs(rows);
    std::vector<Eigen::MatrixXd> part(slabs);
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

void TallRotate(Eigen::MatrixXd& v, const Eigen::MatrixXd& y)
{
    const Eigen::Index k = y.rows();
    const Eigen::Index keep = y.cols();
    ForSlabs(v.rows(), long(v.rows()) * (k + keep), [&](Eigen::Index r0, Eigen::Index n) {
        // Through a copy: the slab's new columns overwrite the old ones they are made of.
        const Eigen::MatrixXd slab = v.block(r0, 0, n, k) * y;
        v.block(r0, 0, n, keep) = slab;
    });
}

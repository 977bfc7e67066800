// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/plain_search.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace veltrim::detail {

namespace {

// Relative accuracy of each Ritz value of the inverse; the eigenvalues come out far
// better than this (the error goes with its square), the vectors about this well.
constexpr double kTolerance = 1e-10;
constexpr int kMaxRestarts = 1000;

// The block method: vectors per solve and basis size. Four vectors a solve read the factor
// a quarter as often for about 1.6 times the solves of one-vector Lanczos; eight need
// still more solves and a larger basis, whose orthogonalisation then costs more than the
// solves save (measured at 300 and 1000 cells a side). From kLargeSide on a solve costs
// enough that a larger basis, which needs fewer of them (84 instead of 96 at 1000), pays.
// From kHugeSide on the basis is what sets the memory of the run (at 2000 cells a side 40
// vectors take 1.3 GiB beside a factor of 2.5), and the smaller one costs a block of
// solves more (96 instead of 92 at 2000).
constexpr int kBlock = 4;
constexpr int kBasis = 32;
constexpr int kLargeBasis = 40;
constexpr int kLargeSide = 600;
constexpr int kHugeSide = 1500;

// A search for levels the count says are missing: a block as large as what is missing
// (so each missing copy of a level has a start direction of its own), up to this.
constexpr int kMaxRepairBlock = 16;

} // namespace

int LargestFirstBasis(int states)
{
    return std::max(kLargeBasis, 3 * (states + kExtra));
}

template <class T>
void Found<T>::Add(const std::vector<double>& lam, Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>&& vec)
{
    lambda.insert(lambda.end(), lam.begin(), lam.end());
    if (vectors.cols() == 0) {
        // The first run's vectors as they are: a copy would hold them twice for a while.
        vectors = std::move(vec);
        return;
    }
    const Eigen::Index old = vectors.cols();
    vectors.conservativeResize(vec.rows(), old + vec.cols());
    vectors.rightCols(vec.cols()) = vec;
}

std::vector<int> FoundLevels::Ascending() const
{
    std::vector<int> index(lambda.size());
    std::iota(index.begin(), index.end(), 0);
    std::stable_sort(index.begin(), index.end(), [&](int a, int b) { return lambda[a] < lambda[b]; });
    return index;
}

std::vector<double> FoundLevels::Levels() const
{
    std::vector<double> l(lambda);
    std::sort(l.begin(), l.end());
    return l;
}

template <class T>
int PlainSearch<T>::Run(double sigma, int want, bool bNegative, int seed)
{
    BlockLanczosParams params;
    params.wanted = want;
    params.tolerance = kTolerance;
    params.maxRestarts = kMaxRestarts;
    params.bNegative = bNegative;
    params.seed = 12345 + std::uint64_t(seed);
    if (bNegative) {
        params.block = std::clamp((want + 3) / 4 * 4, kBlock, kMaxRepairBlock);
        params.basis = std::max(kBasis, want + 3 * params.block);
    } else {
        params.block = kBlock;
        const int basis = m_side >= kLargeSide && m_side < kHugeSide ? kLargeBasis : kBasis;
        params.basis = std::max(basis, 3 * want);
    }
    const int before = int(m_found.lambda.size());
    BlockLanczosResultOf<T> result;
    m_eigensolver.Lanczos(
        m_solver, m_n, params, m_found.vectors,
        [&](int converged) { ReportProgress(m_opt, ExactProgress::Converging, before + converged, before + want); },
        result);
    m_out.solves += result.solves;
    std::vector<double> lambda(std::size_t(result.theta.size()));
    for (std::size_t i = 0; i < lambda.size(); ++i)
        lambda[i] = sigma + 1.0 / result.theta[Eigen::Index(i)];
    m_found.Add(lambda, std::move(result.vectors));
    return int(lambda.size());
}

template struct Found<double>;
template struct Found<std::complex<double>>;
template class PlainSearch<double>;
template class PlainSearch<std::complex<double>>;

} // namespace veltrim::detail

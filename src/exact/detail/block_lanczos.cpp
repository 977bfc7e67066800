// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/block_lanczos.h"

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include <Eigen/QR>

#include <algorithm>
#include <random>
#include <type_traits>
#include <vector>

#include "exact/detail/tall_products.h"

namespace veltrim::detail {

namespace {

template <class T>
using MatrixOf = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>;

// R from the Gram matrix of a block of few columns: false when the block is (numerically)
// of lower rank, so the Gram matrix has no Cholesky factor. R's diagonal is real.
template <class T>
bool GramFactor(const MatrixOf<T>& gram, MatrixOf<T>& rk)
{
    Eigen::LLT<MatrixOf<T>> llt(gram);
    if (llt.info() != Eigen::Success)
        return false;
    rk = llt.matrixU();
    return rk.diagonal().real().minCoeff() > 1e-7 * rk.diagonal().real().maxCoeff();
}

// Q R = w for a block of few columns whose Gram matrix is `gram`: Cholesky of the Gram
// matrix, twice over, since one round leaves Q only as orthogonal as the square of w's
// condition allows; the first round's division gives the second's Gram matrix in the same
// pass. False when the block is (numerically) of lower rank.
template <class T>
bool CholeskyQr(TallRefOf<T> w, const MatrixOf<T>& gram, MatrixOf<T>& r)
{
    MatrixOf<T> r1, r2, again;
    if (!GramFactor(gram, r1))
        return false;
    TallSolveUpper(w, r1, &again); // w R^-1
    if (!GramFactor(again, r2))
        return false;
    TallSolveUpper(w, r2);
    r = r2 * r1;
    return true;
}

// w loses its components along the columns of d, twice over (one classical pass leaves
// what rounding put back when most of w was along them).
template <class T>
void Deflate(const MatrixOf<T>& d, TallRefOf<T> w)
{
    if (d.cols() == 0)
        return;
    MatrixOf<T> proj;
    for (int round = 0; round < 2; ++round) {
        TallInner(d, w, proj);
        TallSubtract(d, proj, w);
    }
}

// Makes the columns [c, c + b) of V orthonormal to the deflated vectors, to the columns
// before them and to each other: block Gram-Schmidt, a second pass where the first
// cancelled most of a column (its rounding errors are then no longer small against what
// is left), and a QR of what remains. Gives the projection's coefficients (c x b) and R.
// Each pass subtracts what the pass before it found and, over the same rows, finds what
// the next one subtracts, so the basis is read once a pass.
template <class T>
void Orthonormalize(MatrixOf<T>& V, const MatrixOf<T>& deflate, int c, int b, MatrixOf<T>& coeff, MatrixOf<T>& r)
{
    auto w = V.middleCols(c, b);
    coeff.setZero(c, b);
    const auto none = V.leftCols(0);
    const MatrixOf<T> nothing;
    MatrixOf<T> gram;
    if (c == 0) {
        // The start block.
        Deflate<T>(deflate, w);
        TallInner<T>(w, w, gram);
    } else {
        const auto basis = V.leftCols(c);
        MatrixOf<T> pd, pv, before;
        // The image of the last block lies mostly in the last two blocks (the three-term
        // recurrence); taking those out first leaves the full pass a small correction,
        // and a second full pass is needed only where that one cancelled much. The
        // deflated vectors are eigenvectors the operator keeps apart from the basis, so
        // their part of w is only rounding, which the full pass takes with the rest.
        const int local = std::max(0, c - 2 * b);
        if (local > 0) {
            MatrixOf<T> pl;
            const auto near = V.middleCols(local, c - local);
            TallProject(none, nothing, none, nothing, w, none, near, nullptr, &pl, gram);
            TallProject(near, pl, none, nothing, w, deflate, basis, &pd, &pv, before);
            coeff.middleRows(local, c - local) = pl;
        } else {
            TallProject(none, nothing, none, nothing, w, deflate, basis, &pd, &pv, before);
        }
        for (int pass = 0;; ++pass) {
            coeff += pv;
            // With nothing taken out before it (the first blocks of a run), the full pass
            // is the first and always has a second.
            const bool bAgain = pass == 0 && local == 0;
            TallProject(deflate, pd, basis, pv, w, deflate, basis, bAgain ? &pd : nullptr, bAgain ? &pv : nullptr,
                        gram);
            if (bAgain)
                continue;
            const Eigen::VectorXd after = gram.diagonal().real().cwiseSqrt();
            if (pass > 0 || !(after.array() < 0.7071 * before.diagonal().real().cwiseSqrt().array()).any())
                break;
            TallProject(none, nothing, none, nothing, w, deflate, basis, &pd, &pv, before);
        }
    }
    if (CholeskyQr<T>(w, gram, r))
        return;
    // A block that has (almost) nothing left: Householder's QR still gives orthonormal
    // columns, which one more projection keeps orthogonal to the basis.
    Eigen::HouseholderQR<MatrixOf<T>> qr(w);
    r = qr.matrixQR().topRows(b).template triangularView<Eigen::Upper>();
    w = qr.householderQ() * MatrixOf<T>::Identity(V.rows(), b);
    Deflate<T>(deflate, w);
    if (c > 0)
        w.noalias() -= V.leftCols(c) * (V.leftCols(c).adjoint() * w);
    Eigen::HouseholderQR<MatrixOf<T>> again(w);
    w = again.householderQ() * MatrixOf<T>::Identity(V.rows(), b);
}

// An entry of the start block: a complex one draws its real part, then its imaginary one.
template <class T>
T Draw(std::mt19937_64& rng, std::uniform_real_distribution<double>& uniform)
{
    if constexpr (std::is_same_v<T, double>) {
        return uniform(rng);
    } else {
        const double re = uniform(rng);
        return T(re, uniform(rng));
    }
}

} // namespace

template <class T>
void BlockLanczos(ShiftSolverOf<T>& op, int n, const BlockLanczosParams& params, const MatrixOf<T>& deflate,
                  const std::function<void(int)>& progress, BlockLanczosResultOf<T>& out)
{
    using Matrix = MatrixOf<T>;
    const int want = params.wanted;
    const int b = params.block;
    const int basis = std::max(params.basis, want + 2 * b);
    const int cap = basis + b; // the basis and the residual block that extends it
    Matrix V(n, cap);
    Matrix H = Matrix::Zero(cap, cap); // V^H A V over the active columns
    Matrix coeff, r;

    // A fixed start, so every run gives the same vectors.
    std::mt19937_64 rng(params.seed);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    for (int j = 0; j < b; ++j)
        for (int i = 0; i < n; ++i)
            V(i, j) = Draw<T>(rng, uniform);
    Orthonormalize(V, deflate, 0, b, coeff, r);
    // Columns [0, f) of V are locked, [f, c) active; A has been applied to all active
    // columns but the last block.
    int f = 0;
    int c = b;
    std::vector<double> locked;

    out = BlockLanczosResultOf<T>();
    auto finish = [&](bool bConverged) {
        out.theta = Eigen::Map<const Eigen::VectorXd>(locked.data(), f);
        // The locked columns are the answer: V gives up the rest rather than be copied.
        V.conservativeResize(Eigen::NoChange, f);
        out.vectors = std::move(V);
        out.bConverged = bConverged;
    };
    // The solves look at it themselves; the orthogonalisations and the rotation between
    // them take long enough on the largest lattices to look as well.
    const StopFlag stop = op.Stop();
    // Rayleigh-Ritz on the active columns that A was applied to (all but the last block,
    // which only couples them onward): the Ritz pairs, which of them have converged, and
    // whether the run is done.
    Eigen::SelfAdjointEigenSolver<Matrix> eig;
    Matrix coupling;
    std::vector<int> byMagnitude, lock, rest;
    bool bExhausted = false;
    const int needed = params.needed > 0 ? std::min(params.needed, want) : want;
    int restart = 0;
    int neededAt = -1; // the restart in which the needed ones had converged
    auto col = [&](int i) {
        const int active = int(eig.eigenvalues().size());
        if (params.bMagnitude)
            return byMagnitude[std::size_t(i)];
        return params.bNegative ? i : active - 1 - i;
    };
    auto assess = [&] {
        const int k = c - b;
        const int active = k - f;
        const Matrix tk = 0.5 * (H.block(f, f, active, active) + H.block(f, f, active, active).adjoint());
        eig.compute(tk);
        coupling = H.block(k, f, b, active);
        // Ritz pair i in order of preference: the largest first, the most negative, or the
        // largest in magnitude (ties by index, so every run orders alike).
        if (params.bMagnitude) {
            byMagnitude.resize(std::size_t(active));
            for (int i = 0; i < active; ++i)
                byMagnitude[std::size_t(i)] = i;
            const Eigen::VectorXd& ev = eig.eigenvalues();
            std::stable_sort(byMagnitude.begin(), byMagnitude.end(),
                             [&](int a, int c) { return std::abs(ev[a]) > std::abs(ev[c]); });
        }
        const int remaining = want - f;
        lock.clear();
        rest.clear();
        bExhausted = false;
        for (int i = 0; i < active; ++i) {
            const double theta = eig.eigenvalues()[col(i)];
            const bool bConverged = i < remaining && (coupling * eig.eigenvectors().col(col(i))).norm() <=
                                                         params.tolerance * std::abs(theta);
            if (bConverged && params.bNegative && theta >= 0.0)
                bExhausted = true;
            (bConverged && !(params.bNegative && theta >= 0.0) ? lock : rest).push_back(col(i));
        }
        const int converged = f + int(lock.size());
        if (converged >= needed && neededAt < 0)
            neededAt = restart;
        const bool bPatient = needed < want && neededAt >= 0 && restart - neededAt >= params.patience;
        return converged == want || bExhausted || bPatient;
    };
    for (; restart <= params.maxRestarts; ++restart) {
        bool bDone = false;
        while (c + b <= cap) {
            // The last block's images go straight into the next columns.
            op.SolveBlock(V.col(c - b).data(), V.col(c).data(), b);
            out.solves += b;
            CheckStop(stop);
            Orthonormalize(V, deflate, c, b, coeff, r);
            // Locked rows are left out: their coefficients are only the rounding of
            // converged vectors.
            H.block(f, c - b, c - f, b) = coeff.bottomRows(c - f);
            H.block(c, c - b, b, b) = r;
            c += b;
            // Once all the wanted pairs have converged, the blocks left before the restart
            // would only be solves for nothing: the small eigenproblem, far cheaper than a
            // block's solve, tells after each block.
            if (c + b <= cap && c - b - f >= want - f && (bDone = assess()))
                break;
        }
        const int k = c - b;
        const int active = k - f;
        if (!bDone)
            bDone = assess();
        const int remaining = want - f;
        if (progress)
            progress(f + int(lock.size()));

        // Keep the wanted Ritz vectors and as many again of the next ones, so the space
        // they span is not lost, and leave room for at least two new blocks.
        const int keep = bDone ? int(lock.size())
                               : std::min(active - b, std::max(remaining + (active - remaining) / 2, remaining + 1));
        const int keepRest = keep - int(lock.size());
        Matrix y(active, keep);
        for (int i = 0; i < int(lock.size()); ++i) {
            y.col(i) = eig.eigenvectors().col(lock[i]);
            locked.push_back(eig.eigenvalues()[lock[i]]);
        }
        for (int i = 0; i < keepRest; ++i)
            y.col(int(lock.size()) + i) = eig.eigenvectors().col(rest[i]);
        const Matrix couplingKept = coupling * y.rightCols(keepRest);
        TallRotate<T>(V, y, f, stop);
        f += int(lock.size());
        if (bDone || restart == params.maxRestarts) {
            finish(bDone && !bExhausted);
            return;
        }
        V.middleCols(f + keepRest, b) = V.middleCols(k, b);
        H.setZero();
        for (int i = 0; i < keepRest; ++i)
            H(f + i, f + i) = eig.eigenvalues()[rest[i]];
        H.block(f + keepRest, f, b, keepRest) = couplingKept;
        c = f + keepRest + b;
    }
    finish(false);
}

template void BlockLanczos<double>(ShiftSolverOf<double>&, int, const BlockLanczosParams&, const MatrixOf<double>&,
                                   const std::function<void(int)>&, BlockLanczosResultOf<double>&);
template void BlockLanczos<std::complex<double>>(ShiftSolverOf<std::complex<double>>&, int,
                                                 const BlockLanczosParams&, const MatrixOf<std::complex<double>>&,
                                                 const std::function<void(int)>&,
                                                 BlockLanczosResultOf<std::complex<double>>&);

} // namespace veltrim::detail

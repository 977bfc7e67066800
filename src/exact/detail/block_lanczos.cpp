// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/block_lanczos.h"

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include <Eigen/QR>

#include <algorithm>
#include <random>
#include <vector>

#include "exact/detail/tall_products.h"

namespace veltrim::detail {

namespace {

using Eigen::MatrixXd;

// R from the Gram matrix of a block of few columns: false when the block is (numerically)
// of lower rank, so the Gram matrix has no Cholesky factor.
bool GramFactor(const MatrixXd& gram, MatrixXd& rk)
{
    Eigen::LLT<MatrixXd> llt(gram);
    if (llt.info() != Eigen::Success)
        return false;
    rk = llt.matrixU();
    return rk.diagonal().minCoeff() > 1e-7 * rk.diagonal().maxCoeff();
}

// Q R = w for a block of few columns whose Gram matrix is `gram`: Cholesky of the Gram
// matrix, twice over, since one round leaves Q only as orthogonal as the square of w's
// condition allows; the first round's division gives the second's Gram matrix in the same
// pass. False when the block is (numerically) of lower rank.
bool CholeskyQr(Eigen::Ref<MatrixXd> w, const MatrixXd& gram, MatrixXd& r)
{
    MatrixXd r1, r2, again;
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
void Deflate(const MatrixXd& d, Eigen::Ref<MatrixXd> w)
{
    if (d.cols() == 0)
        return;
    MatrixXd proj;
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
void Orthonormalize(MatrixXd& V, const MatrixXd& deflate, int c, int b, MatrixXd& coeff, MatrixXd& r)
{
    auto w = V.middleCols(c, b);
    coeff.setZero(c, b);
    const auto none = V.leftCols(0);
    const MatrixXd nothing;
    MatrixXd gram;
    if (c == 0) {
        // The start block.
        Deflate(deflate, w);
        TallInner(w, w, gram);
    } else {
        const auto basis = V.leftCols(c);
        MatrixXd pd, pv, before;
        // The image of the last block lies mostly in the last two blocks (the three-term
        // recurrence); taking those out first leaves the full pass a small correction,
        // and a second full pass is needed only where that one cancelled much. The
        // deflated vectors are eigenvectors the operator keeps apart from the basis, so
        // their part of w is only rounding, which the full pass takes with the rest.
        const int local = std::max(0, c - 2 * b);
        if (local > 0) {
            MatrixXd pl;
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
            const Eigen::VectorXd after = gram.diagonal().cwiseSqrt();
            if (pass > 0 || !(after.array() < 0.7071 * before.diagonal().cwiseSqrt().array()).any())
                break;
            TallProject(none, nothing, none, nothing, w, deflate, basis, &pd, &pv, before);
        }
    }
    if (CholeskyQr(w, gram, r))
        return;
    // A block that has (almost) nothing left: Householder's QR still gives orthonormal
    // columns, which one more projection keeps orthogonal to the basis.
    Eigen::HouseholderQR<MatrixXd> qr(w);
    r = qr.matrixQR().topRows(b).triangularView<Eigen::Upper>();
    w = qr.householderQ() * MatrixXd::Identity(V.rows(), b);
    Deflate(deflate, w);
    if (c > 0)
        w.noalias() -= V.leftCols(c) * (V.leftCols(c).transpose() * w);
    Eigen::HouseholderQR<MatrixXd> again(w);
    w = again.householderQ() * MatrixXd::Identity(V.rows(), b);
}

} // namespace

void BlockLanczos(ShiftSolver& op, int n, const BlockLanczosParams& params, const MatrixXd& deflate,
                  const std::function<void(int)>& progress, BlockLanczosResult& out)
{
    const int want = params.wanted;
    const int b = params.block;
    const int basis = std::max(params.basis, want + 2 * b);
    const int cap = basis + b; // the basis and the residual block that extends it
    MatrixXd V(n, cap);
    MatrixXd T = MatrixXd::Zero(cap, cap); // V^T A V over the active columns
    MatrixXd coeff, r;

    // A fixed start, so every run gives the same vectors.
    std::mt19937_64 rng(params.seed);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    for (int j = 0; j < b; ++j)
        for (int i = 0; i < n; ++i)
            V(i, j) = uniform(rng);
    Orthonormalize(V, deflate, 0, b, coeff, r);
    // Columns [0, f) of V are locked, [f, c) active; A has been applied to all active
    // columns but the last block.
    int f = 0;
    int c = b;
    std::vector<double> locked;

    out = BlockLanczosResult();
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
    Eigen::SelfAdjointEigenSolver<MatrixXd> eig;
    MatrixXd coupling;
    std::vector<int> byMagnitude, lock, rest;
    bool bExhausted = false;
    auto col = [&](int i) {
        const int active = int(eig.eigenvalues().size());
        if (params.bMagnitude)
            return byMagnitude[std::size_t(i)];
        return params.bNegative ? i : active - 1 - i;
    };
    auto assess = [&] {
        const int k = c - b;
        const int active = k - f;
        const MatrixXd tk = 0.5 * (T.block(f, f, active, active) + T.block(f, f, active, active).transpose());
        eig.compute(tk);
        coupling = T.block(k, f, b, active);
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
        return f + int(lock.size()) == want || bExhausted;
    };
    for (int restart = 0; restart <= params.maxRestarts; ++restart) {
        bool bDone = false;
        while (c + b <= cap) {
            // The last block's images go straight into the next columns.
            op.SolveBlock(V.col(c - b).data(), V.col(c).data(), b);
            out.solves += b;
            CheckStop(stop);
            Orthonormalize(V, deflate, c, b, coeff, r);
            // Locked rows are left out: their coefficients are only the rounding of
            // converged vectors.
            T.block(f, c - b, c - f, b) = coeff.bottomRows(c - f);
            T.block(c, c - b, b, b) = r;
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
        MatrixXd y(active, keep);
        for (int i = 0; i < int(lock.size()); ++i) {
            y.col(i) = eig.eigenvectors().col(lock[i]);
            locked.push_back(eig.eigenvalues()[lock[i]]);
        }
        for (int i = 0; i < keepRest; ++i)
            y.col(int(lock.size()) + i) = eig.eigenvectors().col(rest[i]);
        const MatrixXd couplingKept = coupling * y.rightCols(keepRest);
        TallRotate(V, y, f, stop);
        f += int(lock.size());
        if (bDone || restart == params.maxRestarts) {
            finish(bDone && !bExhausted);
            return;
        }
        V.middleCols(f + keepRest, b) = V.middleCols(k, b);
        T.setZero();
        for (int i = 0; i < keepRest; ++i)
            T(f + i, f + i) = eig.eigenvalues()[rest[i]];
        T.block(f + keepRest, f, b, keepRest) = couplingKept;
        c = f + keepRest + b;
    }
    finish(false);
}

} // namespace veltrim::detail

#include "exact/block_lanczos.h"

#include <Eigen/Eigenvalues>
#include <Eigen/Cholesky>
#include <Eigen/QR>

#include <algorithm>
#include <random>

#include "exact/tall_products.h"

namespace {

using Eigen::MatrixXd;

// Q R = w for a block of few columns: Cholesky of the Gram matrix, twice over, since one
// round leaves Q only as orthogonal as the square of w's condition allows. False when the
// block is (numerically) of lower rank, so the Gram matrix has no Cholesky factor.
bool CholeskyQr(Eigen::Ref<MatrixXd> w, MatrixXd& r)
{
    const int b = int(w.cols());
    r = MatrixXd::Identity(b, b);
    for (int round = 0; round < 2; ++round) {
        MatrixXd gram;
        TallInner(w, w, gram);
        Eigen::LLT<MatrixXd> llt(gram);
        if (llt.info() != Eigen::Success)
            return false;
        const MatrixXd rk = llt.matrixU();
        if (rk.diagonal().minCoeff() <= 1e-7 * rk.diagonal().maxCoeff())
            return false;
        TallSolveUpper(w, rk); // w R^-1
        r = rk * r;
    }
    return true;
}

// Makes the columns [c, c + b) of V orthonormal to the columns before them and to each
// other: block Gram-Schmidt, a second pass where the first cancelled most of a column
// (its rounding errors are then no longer small against what is left), and a QR of what
// remains. Gives the projection's coefficients (c x b) and R (b x b).
void Orthonormalize(MatrixXd& V, int c, int b, MatrixXd& coeff, MatrixXd& r)
{
    auto w = V.middleCols(c, b);
    coeff.setZero(c, b);
    MatrixXd proj;
    auto project = [&](int from) {
        TallInner(V.middleCols(from, c - from), w, proj);
        TallSubtract(V.middleCols(from, c - from), proj, w);
        coeff.middleRows(from, c - from) += proj;
    };
    auto norms = [&] {
        MatrixXd gram;
        TallInner(w, w, gram);
        return Eigen::VectorXd(gram.diagonal().cwiseSqrt());
    };
    if (c > 0) {
        // The image of the last block lies mostly in the last two blocks (the three-term
        // recurrence); taking those out first leaves the full pass a small correction,
        // and a second full pass is needed only where that one cancelled much.
        const int local = std::max(0, c - 2 * b);
        project(local);
        if (local > 0) {
            const Eigen::VectorXd before = norms();
            project(0);
            const Eigen::VectorXd after = norms();
            if ((after.array() < 0.7071 * before.array()).any())
                project(0);
        }
    }
    if (CholeskyQr(w, r))
        return;
    // A block that has (almost) nothing left: Householder's QR still gives orthonormal
    // columns, which one more projection keeps orthogonal to the basis.
    Eigen::HouseholderQR<MatrixXd> qr(w);
    r = qr.matrixQR().topRows(b).triangularView<Eigen::Upper>();
    w = qr.householderQ() * MatrixXd::Identity(V.rows(), b);
    if (c > 0) {
        w.noalias() -= V.leftCols(c) * (V.leftCols(c).transpose() * w);
        Eigen::HouseholderQR<MatrixXd> again(w);
        w = again.householderQ() * MatrixXd::Identity(V.rows(), b);
    }
}

} // namespace

void BlockLanczosLargest(ShiftSolver& op, int n, const BlockLanczosParams& params,
                         const std::function<void(int)>& progress, BlockLanczosResult& out)
{
    const int want = params.wanted;
    const int b = params.block;
    const int basis = std::max(params.basis, want + 2 * b);
    const int cap = basis + b; // the basis and the residual block that extends it
    MatrixXd V(n, cap);
    MatrixXd T = MatrixXd::Zero(cap, cap); // V^T A V, column block by column block
    MatrixXd coeff, r;

    // A fixed start, so every run gives the same vectors.
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    for (int j = 0; j < b; ++j)
        for (int i = 0; i < n; ++i)
            V(i, j) = uniform(rng);
    Orthonormalize(V, 0, b, coeff, r);
    int c = b; // columns of V in use; A has been applied to all but the last block

    out = BlockLanczosResult();
    for (int restart = 0; restart <= params.maxRestarts; ++restart) {
        while (c + b <= cap) {
            // The last block's images go straight into the next columns.
            op.SolveBlock(V.col(c - b).data(), V.col(c).data(), b);
            out.solves += b;
            Orthonormalize(V, c, b, coeff, r);
            T.block(0, c - b, c, b) = coeff;
            T.block(c, c - b, b, b) = r;
            c += b;
        }
        // Rayleigh-Ritz on the first k columns; the last block only couples them onward.
        const int k = c - b;
        const MatrixXd tk = 0.5 * (T.topLeftCorner(k, k) + T.topLeftCorner(k, k).transpose());
        Eigen::SelfAdjointEigenSolver<MatrixXd> eig(tk);
        const MatrixXd coupling = T.block(k, 0, b, k);
        int converged = 0;
        for (int i = 0; i < want; ++i) {
            const int col = k - 1 - i;
            const double theta = eig.eigenvalues()[col];
            if ((coupling * eig.eigenvectors().col(col)).norm() <= params.tolerance * std::abs(theta))
                ++converged;
        }
        if (progress)
            progress(converged);

        const bool bDone = converged == want;
        // Keep the wanted Ritz vectors and as many again of the next ones, so the space
        // they span is not lost, and leave room for at least two new blocks.
        const int keep = bDone ? want : std::min(k - b, std::max(want + (k - want) / 2, want + 1));
        MatrixXd y(k, keep);
        Eigen::VectorXd theta(keep);
        for (int i = 0; i < keep; ++i) {
            y.col(i) = eig.eigenvectors().col(k - 1 - i);
            theta[i] = eig.eigenvalues()[k - 1 - i];
        }
        if (bDone || restart == params.maxRestarts) {
            TallRotate(V, y);
            out.theta = theta.head(want);
            out.vectors = V.leftCols(want);
            out.bConverged = bDone;
            return;
        }
        const MatrixXd couplingKept = coupling * y;
        TallRotate(V, y);
        V.middleCols(keep, b) = V.middleCols(k, b);
        T.setZero();
        T.topLeftCorner(keep, keep).diagonal() = theta;
        T.block(keep, 0, b, keep) = couplingKept;
        c = keep + b;
    }
}

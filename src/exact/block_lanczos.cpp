#include "exact/block_lanczos.h"

#include <Eigen/Eigenvalues>
#include <Eigen/Cholesky>
#include <Eigen/QR>

#include <algorithm>
#include <random>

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
        const MatrixXd gram = w.transpose() * w;
        Eigen::LLT<MatrixXd> llt(gram);
        if (llt.info() != Eigen::Success)
            return false;
        const MatrixXd rk = llt.matrixU();
        if (rk.diagonal().minCoeff() <= 1e-7 * rk.diagonal().maxCoeff())
            return false;
        w = llt.matrixU().solve<Eigen::OnTheRight>(w); // w R^-1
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
    auto project = [&](int from) {
        const MatrixXd proj = V.middleCols(from, c - from).transpose() * w;
        w.noalias() -= V.middleCols(from, c - from) * proj;
        coeff.middleRows(from, c - from) += proj;
    };
    if (c > 0) {
        // The image of the last block lies mostly in the last two blocks (the three-term
        // recurrence); taking those out first leaves the full pass a small correction,
        // and a second full pass is needed only where that one cancelled much.
        const int local = std::max(0, c - 2 * b);
        project(local);
        if (local > 0) {
            const Eigen::VectorXd before = w.colwise().norm();
            project(0);
            const Eigen::VectorXd after = w.colwise().norm();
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

// V[:, 0:keep] = V[:, 0:k] Y, a slab of rows at a time so no second n x keep copy exists.
void RotateBasis(MatrixXd& V, int k, const MatrixXd& y)
{
    const int keep = int(y.cols());
    constexpr Eigen::Index kSlab = 4096;
    MatrixXd slab(kSlab, keep);
    for (Eigen::Index r0 = 0; r0 < V.rows(); r0 += kSlab) {
        const Eigen::Index rows = std::min(kSlab, V.rows() - r0);
        slab.topRows(rows).noalias() = V.block(r0, 0, rows, k) * y;
        V.block(r0, 0, rows, keep) = slab.topRows(rows);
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
            RotateBasis(V, k, y);
            out.theta = theta.head(want);
            out.vectors = V.leftCols(want);
            out.bConverged = bDone;
            return;
        }
        const MatrixXd couplingKept = coupling * y;
        RotateBasis(V, k, y);
        V.middleCols(keep, b) = V.middleCols(k, b);
        T.setZero();
        T.topLeftCorner(keep, keep).diagonal() = theta;
        T.block(keep, 0, b, keep) = couplingKept;
        c = keep + b;
    }
}

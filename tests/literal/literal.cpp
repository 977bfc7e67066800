// SPDX-License-Identifier: GPL-3.0-or-later
#include "literal/literal.h"

#include <cmath>

namespace literal {

// Inverts a in place of an identity matrix: the caller passes r as the identity, and every row
// operation on a is repeated on r. Rows are not exchanged, so each pivot A(p, p) must be nonzero
// when its turn comes. The contents of a are destroyed. Here, stride is the distance between rows
// in storage, which may exceed n.
void GaussJordanInverse(double* a, double* r, int n, int stride)
{
    auto A = [&](int row, int col) -> double& { return a[row * stride + col]; };
    auto R = [&](int row, int col) -> double& { return r[row * stride + col]; };
    for (int p = 0; p < n; ++p) {
        for (int q = n - 1; q >= p + 1; --q) {
            double f = A(q, p) / A(p, p);
            for (int c = p; c < n; ++c)
                A(q, c) = A(q, c) - f * A(p, c);
            // Since r starts as the identity, row p has nothing right of column p yet. For p = 1,
            // columns 0 and 1 are enough.
            for (int c = 0; c <= p; ++c)
                R(q, c) = R(q, c) - f * R(p, c);
        }
        double d = A(p, p);
        for (int c = p; c < n; ++c)
            A(p, c) = A(p, c) / d;
        for (int c = 0; c <= p; ++c)
            R(p, c) = R(p, c) / d;
    }
    // Back substitution from the last column. Row m of R is final by the time it is used, because
    // all rows below it were already subtracted. A itself needs no update: its diagonal is 1, and
    // clearing column m leaves the factors in columns left of m unchanged.
    for (int m = n - 1; m >= 1; --m)
        for (int q = 0; q < m; ++q) {
            double f = A(q, m);
            for (int c = 0; c < n; ++c)
                R(q, c) = R(q, c) - f * R(m, c);
        }
}

namespace {

// Scratch blocks shared by the functions below. InvertBlocks reads results out of T and R after
// its helper calls, so calls must not overlap and their order matters.
Block T, A, R;

// Leaves in T the k-th diagonal block of the block tridiagonal matrix minus correction. The block
// itself is tridiagonal: diagonal[k] on its diagonal and couplingX[k] on both sides.
void SchurComplement(int n, int k, const Block& diagonal, const double (&couplingX)[MAX_SIDE][MAX_SIDE - 1],
                     const Block& correction)
{
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            T[r][c] = -correction[r][c];
    for (int r = 0; r < n; ++r)
        T[r][r] = diagonal[k][r] + T[r][r];
    // couplingX[k][r] joins cells r and r + 1, so a row of n cells has n - 1 couplings, each
    // entered twice to keep the block symmetric.
    for (int r = 0; r < n - 1; ++r) {
        T[r + 1][r] = couplingX[k][r] + T[r + 1][r];
        T[r][r + 1] = couplingX[k][r] + T[r][r + 1];
    }
}

// Inverts the transpose of m and transposes the result back, which gives the plain inverse of m. R
// still holds the transposed inverse afterwards, and InvertBlocks relies on that.
void InvertTransposed(int n, const Block& m, Block& inverse)
{
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            A[r][c] = m[c][r];
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            R[r][c] = r == c ? 1.0 : 0.0;
    GaussJordanInverse(&A[0][0], &R[0][0], n, MAX_SIDE);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            inverse[r][c] = R[c][r];
}

} // namespace

// Computes the upper block triangle of the inverse by block elimination. With D the diagonal
// blocks and Y the diagonal matrices from couplingY, S[0] = D[0] and S[k + 1] = D[k + 1] - Y[k]
// S[k]^-1 Y[k]. The entries of couplingY in rows 0 to n - 2 must be nonzero, as they are divided
// by. The last row is overwritten.
void InvertBlocks(int n, const Block& diagonal, const double (&couplingX)[MAX_SIDE][MAX_SIDE - 1], Block& couplingY,
                  const InversionArrays& arrays, InversionProgress* progress)
{
    InversionProgress none;
    InversionProgress& report = progress ? *progress : none;
    Block* chain = arrays.chain;
    Block* scaled = arrays.schurScaled;
    Block* correction = arrays.schurCorrection;
    Block* scaledInv = arrays.schurScaledInv;
    FloatBlock* inverse = arrays.inverseBlocks;

    // The first block has no predecessor, so its Schur complement is the diagonal block itself.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            correction[0][r][c] = 0.0;

    for (int k = 0; k <= n - 2; ++k) {
        SchurComplement(n, k, diagonal, couplingX, correction[k]);
        // Dividing row r by Y[k] makes the inverse below come out as S[k]^-1 Y[k], the factor that
        // the chains multiply together.
        for (int r = 0; r < n; ++r) {
            double s = 1.0 / couplingY[k][r];
            for (int c = 0; c < n; ++c)
                scaled[k][r][c] = s * T[r][c];
        }
        InvertTransposed(n, scaled[k], scaledInv[k]);
        // R[c][r] equals scaledInv[k][r][c] here, so this is Y[k] S[k]^-1 Y[k]. It must be read
        // before the next InvertTransposed call refills R.
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                correction[k + 1][r][c] = couplingY[k][r] * R[c][r];
    }

    SchurComplement(n, n - 1, diagonal, couplingX, correction[n - 1]);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            scaled[n - 1][r][c] = T[r][c];
    // The last block has no coupling onward and was left unscaled. Ones here let the division by
    // couplingY[n - 1] below work without a special case.
    for (int c = 0; c < n; ++c)
        couplingY[n - 1][c] = 1.0;
    InvertTransposed(n, scaled[n - 1], scaledInv[n - 1]);

    report.AllPending(n);
    int L = 0;
    for (int i = 0; i < n; ++i) {
        report.RowBegin(i);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                chain[i][r][c] = scaledInv[i][r][c];
        report.ChainDone(i, i);
        // chain[j] is the product of scaledInv[i] to scaledInv[j], with the sign flipping at each
        // factor. Only entries i to n - 1 belong to the current row; earlier ones are left over
        // from previous rows.
        for (int j = i + 1; j < n; ++j) {
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c) {
                    double s = 0.0;
                    for (int t = 0; t < n; ++t)
                        s = s - chain[j - 1][r][t] * scaledInv[j][t][c];
                    chain[j][r][c] = s;
                }
            report.ChainDone(i, j);
        }
        report.ChainsDone(i);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                inverse[L][r][c] = float(chain[n - 1][r][c] / couplingY[n - 1][c]);
        ++L;
        report.BlockStored(i, n - 1);
        // Going left from the last column, block (i, m) is (chain[m] - block (i, m + 1) *
        // correction[m + 1]) / Y[m]. inverse[L - 1] is the block just stored, already rounded to
        // float, so that rounding enters the next block.
        for (int m = n - 2; m >= i; --m) {
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c) {
                    double s = 0.0;
                    for (int t = 0; t < n; ++t)
                        s = s + double(inverse[L - 1][r][t]) * correction[m + 1][t][c];
                    T[r][c] = chain[m][r][c] - s;
                }
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c)
                    inverse[L][r][c] = float(T[r][c] / couplingY[m][c]);
            ++L;
            report.BlockStored(i, m);
        }
        report.RowEnd(i);
    }
}

// Numbers the blocks in the order InvertBlocks stores them, each row from the last column back to
// the diagonal. For n = 3, (0,2), (0,1), (0,0), (1,2), (1,1), (2,2) get 0 to 5.
void BuildBlockTables(int n, BlockTable& blockNumber, BlockTable& transposeFlag)
{
    int count = 0;
    for (int a = 0; a < n; ++a)
        for (int b = n - 1; b >= a; --b) {
            blockNumber[a][b] = count;
            count = count + 1;
            transposeFlag[a][b] = 0;
        }
    // The inverse is symmetric, so a block below the diagonal shares the number of its mirror
    // image and is flagged: (2,1) gets 3, like (1,2).
    for (int a = 1; a < n; ++a)
        for (int b = 0; b < a; ++b) {
            transposeFlag[a][b] = 1;
            blockNumber[a][b] = blockNumber[b][a];
        }
}

// Gives each vector the same repeating pattern shifted by one. With n = 3 and k = 5, cell i = 2, j
// = 1 holds 0, 1, 2, 3, 4 in vectors 0 to 4.
void SetStartVectors(int n, int k, Basis& v)
{
    for (int e = 0; e < k; ++e)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                v[e][i][j] = double((i + n * j + e) % k);
}

// Sums over all cells run column by column, i outer and j inner.
void NormalizeBasis(int n, int k, Basis& v)
{
    for (int e = 0; e < k; ++e) {
        double s = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                s = s + v[e][i][j] * v[e][i][j];
        double norm = std::sqrt(s);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                v[e][i][j] = v[e][i][j] / norm;
    }
}

// Averages the local energy (Hx) / x over cells where x is large enough to divide by. The vectors
// must be normalized first, since the threshold 1 / n^2 is the mean square of a unit vector over n
// * n cells.
void EstimateEnergies(int n, int k, const Basis& v, const CellMap& cell, const Block& diagonal,
                      const double (&couplingX)[MAX_SIDE][MAX_SIDE - 1], const Block& couplingY,
                      double (&energy)[MAX_EIGEN])
{
    const double threshold = 1.0 / double(n * n);
    for (int e = 0; e < k; ++e) {
        // RayleighRitzStep puts the dominant vector first, so reading backwards makes energy[0]
        // belong to the last one.
        const double (&x)[MAX_SIDE][MAX_SIDE] = v[k - 1 - e];
        double sum = 0.0;
        int count = 0;
        for (int j = 1; j <= n - 2; ++j)
            for (int i = 1; i <= n - 2; ++i) {
                // Written as a negation so that a NaN is skipped too.
                if (!(x[i][j] * x[i][j] > threshold))
                    continue;
                if (cell[i][j] == CELL_WALL || cell[i - 1][j] == CELL_WALL || cell[i + 1][j] == CELL_WALL ||
                    cell[i][j - 1] == CELL_WALL || cell[i][j + 1] == CELL_WALL)
                    continue;
                double h = couplingY[j][i] * x[i][j + 1] + couplingY[j - 1][i] * x[i][j - 1] +
                           couplingX[j][i - 1] * x[i - 1][j] + couplingX[j][i] * x[i + 1][j] +
                           diagonal[j][i] * x[i][j];
                count = count + 1;
                sum = sum + h / x[i][j];
            }
        // If no cell qualified, this is 0 / 0 and the energy is NaN. For n = 30 the scale is 31^2
        // / pi^2.
        energy[e] = double((n + 1) * (n + 1)) * sum / double(count) * 0.10132118364233778;
    }
}

// Fills only column r of each w[e] with the inverse applied to v, so w is complete after calls for
// all r from 0 to n - 1.
void MultiplyInverseRow(int n, int k, int r, const FloatBlock* inverseBlocks, const BlockTable& blockNumber,
                        const BlockTable& transposeFlag, const Basis& v, Basis& w)
{
    for (int q = 0; q < n; ++q)
        for (int e = 0; e < k; ++e) {
            double sum = 0.0;
            for (int s = 0; s < n; ++s)
                for (int c = 0; c < n; ++c) {
                    int b = blockNumber[s][r];
                    // A flagged block is stored as (r, s) and is read as it stands; otherwise the
                    // stored block is (s, r) and its indices are swapped.
                    double g = transposeFlag[s][r] == 1 ? double(inverseBlocks[b][q][c])
                                                        : double(inverseBlocks[b][c][q]);
                    sum = sum + g * v[e][c][s];
                }
            w[e][q][r] = sum;
        }
}

// Replaces v by k combinations of w, where w is the inverse applied to v. Z = A B^-1 represents
// the operator in the span of w, and power iteration on its rows finds the coefficients. The new v
// is not normalized.
void RayleighRitzStep(Basis& v, const Basis& w, int n, int k)
{
    double A[MAX_EIGEN][MAX_EIGEN], B[MAX_EIGEN][MAX_EIGEN], X[MAX_EIGEN][MAX_EIGEN], Y[MAX_EIGEN][MAX_EIGEN];
    double Z[MAX_EIGEN][MAX_EIGEN], Zn[MAX_EIGEN][MAX_EIGEN], I[MAX_EIGEN][MAX_EIGEN];
    double u[MAX_EIGEN], t[MAX_EIGEN], E[MAX_EIGEN][MAX_EIGEN];

    for (int a = 0; a < k; ++a)
        for (int b = 0; b < k; ++b) {
            double s = 0.0;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    s = s + v[a][i][j] * w[b][i][j];
            A[a][b] = s;
        }
    for (int a = 0; a < k; ++a)
        for (int b = 0; b < k; ++b) {
            double s = 0.0;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    s = s + w[a][i][j] * w[b][i][j];
            B[a][b] = s;
        }
    for (int r = 0; r < k; ++r)
        for (int c = 0; c < k; ++c) {
            X[r][c] = B[c][r];
            Y[r][c] = r == c ? 1.0 : 0.0;
            I[r][c] = r == c ? 1.0 : 0.0;
        }
    GaussJordanInverse(&X[0][0], &Y[0][0], k, MAX_EIGEN);
    for (int a = 0; a < k; ++a)
        for (int b = 0; b < k; ++b) {
            double s = 0.0;
            for (int x = 0; x < k; ++x)
                s = s + A[a][x] * Y[x][b];
            Z[a][b] = s;
        }
    for (int r = 0; r < k; ++r) {
        double s = 0.0;
        for (int c = 0; c < k; ++c)
            s = s + Z[r][c] * Z[r][c];
        double len = std::sqrt(s);
        for (int c = 0; c < k; ++c)
            Zn[r][c] = Z[r][c] / len;
    }
    // Starts from the unit vector whose row of Z points most nearly along it. A row (0.6, 0.8) at
    // r = 0 scores 0.16 + 0.64 = 0.8. Ties keep the earlier row.
    double best = 100000.0;
    int seed = 0; // stays row 0 when no distance compares below the minimum (all non-numbers)
    for (int r = 0; r < k; ++r) {
        double d = 0.0;
        for (int c = 0; c < k; ++c)
            d = d + (Zn[r][c] - I[r][c]) * (Zn[r][c] - I[r][c]);
        if (best > d) {
            best = d;
            seed = r;
        }
    }
    for (int i = 0; i < k; ++i) {
        for (int x = 0; x < k; ++x)
            u[x] = x == seed ? 1.0 : 0.0;
        // A fixed number of steps with no convergence test; normalizing at each step keeps the
        // length from growing or vanishing.
        for (int step = 0; step < 800; ++step) {
            for (int m = 0; m < k; ++m) {
                double s = 0.0;
                for (int x = 0; x < k; ++x)
                    s = s + u[x] * Z[x][m];
                t[m] = s;
            }
            // Removing the directions already found must happen at every step, or rounding would
            // let the dominant one grow back. Each projection uses t as reduced by the previous
            // ones.
            for (int e = 0; e < i; ++e) {
                double p = 0.0;
                for (int x = 0; x < k; ++x)
                    p = p + t[x] * E[e][x];
                for (int x = 0; x < k; ++x)
                    t[x] = t[x] - p * E[e][x];
            }
            double s = 0.0;
            for (int x = 0; x < k; ++x)
                s = s + t[x] * t[x];
            double len = std::sqrt(s);
            for (int x = 0; x < k; ++x)
                t[x] = t[x] / len;
            for (int x = 0; x < k; ++x)
                u[x] = t[x];
        }
        double s = 0.0;
        for (int x = 0; x < k; ++x)
            s = s + u[x] * u[x];
        double len = std::sqrt(s);
        for (int x = 0; x < k; ++x)
            E[i][x] = u[x] / len;
    }
    // The old v is no longer needed once A is formed, so it can be overwritten from w alone.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int a = 0; a < k; ++a) {
                double s = 0.0;
                for (int m = 0; m < k; ++m)
                    s = s + E[a][m] * w[m][i][j];
                v[a][i][j] = s;
            }
}

} // namespace literal

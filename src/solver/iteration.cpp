// SPDX-License-Identifier: GPL-3.0-or-later
// The numeric steps of one pass. The product W = G V carries the cost of a pass (K N^4
// multiply-adds, reading the whole float store), so it runs on register tiles: every
// output W_k(q, r) has its own accumulator and takes its terms in the order s = 0 ... N-1,
// c = 0 ... N-1, as the plain loop does. Lanes run over q; each stored block is read as
// float and widened in registers as the tiles take it (blocks read across are first
// transposed, still in float), and every widened value serves all K vectors.
// Shared out, the product goes by block rows, each slot reading the blocks its rows need,
// so every stored block off the diagonal is read twice. On one slot it goes by stored
// blocks instead, each read once for both rows it serves (below).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "solver/iteration.h"
#include "parallel/pool.h"
#include "parallel/simd.h"

using namespace veltrim::detail;

using namespace simd;

void BuildBlockTables(int n, BlockTable& blockNumber, BlockTable& transposeFlag)
{
    int count = 0;
    for (int a = 0; a < n; ++a)
        for (int b = n - 1; b >= a; --b) {
            blockNumber[a][b] = count++;
            transposeFlag[a][b] = 0;
        }
    for (int a = 1; a < n; ++a)
        for (int b = 0; b < a; ++b) {
            transposeFlag[a][b] = 1;
            blockNumber[a][b] = blockNumber[b][a];
        }
}

void SetStartVectors(int n, int k, Basis& v)
{
    for (int e = 0; e < k; ++e)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                v[e][i][j] = double((i + n * j + e) % k);
}

// Sums over all cells run column by column, i outer and j inner; each vector is one task.
void NormalizeBasis(int n, int k, Basis& v)
{
    ParallelFor(k, SlotsFor(long(k) * n * n, 4 * MAX_SIDE * MAX_SIDE), [&](int, int e) {
        double s = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                s = s + v[e][i][j] * v[e][i][j];
        const double norm = std::sqrt(s);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                v[e][i][j] = v[e][i][j] / norm;
    });
}

void EstimateEnergies(int n, int k, const Basis& v, const CellMap& cell, const Block& diagonal,
                      const double (&couplingX)[MAX_SIDE][MAX_SIDE - 1], const Block& couplingY,
                      double (&energy)[MAX_EIGEN])
{
    // Cells that neither are nor touch a wall, the same for every state.
    static bool open[MAX_SIDE][MAX_SIDE];
    for (int j = 1; j <= n - 2; ++j)
        for (int i = 1; i <= n - 2; ++i)
            open[j][i] = cell[i][j] != CELL_WALL && cell[i - 1][j] != CELL_WALL && cell[i + 1][j] != CELL_WALL &&
                         cell[i][j - 1] != CELL_WALL && cell[i][j + 1] != CELL_WALL;
    const double threshold = 1.0 / double(n * n);
    ParallelFor(k, SlotsFor(long(k) * n * n, 2 * MAX_SIDE * MAX_SIDE), [&](int, int e) {
        const double (&x)[MAX_SIDE][MAX_SIDE] = v[k - 1 - e];
        double sum = 0.0;
        int count = 0;
        for (int j = 1; j <= n - 2; ++j)
            for (int i = 1; i <= n - 2; ++i) {
                // Not "<=": a non-number must not count either.
                if (!(x[i][j] * x[i][j] > threshold) || !open[j][i])
                    continue;
                const double h = couplingY[j][i] * x[i][j + 1] + couplingY[j - 1][i] * x[i][j - 1] +
                                 couplingX[j][i - 1] * x[i - 1][j] + couplingX[j][i] * x[i + 1][j] +
                                 diagonal[j][i] * x[i][j];
                ++count;
                sum = sum + h / x[i][j];
            }
        energy[e] = double((n + 1) * (n + 1)) * sum / double(count) * 0.10132118364233778;
    });
}

namespace {

constexpr int PAD = PaddedSide(MAX_SIDE);
constexpr int MAX_VECTORS = PAD / LANES;

// The basis regrouped per lattice row s and column c, all K values together, so the tiles
// broadcast V_k(c, s) from one place. Rebuilt at row 0 of every product.
alignas(64) double g_basis[MAX_SIDE][MAX_SIDE][MAX_EIGEN];

using RowSums = double[MAX_EIGEN][PAD]; // the running sums W_k(q, r) of one row r, at [k][q]

// Work storage of one slot of the pool, for the row it has in hand.
struct RowWork {
    alignas(64) RowSums sums;
    alignas(64) float across[MAX_SIDE][PAD];   // a block read across, transposed: g(q, c) at [c][q]
    alignas(64) float safe[MAX_SIDE + 2][PAD]; // a block copied whole where reading ahead is not allowed
};
RowWork g_work[MAX_THREADS];

#if defined(__AVX512F__)
// across[c][q] = b[q][c], transposed in registers 8 rows by 16 columns at a time: two
// rounds of in-lane shuffles give 4 x 4 pieces, one two-source permute per pair of
// columns joins the pieces of rows 0-3 and 4-7. Slabs of 16 columns go first, so the rows
// the tiles read first are written first and the processor can start on them early.
// Lanes q >= n and columns c >= n take whatever lies beyond the block's last row or
// column: floats, so widened they are never denormal doubles, and their sums are never
// stored.
void TransposeBlock(int n, const float* b, int stride, float (&across)[MAX_SIDE][PAD])
{
    const int vectors = (n + LANES - 1) / LANES;
    for (int c0 = 0; c0 < n; c0 += 2 * LANES) {
        for (int q0 = 0; q0 < vectors * LANES; q0 += LANES) {
            VecF16 r[8], t[8], u[8];
            for (int l = 0; l < 8; ++l)
                r[l] = LoadF16(b + (q0 + l) * stride + c0);
            for (int l = 0; l < 8; l += 2) {
                t[l] = __builtin_shufflevector(r[l], r[l + 1], 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13,
                                               29);
                t[l + 1] = __builtin_shufflevector(r[l], r[l + 1], 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14,
                                                   30, 15, 31);
            }
            for (int h = 0; h < 8; h += 4) {
                u[h] = __builtin_shufflevector(t[h], t[h + 2], 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28,
                                               29);
                u[h + 1] = __builtin_shufflevector(t[h], t[h + 2], 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14,
                                                   15, 30, 31);
                u[h + 2] = __builtin_shufflevector(t[h + 1], t[h + 3], 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12,
                                                   13, 28, 29);
                u[h + 3] = __builtin_shufflevector(t[h + 1], t[h + 3], 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27,
                                                   14, 15, 30, 31);
            }
            // u[j] holds, in 128-bit lane L, column 4L + j of rows 0-3; u[j + 4] of rows 4-7.
            for (int j = 0; j < 4; ++j) {
                const VecF16 lo = __builtin_shufflevector(u[j], u[j + 4], 0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20,
                                                          21, 22, 23);
                const VecF16 hi = __builtin_shufflevector(u[j], u[j + 4], 8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14,
                                                          15, 28, 29, 30, 31);
                // Each half goes straight to memory (an extracting store needs no shuffle).
                const VecF halves[4] = {
                    __builtin_shufflevector(lo, lo, 0, 1, 2, 3, 4, 5, 6, 7),
                    __builtin_shufflevector(lo, lo, 8, 9, 10, 11, 12, 13, 14, 15),
                    __builtin_shufflevector(hi, hi, 0, 1, 2, 3, 4, 5, 6, 7),
                    __builtin_shufflevector(hi, hi, 8, 9, 10, 11, 12, 13, 14, 15),
                };
                for (int h = 0; h < 4; ++h)
                    if (c0 + 4 * h + j < n)
                        std::memcpy(&across[c0 + 4 * h + j][q0], &halves[h], sizeof halves[h]);
            }
        }
    }
}
#elif defined(__AVX__)
// across[c][q] = b[q][c], transposed in registers 4 rows by 8 columns at a time: two
// rounds of in-lane shuffles leave column j of the four rows in the low half of u[j] and
// column j + 4 in its high half, and each half goes straight to memory. Lanes q >= n and
// columns c >= n take whatever lies beyond the block's last row or column, as above.
void TransposeBlock(int n, const float* b, int stride, float (&across)[MAX_SIDE][PAD])
{
    const int vectors = (n + LANES - 1) / LANES;
    for (int c0 = 0; c0 < n; c0 += 2 * LANES) {
        for (int q0 = 0; q0 < vectors * LANES; q0 += LANES) {
            VecF16 r[4], t[4], u[4];
            for (int l = 0; l < 4; ++l)
                r[l] = LoadF16(b + (q0 + l) * stride + c0);
            t[0] = __builtin_shufflevector(r[0], r[1], 0, 8, 1, 9, 4, 12, 5, 13);
            t[1] = __builtin_shufflevector(r[0], r[1], 2, 10, 3, 11, 6, 14, 7, 15);
            t[2] = __builtin_shufflevector(r[2], r[3], 0, 8, 1, 9, 4, 12, 5, 13);
            t[3] = __builtin_shufflevector(r[2], r[3], 2, 10, 3, 11, 6, 14, 7, 15);
            u[0] = __builtin_shufflevector(t[0], t[2], 0, 1, 8, 9, 4, 5, 12, 13);
            u[1] = __builtin_shufflevector(t[0], t[2], 2, 3, 10, 11, 6, 7, 14, 15);
            u[2] = __builtin_shufflevector(t[1], t[3], 0, 1, 8, 9, 4, 5, 12, 13);
            u[3] = __builtin_shufflevector(t[1], t[3], 2, 3, 10, 11, 6, 7, 14, 15);
            for (int j = 0; j < 4; ++j) {
                const VecF halves[2] = {
                    __builtin_shufflevector(u[j], u[j], 0, 1, 2, 3),
                    __builtin_shufflevector(u[j], u[j], 4, 5, 6, 7),
                };
                for (int h = 0; h < 2; ++h)
                    if (c0 + 4 * h + j < n)
                        std::memcpy(&across[c0 + 4 * h + j][q0], &halves[h], sizeof halves[h]);
            }
        }
    }
}
#else
// across[c][q] = b[q][c], transposed in registers 2 rows by 4 columns at a time: one
// round of shuffles leaves columns j and j + 2 of the two rows in the halves of t[j].
// Lanes q >= n and columns c >= n take whatever lies beyond the block, as above.
void TransposeBlock(int n, const float* b, int stride, float (&across)[MAX_SIDE][PAD])
{
    const int vectors = (n + LANES - 1) / LANES;
    for (int c0 = 0; c0 < n; c0 += 2 * LANES) {
        for (int q0 = 0; q0 < vectors * LANES; q0 += LANES) {
            const VecF16 r0 = LoadF16(b + q0 * stride + c0);
            const VecF16 r1 = LoadF16(b + (q0 + 1) * stride + c0);
            const VecF16 t[2] = {__builtin_shufflevector(r0, r1, 0, 4, 1, 5), __builtin_shufflevector(r0, r1, 2, 6, 3, 7)};
            for (int j = 0; j < 2; ++j) {
                const VecF halves[2] = {__builtin_shufflevector(t[j], t[j], 0, 1), __builtin_shufflevector(t[j], t[j], 2, 3)};
                for (int h = 0; h < 2; ++h)
                    if (c0 + 2 * j + h < n)
                        std::memcpy(&across[c0 + 2 * j + h][q0], &halves[h], sizeof halves[h]);
            }
        }
    }
}
#endif

// While a block is worked on, the next one is fetched towards the cache, one line per
// step of c until all its lines are asked for.
struct Prefetch {
    const char* next;
    const char* end;
};

constexpr int CACHE_LINE = 64;

// Adds one block to the sums of QV vectors of q from q-vector v0, all K vectors: g holds
// g(q, c) at g[c * stride + q] as float, widened in registers as it is read; x[c] holds
// V_k(c, s) for the block's lattice row s.
template <int K, int QV>
void Tile(int n, const float* g, int stride, const double (*x)[MAX_EIGEN], RowSums& sums, int v0, Prefetch& pf)
{
    VecD acc[QV][K];
    for (int e = 0; e < K; ++e)
        for (int v = 0; v < QV; ++v)
            acc[v][e] = Load(&sums[e][(v0 + v) * LANES]);
    const float* col = g + v0 * LANES;
    const char* ahead = pf.next; // kept in a register, not written back every step
#pragma GCC unroll 2
    for (int c = 0; c < n; ++c) {
        VecD gv[QV];
        for (int v = 0; v < QV; ++v)
            gv[v] = Widen(LoadF(col + c * stride + v * LANES));
        if (ahead < pf.end) {
            __builtin_prefetch(ahead, 0, 2);
            ahead += CACHE_LINE;
        }
        for (int e = 0; e < K; ++e) {
            const double xe = x[c][e];
            for (int v = 0; v < QV; ++v)
                acc[v][e] = acc[v][e] + gv[v] * xe;
        }
    }
    pf.next = ahead;
    for (int e = 0; e < K; ++e)
        for (int v = 0; v < QV; ++v)
            Store(&sums[e][(v0 + v) * LANES], acc[v][e]);
}

// As many q-vectors per tile as leave the accumulators, the widened g and one broadcast
// value in registers.
constexpr int TileVectors(int k) { return std::max(1, std::min(MAX_VECTORS, (REGISTERS - 2) / (k + 1))); }

using TileFn = void (*)(int, const float*, int, const double (*)[MAX_EIGEN], RowSums&, int, Prefetch&);

template <int K, int... V>
constexpr std::array<TileFn, sizeof...(V)> TileTable(std::integer_sequence<int, V...>)
{
    return {&Tile<K, V + 1>...};
}

template <int K>
void AddBlock(int n, const float* g, int stride, const double (*x)[MAX_EIGEN], RowSums& sums, Prefetch& pf)
{
    constexpr int QV = TileVectors(K);
    static constexpr auto tiles = TileTable<K>(std::make_integer_sequence<int, QV>{});
    const int vectors = (n + LANES - 1) / LANES;
    for (int v0 = 0; v0 < vectors; v0 += QV)
        tiles[std::min(QV, vectors - v0) - 1](n, g, stride, x, sums, v0, pf);
}

using AddBlockFn = void (*)(int, const float*, int, const double (*)[MAX_EIGEN], RowSums&, Prefetch&);

template <int... K>
constexpr std::array<AddBlockFn, sizeof...(K)> AddBlockTable(std::integer_sequence<int, K...>)
{
    return {&AddBlock<K + 1>...};
}

constexpr auto g_addBlock = AddBlockTable(std::make_integer_sequence<int, MAX_EIGEN>{});

void RegroupBasis(int n, int k, const Basis& v)
{
    for (int e = 0; e < k; ++e)
        for (int c = 0; c < n; ++c)
            for (int s = 0; s < n; ++s)
                g_basis[s][c][e] = v[e][c][s];
}

// Where a block is read from: the store, or a padded copy when reading whole vectors
// could run past the blocks in use.
struct BlockView {
    const float* data;
    int stride;
};

BlockView Fetch(int n, const float* b, const float* storeEnd, float (&safe)[MAX_SIDE + 2][PAD])
{
    const int vectors = (n + LANES - 1) / LANES;
    const int rowsRead = vectors * LANES;                                      // across
    const int colsRead = (n + 2 * LANES - 1) / (2 * LANES) * (2 * LANES); // across; down reads fewer
    if (b + (rowsRead - 1) * MAX_SIDE + colsRead <= storeEnd)
        return {b, MAX_SIDE};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < PAD; ++x)
            safe[y][x] = x < n ? b[y * MAX_SIDE + x] : 0.0f;
    for (int y = n; y < rowsRead; ++y)
        for (int x = 0; x < PAD; ++x)
            safe[y][x] = 0.0f;
    return {&safe[0][0], PAD};
}

Prefetch Ahead(int n, const float* next)
{
    Prefetch pf{reinterpret_cast<const char*>(next), nullptr};
    if (next)
        pf.end = reinterpret_cast<const char*>(next + n * MAX_SIDE);
    return pf;
}

void ClearSums(int k, RowSums& sums)
{
    for (int e = 0; e < k; ++e)
        for (int q = 0; q < PAD; ++q)
            sums[e][q] = 0.0;
}

void StoreRow(int n, int k, int r, const RowSums& sums, Basis& w)
{
    for (int e = 0; e < k; ++e)
        for (int q = 0; q < n; ++q)
            w[e][q][r] = sums[e][q];
}

// Block row r of W = G V from the regrouped basis, in the work storage of one slot.
void ProductRow(int n, int k, int r, const FloatBlock* inverseBlocks, const BlockTable& blockNumber,
                const BlockTable& transposeFlag, Basis& w, RowWork& work)
{
    const float* storeEnd = &inverseBlocks[n * (n + 1) / 2][0][0];
    const AddBlockFn addBlock = g_addBlock[k - 1];
    ClearSums(k, work.sums);
    for (int s = 0; s < n; ++s) {
        BlockView b = Fetch(n, &inverseBlocks[blockNumber[s][r]][0][0], storeEnd, work.safe);
        if (transposeFlag[s][r] == 1) {
            TransposeBlock(n, b.data, b.stride, work.across);
            b = {&work.across[0][0], PAD};
        }
        // The next block of this row, or the first of the next row.
        const float* next = nullptr;
        if (s + 1 < n)
            next = &inverseBlocks[blockNumber[s + 1][r]][0][0];
        else if (r + 1 < n)
            next = &inverseBlocks[blockNumber[0][r + 1]][0][0];
        Prefetch pf = Ahead(n, next);
        addBlock(n, b.data, b.stride, g_basis[s], work.sums, pf);
    }
    StoreRow(n, k, r, work.sums, w);
}

// The running sums of every row at once, for the product on one slot.
alignas(64) RowSums g_rowSums[MAX_SIDE];

// True when the tables are the ones BuildBlockTables makes: block (a, b) with a <= b is
// read down in row b and across in row a, the pairing the product on one slot relies on.
bool PairedTables(int n, const BlockTable& blockNumber, const BlockTable& transposeFlag)
{
    for (int a = 0; a < n; ++a)
        for (int b = a; b < n; ++b)
            if (transposeFlag[a][b] != 0 || transposeFlag[b][a] != (a < b ? 1 : 0) ||
                blockNumber[b][a] != blockNumber[a][b])
                return false;
    return true;
}

// W = G V on the calling thread, stored block by stored block: block (a, b), a <= b,
// adds term s = a to row b (read down) and, off the diagonal, term s = b to row a (read
// across, from the copy still in cache). Taking a = 0 ... N-1 and b = a ... N-1 in turn
// gives every row its terms in the order s = 0 ... N-1 all the same: row r gets s < r one
// a at a time, then s = r ... N-1 in its own turn of a. Row a is complete when its turn ends.
// The turns shrink as a grows, so the rows are reported by the work done, row r once r
// rows' worth of blocks (N each) have been added, and the bar keeps its even pace.
void PairedProduct(int n, int k, const FloatBlock* inverseBlocks, const BlockTable& blockNumber, Basis& w,
                   ProductProgress* progress)
{
    RowWork& work = g_work[0];
    const float* storeEnd = &inverseBlocks[n * (n + 1) / 2][0][0];
    const AddBlockFn addBlock = g_addBlock[k - 1];
    for (int r = 0; r < n; ++r)
        ClearSums(k, g_rowSums[r]);
    int added = 0, reported = 0;
    for (int a = 0; a < n; ++a) {
        for (int b = a; b < n; ++b) {
            for (; progress && reported < n && added >= reported * n; ++reported)
                progress->RowBegun(reported);
            added += b > a ? 2 : 1;
            const BlockView down = Fetch(n, &inverseBlocks[blockNumber[a][b]][0][0], storeEnd, work.safe);
            // The next block of this turn, or the diagonal block of the next.
            const float* next = nullptr;
            if (b + 1 < n)
                next = &inverseBlocks[blockNumber[a][b + 1]][0][0];
            else if (a + 1 < n)
                next = &inverseBlocks[blockNumber[a + 1][a + 1]][0][0];
            Prefetch pf = Ahead(n, next);
            addBlock(n, down.data, down.stride, g_basis[a], g_rowSums[b], pf);
            if (b > a) {
                TransposeBlock(n, down.data, down.stride, work.across);
                addBlock(n, &work.across[0][0], PAD, g_basis[b], g_rowSums[a], pf);
            }
        }
        StoreRow(n, k, a, g_rowSums[a], w);
    }
}

struct {
    const Basis* v = nullptr;
    int n = 0, k = 0, row = -1;
} g_basisOf;

} // namespace

void MultiplyInverseRow(int n, int k, int r, const FloatBlock* inverseBlocks, const BlockTable& blockNumber,
                        const BlockTable& transposeFlag, const Basis& v, Basis& w)
{
    // The regrouped basis serves every row of one product; any call that does not go on
    // from the previous row of the same product regroups it afresh.
    if (r == 0 || g_basisOf.v != &v || g_basisOf.n != n || g_basisOf.k != k || g_basisOf.row != r - 1)
        RegroupBasis(n, k, v);
    g_basisOf = {&v, n, k, r};

    ProductRow(n, k, r, inverseBlocks, blockNumber, transposeFlag, w, g_work[0]);
}

void MultiplyInverse(int n, int k, const FloatBlock* inverseBlocks, const BlockTable& blockNumber,
                     const BlockTable& transposeFlag, const Basis& v, Basis& w, ProductProgress* progress)
{
    RegroupBasis(n, k, v);
    g_basisOf = {};
    // One row is K N^2 multiply-adds; a slot should get at least a few rows' worth.
    const int slots = SlotsFor(long(k) * n * n * n * n, 3L * k * n * n * MAX_SIDE);
    if (slots == 1 && PairedTables(n, blockNumber, transposeFlag)) {
        PairedProduct(n, k, inverseBlocks, blockNumber, w, progress);
        return;
    }
    TaskCounter rows(n);
    int reported = 0;
    auto task = [&](int slot) {
        for (;;) {
            const int r = rows.Next();
            // Slot 0 is the calling thread: it reports every row begun so far, this one
            // included, before it works on it, and the rest once all are handed out.
            if (slot == 0 && progress) {
                const int begun = r < 0 ? n : r + 1;
                while (reported < begun)
                    progress->RowBegun(reported++);
            }
            if (r < 0)
                return;
            ProductRow(n, k, r, inverseBlocks, blockNumber, transposeFlag, w, g_work[slot]);
        }
    };
    Workers().Share(slots, task);
}

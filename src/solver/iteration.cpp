// The numeric steps of one pass. The product W = G V carries the cost of a pass (K N^4
// multiply-adds, reading the whole float store), so it runs on register tiles: every
// output W_k(q, r) has its own accumulator and takes its terms in the order s = 0 ... N-1,
// c = 0 ... N-1, as the plain loop does. Lanes run over q; each stored block is widened to
// double once (and transposed where it is read across) and then serves all K vectors.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "solver/iteration.h"
#include "solver/simd.h"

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

// Sums over all cells run column by column, i outer and j inner; the K sums are
// independent and are carried side by side.
void NormalizeBasis(int n, int k, Basis& v)
{
    double s[MAX_EIGEN] = {};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int e = 0; e < k; ++e)
                s[e] = s[e] + v[e][i][j] * v[e][i][j];
    for (int e = 0; e < k; ++e) {
        const double norm = std::sqrt(s[e]);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                v[e][i][j] = v[e][i][j] / norm;
    }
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
    for (int e = 0; e < k; ++e) {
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
    }
}

namespace {

constexpr int PAD = PaddedSide(MAX_SIDE);
constexpr int MAX_VECTORS = PAD / LANES;

typedef long long VecMask __attribute__((vector_size(64)));

// The basis regrouped per lattice row s and column c, all K values together, so the tiles
// broadcast V_k(c, s) from one place. Rebuilt at row 0 of every product.
double g_basis[MAX_SIDE][MAX_SIDE][MAX_EIGEN];
struct {
    const Basis* v = nullptr;
    int n = 0, k = 0, row = -1;
} g_basisOf;

alignas(64) double g_block[MAX_SIDE][PAD]; // g(q, c) of the block in use, at [c][q]
alignas(64) double g_acc[MAX_EIGEN][PAD];  // the running sums of the row, at [k][q]
alignas(64) float g_safe[MAX_SIDE + 1][PAD]; // a block copied whole where reading ahead is not allowed

// Lanes q >= n hold whatever lay beyond the block; they are cleared so no stray value
// (a denormal, say) slows the arithmetic down. Their results are never used.
VecMask LaneMask(int n, int q0)
{
    VecMask m;
    for (int l = 0; l < LANES; ++l)
        m[l] = q0 + l < n ? -1LL : 0LL;
    return m;
}

inline VecD Masked(VecD g, VecMask m) { return (VecD)((VecMask)g & m); }

// g_block[c][q] = b[c][q], widened.
void WidenBlock(int n, const float* b, int stride)
{
    const int vectors = (n + LANES - 1) / LANES;
    const VecMask last = LaneMask(n, (vectors - 1) * LANES);
    for (int c = 0; c < n; ++c) {
        const float* row = b + c * stride;
        for (int v = 0; v < vectors - 1; ++v)
            Store(&g_block[c][v * LANES], Widen(LoadF(row + v * LANES)));
        Store(&g_block[c][(vectors - 1) * LANES], Masked(Widen(LoadF(row + (vectors - 1) * LANES)), last));
    }
}

// g_block[c][q] = b[q][c], widened: 8 x 8 tiles transposed in registers.
void WidenBlockTransposed(int n, const float* b, int stride)
{
    const int vectors = (n + LANES - 1) / LANES;
    for (int q0 = 0; q0 < vectors * LANES; q0 += LANES) {
        const VecMask mask = LaneMask(n, q0);
        for (int c0 = 0; c0 < n; c0 += LANES) {
            VecF r[8];
            for (int l = 0; l < 8; ++l)
                r[l] = LoadF(b + (q0 + l) * stride + c0);
            VecF t[8], u[8], col[8];
            for (int l = 0; l < 8; l += 2) {
                t[l] = __builtin_shufflevector(r[l], r[l + 1], 0, 8, 1, 9, 4, 12, 5, 13);
                t[l + 1] = __builtin_shufflevector(r[l], r[l + 1], 2, 10, 3, 11, 6, 14, 7, 15);
            }
            for (int h = 0; h < 8; h += 4) {
                u[h] = __builtin_shufflevector(t[h], t[h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
                u[h + 1] = __builtin_shufflevector(t[h], t[h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
                u[h + 2] = __builtin_shufflevector(t[h + 1], t[h + 3], 0, 1, 8, 9, 4, 5, 12, 13);
                u[h + 3] = __builtin_shufflevector(t[h + 1], t[h + 3], 2, 3, 10, 11, 6, 7, 14, 15);
            }
            for (int l = 0; l < 4; ++l) {
                col[l] = __builtin_shufflevector(u[l], u[l + 4], 0, 1, 2, 3, 8, 9, 10, 11);
                col[l + 4] = __builtin_shufflevector(u[l], u[l + 4], 4, 5, 6, 7, 12, 13, 14, 15);
            }
            const int cols = std::min(LANES, n - c0);
            for (int l = 0; l < cols; ++l)
                Store(&g_block[c0 + l][q0], Masked(Widen(col[l]), mask));
        }
    }
}

// While a block is worked on, the next one is fetched from memory: each tile asks for its
// share of the next block's cache lines, one or two per step of c.
struct Prefetch {
    const char* next;   // the next block's first byte, or null
    int linesPerStep;
    int linesPerTile;
};

constexpr int CACHE_LINE = 64;
constexpr int BLOCK_LINES = int(sizeof(FloatBlock)) / CACHE_LINE + 1;

// Adds block s of the row to the sums of QV vectors of q from q-vector v0, all K vectors.
template <int K, int QV>
void Tile(int n, int s, int v0, const Prefetch& pf, int tile)
{
    const char* ahead = pf.next ? pf.next + tile * pf.linesPerTile * CACHE_LINE : nullptr;
    VecD acc[QV][K];
    for (int e = 0; e < K; ++e)
        for (int v = 0; v < QV; ++v)
            acc[v][e] = Load(&g_acc[e][(v0 + v) * LANES]);
    for (int c = 0; c < n; ++c) {
        VecD g[QV];
        for (int v = 0; v < QV; ++v)
            g[v] = Load(&g_block[c][(v0 + v) * LANES]);
        if (ahead && c * pf.linesPerStep < pf.linesPerTile)
            for (int l = 0; l < pf.linesPerStep; ++l)
                __builtin_prefetch(ahead + (c * pf.linesPerStep + l) * CACHE_LINE, 0, 2);
        const double* x = g_basis[s][c];
        for (int e = 0; e < K; ++e) {
            const double xe = x[e];
            for (int v = 0; v < QV; ++v)
                acc[v][e] = acc[v][e] + g[v] * xe;
        }
    }
    for (int e = 0; e < K; ++e)
        for (int v = 0; v < QV; ++v)
            Store(&g_acc[e][(v0 + v) * LANES], acc[v][e]);
}

// As many q-vectors per tile as leave the accumulators in registers (32 vector registers).
constexpr int TileVectors(int k) { return std::min(MAX_VECTORS, 31 / (k + 1)); }

using TileFn = void (*)(int, int, int, const Prefetch&, int);

template <int K, int... V>
constexpr std::array<TileFn, sizeof...(V)> TileTable(std::integer_sequence<int, V...>)
{
    return {&Tile<K, V + 1>...};
}

template <int K>
void AddBlock(int n, int s, const float* next)
{
    constexpr int QV = TileVectors(K);
    static constexpr auto tiles = TileTable<K>(std::make_integer_sequence<int, QV>{});
    const int vectors = (n + LANES - 1) / LANES;
    const int count = (vectors + QV - 1) / QV;
    Prefetch pf{reinterpret_cast<const char*>(next), 0, 0};
    pf.linesPerTile = (BLOCK_LINES + count - 1) / count;
    pf.linesPerStep = (pf.linesPerTile + n - 1) / n;
    for (int v0 = 0, tile = 0; v0 < vectors; v0 += QV, ++tile)
        tiles[std::min(QV, vectors - v0) - 1](n, s, v0, pf, tile);
}

template <int... K>
constexpr std::array<void (*)(int, int, const float*), sizeof...(K)> AddBlockTable(std::integer_sequence<int, K...>)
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

} // namespace

void MultiplyInverseRow(int n, int k, int r, const FloatBlock* inverseBlocks, const BlockTable& blockNumber,
                        const BlockTable& transposeFlag, const Basis& v, Basis& w)
{
    // The regrouped basis serves every row of one product; any call that does not go on
    // from the previous row of the same product regroups it afresh.
    if (r == 0 || g_basisOf.v != &v || g_basisOf.n != n || g_basisOf.k != k || g_basisOf.row != r - 1)
        RegroupBasis(n, k, v);
    g_basisOf = {&v, n, k, r};

    const int vectors = (n + LANES - 1) / LANES;
    for (int e = 0; e < k; ++e)
        for (int q = 0; q < vectors * LANES; ++q)
            g_acc[e][q] = 0.0;

    // Reading a whole vector may run past the last row of a block; only the last blocks
    // in use could run past the store, and those are copied first.
    const float* storeEnd = &inverseBlocks[n * (n + 1) / 2][0][0];
    for (int s = 0; s < n; ++s) {
        const float* b = &inverseBlocks[blockNumber[s][r]][0][0];
        const bool across = transposeFlag[s][r] == 1;
        const int rowsRead = across ? vectors * LANES : n;
        int stride = MAX_SIDE;
        if (b + (rowsRead - 1) * MAX_SIDE + vectors * LANES > storeEnd) {
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < PAD; ++x)
                    g_safe[y][x] = x < n ? b[y * MAX_SIDE + x] : 0.0f;
            for (int y = n; y < rowsRead; ++y)
                for (int x = 0; x < PAD; ++x)
                    g_safe[y][x] = 0.0f;
            b = &g_safe[0][0];
            stride = PAD;
        }
        if (across)
            WidenBlockTransposed(n, b, stride);
        else
            WidenBlock(n, b, stride);
        // The next block of this row, or the first of the next row.
        const float* next = nullptr;
        if (s + 1 < n)
            next = &inverseBlocks[blockNumber[s + 1][r]][0][0];
        else if (r + 1 < n)
            next = &inverseBlocks[blockNumber[0][r + 1]][0][0];
        g_addBlock[k - 1](n, s, next);
    }
    for (int e = 0; e < k; ++e)
        for (int q = 0; q < n; ++q)
            w[e][q][r] = g_acc[e][q];
}

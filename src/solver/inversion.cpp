// SPDX-License-Identifier: GPL-3.0-or-later
// Block inversion of the lattice Hamiltonian. The backward phase is two chains of dense
// N x N products per block row (about N^5 multiply-adds in all), so the products run on
// register tiles: each output element keeps its own accumulator and takes its terms in
// the order t = 0 ... N-1, one rounded product and one rounded sum at a time, exactly as
// the plain triple loop would; the tiles only decide which elements are worked on together.
#include <algorithm>
#include <atomic>
#include <thread>
#include <array>
#include <cstring>
#include <utility>

#include "solver/inversion.h"
#include "parallel/pool.h"
#include "parallel/simd.h"

using namespace veltrim::detail;

using namespace simd;

namespace {

constexpr int PAD = PaddedSide(MAX_SIDE);
// Tile shape: TILE_ROWS x TILE_VECTORS accumulators plus the row of b and one broadcast
// value of a fit the register file.
constexpr int TILE_ROWS = REGISTERS == 32 ? 8 : 4;
constexpr int TILE_VECTORS = REGISTERS == 32 ? 3 : 2;

// Work storage of the inversion (one inversion at a time, on one thread).
// The right-hand factors V(j) and E(j) of the backward phase, padded with zeros beyond
// column N; each serves every block row.
alignas(64) double g_rightV[MAX_SIDE][MAX_SIDE][PAD];
alignas(64) double g_rightE[MAX_SIDE][MAX_SIDE][PAD];

// Work storage of one slot of the pool for the block row it has in hand: the chain
// P(j), padded (the chain array itself ends up holding P(j) = V(j) of block row j for
// every j, the last row that writes it; the products in between live here and never
// travel to it), G(i, m + 1) as stored, widened back to double, and the product
// G(i, m + 1) E(m + 1). Pages of slots that never run are never touched.
struct RowWork {
    alignas(64) double chain[MAX_SIDE][MAX_SIDE][PAD];
    alignas(64) double left[MAX_SIDE][PAD];
    alignas(64) double product[MAX_SIDE][PAD];
};
RowWork g_rowWork[MAX_THREADS];
Block g_T, g_A, g_R;

// Memory a product asks for while it runs, a few cache lines per tile: the matrix the next
// product reads, the chain block the next store reads, the block the next store writes.
constexpr int STREAMS = 3;
constexpr int LINE = 64;

struct Stream {
    const char* at = nullptr; // next line to ask for
    int lines = 0;            // lines of it still to ask for
    bool write = false;
};

struct Fetch {
    Stream stream[STREAMS];
};

// One tile of c = a * b: MR rows from r0 of a (rows lda apart), NV vectors of columns of b
// and c (rows PAD apart). SUBTRACT forms the sum by subtracting every product from 0.0.
// The first steps of t each ask for one cache line of every stream with lines left in its
// share, so the requests are spread out instead of queueing up in a burst.
template <int MR, int NV, bool SUBTRACT>
void Tile(int n, const double* a, int lda, const double* b, double* c, const Fetch& share)
{
    VecD acc[MR][NV];
    for (int r = 0; r < MR; ++r)
        for (int v = 0; v < NV; ++v)
            acc[r][v] = VecD{};
    const char* read0 = share.stream[0].at;
    const char* read1 = share.stream[1].at;
    const char* write2 = share.stream[2].at;
    const int n0 = share.stream[0].lines, n1 = share.stream[1].lines, n2 = share.stream[2].lines;
    for (int t = 0; t < n; ++t) {
        VecD bt[NV];
        for (int v = 0; v < NV; ++v)
            bt[v] = Load(b + t * PAD + v * LANES);
        if (t < n0)
            __builtin_prefetch(read0 + t * LINE, 0, 2);
        if (t < n1)
            __builtin_prefetch(read1 + t * LINE, 0, 2);
        if (t < n2)
            __builtin_prefetch(write2 + t * LINE, 1, 2);
        for (int r = 0; r < MR; ++r) {
            const double x = a[r * lda + t];
            for (int v = 0; v < NV; ++v) {
                if constexpr (SUBTRACT)
                    acc[r][v] = acc[r][v] - x * bt[v];
                else
                    acc[r][v] = acc[r][v] + x * bt[v];
            }
        }
    }
    for (int r = 0; r < MR; ++r)
        for (int v = 0; v < NV; ++v)
            Store(c + r * PAD + v * LANES, acc[r][v]);
}

using TileFn = void (*)(int, const double*, int, const double*, double*, const Fetch&);

template <bool SUBTRACT, int... R>
constexpr auto TileRow(std::integer_sequence<int, R...>, auto nv)
{
    return std::array<TileFn, sizeof...(R)>{&Tile<R + 1, decltype(nv)::value, SUBTRACT>...};
}

template <bool SUBTRACT, int... V>
constexpr auto TileTable(std::integer_sequence<int, V...>)
{
    using Rows = std::make_integer_sequence<int, TILE_ROWS>;
    return std::array<std::array<TileFn, TILE_ROWS>, sizeof...(V)>{
        TileRow<SUBTRACT>(Rows{}, std::integral_constant<int, V + 1>{})...};
}

template <bool SUBTRACT>
struct Tiles {
    static constexpr auto byRows = TileTable<SUBTRACT>(std::make_integer_sequence<int, TILE_VECTORS>{});
};

// What to fetch during a product: whole padded double matrices and one float block.
Stream Matrix(const double (*m)[PAD], int n)
{
    return {reinterpret_cast<const char*>(m), m ? n * PAD * int(sizeof(double)) / LINE : 0, false};
}

Stream Written(const FloatBlock* b, int n)
{
    return {reinterpret_cast<const char*>(b), b ? (n * MAX_SIDE * int(sizeof(float)) + LINE - 1) / LINE : 0, true};
}

// product = a * b (or its negation, formed by subtraction), rows 0 ... n-1, while the
// streams in `fetch` are asked for, shared out evenly over the tiles.
template <bool SUBTRACT>
void Multiply(int n, const double* a, int lda, const double (&b)[MAX_SIDE][PAD], double (&product)[MAX_SIDE][PAD],
              Fetch fetch)
{
    const int vectors = (n + LANES - 1) / LANES;
    const int tiles = (vectors + TILE_VECTORS - 1) / TILE_VECTORS * ((n + TILE_ROWS - 1) / TILE_ROWS);
    int perTile[STREAMS];
    for (int k = 0; k < STREAMS; ++k)
        perTile[k] = std::min(n, (fetch.stream[k].lines + tiles - 1) / tiles);
    for (int v0 = 0; v0 < vectors; v0 += TILE_VECTORS) {
        const int nv = std::min(TILE_VECTORS, vectors - v0);
        for (int r0 = 0; r0 < n; r0 += TILE_ROWS) {
            const int mr = std::min(TILE_ROWS, n - r0);
            Fetch share;
            for (int k = 0; k < STREAMS; ++k) {
                Stream& whole = fetch.stream[k];
                share.stream[k] = {whole.at, std::min(perTile[k], whole.lines), whole.write};
                whole.lines -= share.stream[k].lines;
                if (whole.at)
                    whole.at += share.stream[k].lines * LINE;
            }
            Tiles<SUBTRACT>::byRows[nv - 1][mr - 1](n, a + r0 * lda, lda, &b[0][v0 * LANES],
                                                     &product[r0][v0 * LANES], share);
        }
    }
}

void Pad(int n, const Block& m, double (&padded)[MAX_SIDE][PAD])
{
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            padded[r][c] = m[r][c];
        for (int c = n; c < PaddedSide(n); ++c)
            padded[r][c] = 0.0;
    }
}

// G(i, m) = (P(m) - product) / C(m), column by column, rounded to float; left keeps it
// widened for the next block. Dividing by a coupling of exactly +1 or -1 gives the same
// double as multiplying by it (both exact, a non-number passed on unchanged), so every
// column is first multiplied, in whole vectors, and then the wall columns, whose coupling
// is neither, are divided one by one. Lanes beyond column N multiply by 1.0 and are stored
// only to left, which never reads them.
void StoreBlock(int n, const double (&chain)[MAX_SIDE][PAD], const double* coupling, FloatBlock& block, RowWork& work)
{
    alignas(64) double unit[PAD];
    for (int c = 0; c < PAD; ++c)
        unit[c] = c < n ? coupling[c] : 1.0;
    const int vectors = (n + LANES - 1) / LANES;
    const int whole = n / LANES;
    for (int r = 0; r < n; ++r) {
        for (int v = 0; v < vectors; ++v) {
            const int c = v * LANES;
            const VecD t = Load(&chain[r][c]) - Load(&work.product[r][c]);
            const VecF g = __builtin_convertvector(t * Load(&unit[c]), VecF);
            if (v < whole)
                std::memcpy(&block[r][c], &g, sizeof g);
            else
                for (int l = 0; l < n - c; ++l)
                    block[r][c + l] = g[l];
            Store(&work.left[r][c], Widen(g));
        }
    }
    for (int c = 0; c < n; ++c)
        if (coupling[c] != 1.0 && coupling[c] != -1.0)
            for (int r = 0; r < n; ++r) {
                const float g = float((chain[r][c] - work.product[r][c]) / coupling[c]);
                block[r][c] = g;
                work.left[r][c] = double(g);
            }
}

// T = S(k): minus the correction, plus the tridiagonal block H(k, k).
void SchurComplement(int n, int k, const Block& diagonal, const double (&couplingX)[MAX_SIDE][MAX_SIDE - 1],
                     const Block& correction)
{
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            g_T[r][c] = -correction[r][c];
    for (int r = 0; r < n; ++r)
        g_T[r][r] = diagonal[k][r] + g_T[r][r];
    for (int r = 0; r < n - 1; ++r) {
        g_T[r + 1][r] = couplingX[k][r] + g_T[r + 1][r];
        g_T[r][r + 1] = couplingX[k][r] + g_T[r][r + 1];
    }
}

// to[r][c] = scale[r] * from[c][r] (scale null: 1, no multiply), in 8 x 8 pieces so the
// column read stays within a few cache lines.
void Transpose(int n, const Block& from, Block& to, const double* scale)
{
    constexpr int PIECE = 8;
    for (int r0 = 0; r0 < n; r0 += PIECE)
        for (int c0 = 0; c0 < n; c0 += PIECE) {
            const int r1 = std::min(n, r0 + PIECE), c1 = std::min(n, c0 + PIECE);
            for (int r = r0; r < r1; ++r)
                for (int c = c0; c < c1; ++c)
                    to[r][c] = scale ? scale[r] * from[c][r] : from[c][r];
        }
}

// inverse = m^-1, by eliminating the transpose of m and transposing the result back;
// g_R keeps the eliminated inverse.
void InvertTransposed(int n, const Block& m, Block& inverse)
{
    Transpose(n, m, g_A, nullptr);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            g_R[r][c] = r == c ? 1.0 : 0.0;
    GaussJordanInverse(&g_A[0][0], &g_R[0][0], n, MAX_SIDE);
    Transpose(n, g_R, inverse, nullptr);
}

// The matrix being eliminated and the one becoming its inverse, padded with zeros to
// whole vectors, so every row operation runs on whole vectors. Where a row operation
// covers only part of its first or last vector, the lanes outside keep their value
// (a select, not a product with zero, which a non-number would spoil).
alignas(64) double g_elim[MAX_SIDE][PAD];
alignas(64) double g_rows[MAX_SIDE][PAD];


template <int NV>
void Eliminate(int n)
{
    const VecMask LANE_INDEX = LaneIndex();
    for (int p = 0; p < n; ++p) {
        const int first = p / LANES; // vector holding column p
        const VecMask fromP = LANE_INDEX + first * LANES >= p;
        const VecMask upToP = LANE_INDEX + first * LANES <= p;
        const double* ap = g_elim[p];
        const double* rp = g_rows[p];
        for (int q = n - 1; q >= p + 1; --q) {
            double* aq = g_elim[q];
            double* rq = g_rows[q];
            const double f = aq[p] / ap[p];
            {
                const VecD old = Load(aq + first * LANES);
                Store(aq + first * LANES, fromP ? old - f * Load(ap + first * LANES) : old);
            }
            for (int v = first + 1; v < NV; ++v)
                Store(aq + v * LANES, Load(aq + v * LANES) - f * Load(ap + v * LANES));
            for (int v = 0; v < first; ++v)
                Store(rq + v * LANES, Load(rq + v * LANES) - f * Load(rp + v * LANES));
            {
                const VecD old = Load(rq + first * LANES);
                Store(rq + first * LANES, upToP ? old - f * Load(rp + first * LANES) : old);
            }
        }
        double* apw = g_elim[p];
        double* rpw = g_rows[p];
        const VecD d = Splat(apw[p]);
        {
            const VecD old = Load(apw + first * LANES);
            Store(apw + first * LANES, fromP ? old / d : old);
        }
        for (int v = first + 1; v < NV; ++v)
            Store(apw + v * LANES, Load(apw + v * LANES) / d);
        for (int v = 0; v < first; ++v)
            Store(rpw + v * LANES, Load(rpw + v * LANES) / d);
        {
            const VecD old = Load(rpw + first * LANES);
            Store(rpw + first * LANES, upToP ? old / d : old);
        }
    }
    // Back substitution, row by row from the bottom: row q takes the finished rows
    // m = n-1 down to q+1 in the same order as the column sweep would give them, held in
    // registers while it does.
    for (int q = n - 2; q >= 0; --q) {
        VecD row[NV];
        for (int v = 0; v < NV; ++v)
            row[v] = Load(&g_rows[q][v * LANES]);
        for (int m = n - 1; m > q; --m) {
            const double f = g_elim[q][m];
            for (int v = 0; v < NV; ++v)
                row[v] = row[v] - f * Load(&g_rows[m][v * LANES]);
        }
        for (int v = 0; v < NV; ++v)
            Store(&g_rows[q][v * LANES], row[v]);
    }
}

using EliminateFn = void (*)(int);

template <int... V>
constexpr std::array<EliminateFn, sizeof...(V)> EliminateTable(std::integer_sequence<int, V...>)
{
    return {&Eliminate<V + 1>...};
}

constexpr auto g_eliminate = EliminateTable(std::make_integer_sequence<int, PAD / LANES>{});

// How far the forward phase has come: V(k) is in g_rightV[k] and E(k + 1) in
// g_rightE[k + 1] for every k < `ready`; `ready` becomes n only when the whole phase,
// C(N-1) = I included, is done.
struct Forward {
    std::atomic<int> ready{0};

    void Publish(int k) { ready.store(k, std::memory_order_release); }
    // Waits until V(k) is there; the chains of the first block rows follow the forward
    // phase step by step, a step of it taking a few chain products' time.
    void AwaitStep(int k) const
    {
        while (ready.load(std::memory_order_acquire) <= k)
            std::this_thread::yield();
    }
};

// Block row i: the chain P(j), j = i ... N-1, as the forward phase provides V(j), then
// G(i, m) for m = N-1 down to i into the store once it has finished. done counts the
// finished steps (the chain products, then the blocks), and after() runs after each.
template <class After>
void BackwardRow(int n, int i, const Block* scaledInv, Block& chainOut, const Block& couplingY, FloatBlock* inverse,
                 RowWork& work, const Forward& forward, std::atomic<int>& done, After&& after)
{
    auto& chain = work.chain;
    int step = 0;
    forward.AwaitStep(i);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            chainOut[r][c] = scaledInv[i][r][c];
    std::memcpy(chain[i], g_rightV[i], sizeof chain[i]);
    done.store(++step, std::memory_order_release);
    after();
    for (int j = i + 1; j < n; ++j) {
        forward.AwaitStep(j);
        // Fetched meanwhile: the next right-hand factor, and the chain block this
        // product overwrites.
        Fetch fetch;
        fetch.stream[0] = Matrix(j + 1 < n ? g_rightV[j + 1] : (n >= 2 ? g_rightE[n - 1] : nullptr), n);
        fetch.stream[1] = Matrix(j + 1 < n ? chain[j + 1] : chain[n - 2], n);
        Multiply<true>(n, &chain[j - 1][0][0], PAD, g_rightV[j], chain[j], fetch);
        done.store(++step, std::memory_order_release);
        after();
    }

    // The chain's last step waited for the whole forward phase, E(m + 1) and C included.
    int L = BlockIndex(n, i, n - 1);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const float g = float(chain[n - 1][r][c] / couplingY[n - 1][c]);
            inverse[L][r][c] = g;
            work.left[r][c] = double(g);
        }
    ++L;
    done.store(++step, std::memory_order_release);
    after();
    for (int m = n - 2; m >= i; --m) {
        // Fetched meanwhile: the next right-hand factor, the chain block the store
        // below reads, and the block it writes.
        Fetch fetch;
        fetch.stream[0] = Matrix(m > i ? g_rightE[m] : nullptr, n);
        fetch.stream[1] = Matrix(chain[m], n);
        fetch.stream[2] = Written(&inverse[L], n);
        Multiply<false>(n, &work.left[0][0], PAD, g_rightE[m + 1], work.product, fetch); // G(i, m + 1) E(m + 1), from float
        StoreBlock(n, chain[m], couplingY[m], inverse[L], work);
        ++L;
        done.store(++step, std::memory_order_release);
        after();
    }
}

// Where the marks have got to: step `step` of block row `row`. Steps 0 ... c-1 of a row
// are its chain products P(row + s), c = N - row, steps c ... 2c-1 its blocks from
// G(row, N-1) down to G(row, row).
struct MarkCursor {
    int row = 0;
    int step = 0;

    // Reports every mark whose result is there; true once all are reported.
    bool Report(int n, const std::atomic<int>* done, InversionProgress& report)
    {
        while (row < n) {
            const int c = n - row;
            const int ready = done[row].load(std::memory_order_acquire);
            for (; step < ready; ++step) {
                if (step < c) {
                    report.ChainDone(row, row + step);
                    if (step == c - 1)
                        report.ChainsDone(row);
                } else {
                    report.BlockStored(row, n - 1 - (step - c));
                }
            }
            if (step < 2 * c)
                return false;
            report.RowEnd(row);
            ++row;
            step = 0;
            if (row < n)
                report.RowBegin(row);
        }
        return true;
    }
};

} // namespace

void GaussJordanInverse(double* a, double* r, int n, int stride)
{
    const int vectors = (n + LANES - 1) / LANES;
    for (int q = 0; q < n; ++q)
        for (int c = 0; c < vectors * LANES; ++c) {
            g_elim[q][c] = c < n ? a[q * stride + c] : 0.0;
            g_rows[q][c] = c < n ? r[q * stride + c] : 0.0;
        }
    g_eliminate[vectors - 1](n);
    for (int q = 0; q < n; ++q)
        for (int c = 0; c < n; ++c) {
            a[q * stride + c] = g_elim[q][c];
            r[q * stride + c] = g_rows[q][c];
        }
}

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

    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            correction[0][r][c] = 0.0;

    // Forward: M(k) = C(k)^-1 S(k), V(k) = M(k)^-1, E(k+1) = C(k) V(k), on the calling
    // thread, each V(k) and E(k+1) padded for the backward phase as soon as it is there.
    Forward forward;
    auto forwardPhase = [&] {
        for (int k = 0; k <= n - 2; ++k) {
            SchurComplement(n, k, diagonal, couplingX, correction[k]);
            for (int r = 0; r < n; ++r) {
                const double s = 1.0 / couplingY[k][r];
                for (int c = 0; c < n; ++c)
                    scaled[k][r][c] = s * g_T[r][c];
            }
            InvertTransposed(n, scaled[k], scaledInv[k]);
            Transpose(n, g_R, correction[k + 1], couplingY[k]);
            Pad(n, scaledInv[k], g_rightV[k]);
            Pad(n, correction[k + 1], g_rightE[k + 1]);
            forward.Publish(k + 1);
        }
        SchurComplement(n, n - 1, diagonal, couplingX, correction[n - 1]);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                scaled[n - 1][r][c] = g_T[r][c];
        for (int c = 0; c < n; ++c)
            couplingY[n - 1][c] = 1.0; // C(N-1) = I closes the recurrence
        InvertTransposed(n, scaled[n - 1], scaledInv[n - 1]);
        Pad(n, scaledInv[n - 1], g_rightV[n - 1]);
        forward.Publish(n);
    };

    // Backward, one block row a task, the longest (row 0) first: the workers start on the
    // chains while the calling thread still runs the forward phase. The marks are
    // reported by the calling thread alone, after the forward phase, in the order one
    // thread would give them, each as soon as its result is there.
    std::atomic<int> done[MAX_SIDE];
    for (int i = 0; i < n; ++i)
        done[i].store(0, std::memory_order_relaxed);
    MarkCursor cursor;
    const int slots = SlotsFor(long(n) * n * n * n * n, 2L << 20);
    TaskCounter rows(n);
    auto task = [&](int slot) {
        if (slot == 0) {
            forwardPhase();
            report.AllPending(n);
            report.RowBegin(0);
        }
        auto after = [&] {
            if (slot == 0)
                cursor.Report(n, done, report);
        };
        for (int i = rows.Next(); i >= 0; i = rows.Next())
            BackwardRow(n, i, scaledInv, chain[i], couplingY, inverse, g_rowWork[slot], forward, done[i], after);
        if (slot == 0)
            while (!cursor.Report(n, done, report))
                std::this_thread::yield();
    };
    Workers().Share(slots, task);
}

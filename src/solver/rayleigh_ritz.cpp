// SPDX-License-Identifier: GPL-3.0-or-later
// The Rayleigh-Ritz step. The inner products and the final combination run over the
// lattice with vectors across independent outputs (lanes over m for the inner products,
// over cells for the combination); each output keeps its own sum in the plain order. The
// power iterations on the K x K matrix are arranged for the shortest chain of dependent
// operations (below).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "solver/inversion.h"
#include "parallel/pool.h"
#include "solver/rayleigh_ritz.h"
#include "parallel/simd.h"

using namespace veltrim::detail;

using namespace simd;

namespace {

// MAX_EIGEN lanes, rounded up to whole vectors of the lattice sweeps and to whole 4-lane
// vectors of the power iterations.
constexpr int WIDE_UNIT = LANES > 4 ? LANES : 4;
constexpr int WIDE = (MAX_EIGEN + WIDE_UNIT - 1) / WIDE_UNIT * WIDE_UNIT;
constexpr int WIDE_VECTORS = WIDE / LANES;

// The images regrouped per cell with all K values side by side (zero beyond K), and the
// basis likewise, cells in the order i outer, j inner.
alignas(64) double g_images[MAX_SIDE * MAX_SIDE][WIDE];
alignas(64) double g_basis[MAX_SIDE * MAX_SIDE][MAX_EIGEN];

// sums[a][m] = sum over the cells x of left[x][a] W_m(x), for `rows` rows a (left's rows
// `stride` apart) and every m < k, the cells in order.
template <int ROWS>
void Sweep(int cells, const double* left, int stride, double (*sums)[MAX_EIGEN], int k)
{
    VecD acc[ROWS][WIDE_VECTORS] = {};
    for (int x = 0; x < cells; ++x) {
        VecD wx[WIDE_VECTORS];
        for (int v = 0; v < WIDE_VECTORS; ++v)
            wx[v] = Load(&g_images[x][v * LANES]);
        for (int a = 0; a < ROWS; ++a) {
            const double la = left[x * stride + a];
            for (int v = 0; v < WIDE_VECTORS; ++v)
                acc[a][v] = acc[a][v] + la * wx[v];
        }
    }
    for (int a = 0; a < ROWS; ++a)
        for (int m = 0; m < k; ++m)
            sums[a][m] = acc[a][m / LANES][m % LANES];
}

// Rows per sweep: the running sums, one row of images and one broadcast value in registers.
constexpr int SWEEP_ROWS = std::min(MAX_EIGEN, (REGISTERS - WIDE_VECTORS - 1) / WIDE_VECTORS);

using SweepFn = void (*)(int, const double*, int, double (*)[MAX_EIGEN], int);

template <int... R>
constexpr std::array<SweepFn, sizeof...(R)> SweepTable(std::integer_sequence<int, R...>)
{
    return {&Sweep<R + 1>...};
}

constexpr auto g_sweeps = SweepTable(std::make_integer_sequence<int, SWEEP_ROWS>{});

constexpr int POWER_STEPS = 800;

// The power iterations are one long chain of dependent operations (800 steps, each a
// product with Z^T, the projections and a normalisation), so what counts is the length of
// that chain. t = Z^T u runs in 4-lane vectors over m (whose adds take half the time of
// 8-lane ones), every sum over x still in the order x = 0 ... K-1; the projections and the
// length work on scalars, so each product feeds the running sum without a shuffle, and the
// next projection starts as soon as the first element of t is reduced. Everything stays in
// registers: K is fixed for the compiler, so every loop over x and m is unrolled, and the
// scalar parts are kept from being packed into vectors, which would only add shuffles to
// the chain.
typedef double Vec4 __attribute__((vector_size(32)));
constexpr int QUAD = 4;

inline Vec4 Load4(const double* p)
{
    Vec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline Vec4 Splat4(double x) { return Vec4{x, x, x, x}; }

#if defined(__clang__)
#define KEEP_SCALAR
#else
#define KEEP_SCALAR __attribute__((optimize("no-tree-slp-vectorize")))
#endif

template <int K>
KEEP_SCALAR void PowerIterations(const double (&Z)[MAX_EIGEN][WIDE], int seed, double (&E)[MAX_EIGEN][MAX_EIGEN])
{
    constexpr int NV = (K + QUAD - 1) / QUAD;
    for (int i = 0; i < K; ++i) {
        Vec4 u[NV] = {};
        u[seed / QUAD][seed % QUAD] = 1.0;
        for (int step = 0; step < POWER_STEPS; ++step) {
            // t = Z^T u; lanes beyond K stay 0 (Z is zero there) and are never read.
            Vec4 tv[NV] = {};
            for (int x = 0; x < K; ++x) {
                const Vec4 ux = Splat4(u[x / QUAD][x % QUAD]);
                for (int v = 0; v < NV; ++v)
                    tv[v] = tv[v] + ux * Load4(&Z[x][v * QUAD]);
            }
            double t[K];
            for (int x = 0; x < K; ++x)
                t[x] = tv[x / QUAD][x % QUAD];
            for (int e = 0; e < i; ++e) {
                double p = 0.0;
                for (int x = 0; x < K; ++x)
                    p = p + t[x] * E[e][x];
                for (int x = 0; x < K; ++x)
                    t[x] = t[x] - p * E[e][x];
            }
            double s = 0.0;
            for (int x = 0; x < K; ++x)
                s = s + t[x] * t[x];
            const Vec4 len = Splat4(std::sqrt(s));
            for (int v = 0; v < NV; ++v) {
                Vec4 q = {};
                for (int l = 0; l < QUAD && v * QUAD + l < K; ++l)
                    q[l] = t[v * QUAD + l];
                u[v] = q / len;
            }
        }
        double s = 0.0;
        for (int x = 0; x < K; ++x)
            s = s + u[x / QUAD][x % QUAD] * u[x / QUAD][x % QUAD];
        const double len = std::sqrt(s);
        for (int x = 0; x < K; ++x)
            E[i][x] = u[x / QUAD][x % QUAD] / len;
    }
}

using PowerFn = void (*)(const double (&)[MAX_EIGEN][WIDE], int, double (&)[MAX_EIGEN][MAX_EIGEN]);

template <int... K>
constexpr std::array<PowerFn, sizeof...(K)> PowerTable(std::integer_sequence<int, K...>)
{
    return {&PowerIterations<K + 1>...};
}

constexpr auto g_powerIterations = PowerTable(std::make_integer_sequence<int, MAX_EIGEN>{});

} // namespace

void RayleighRitzStep(Basis& v, const Basis& w, int n, int k)
{
    double A[MAX_EIGEN][MAX_EIGEN], B[MAX_EIGEN][MAX_EIGEN], X[MAX_EIGEN][MAX_EIGEN], Y[MAX_EIGEN][MAX_EIGEN];
    alignas(64) double Z[MAX_EIGEN][WIDE] = {};
    double Zn[MAX_EIGEN][MAX_EIGEN], E[MAX_EIGEN][MAX_EIGEN];

    const int cells = n * n;
    ParallelFor(n, SlotsFor(long(k) * cells, 8 * MAX_SIDE * MAX_SIDE), [&](int, int i) {
        for (int j = 0; j < n; ++j) {
            const int x = i * n + j;
            for (int m = 0; m < k; ++m) {
                g_images[x][m] = w[m][i][j];
                g_basis[x][m] = v[m][i][j];
            }
            for (int m = k; m < WIDE; ++m)
                g_images[x][m] = 0.0;
        }
    });

    // 1. A[a][m] = <V_a, W_m>;  2. B[a][m] = <W_a, W_m>, over the cells in order. One task
    // is one sweep for a group of rows a of one matrix, as many as keep their running sums
    // in registers.
    const int groups = (k + SWEEP_ROWS - 1) / SWEEP_ROWS;
    ParallelFor(2 * groups, SlotsFor(2L * k * k * cells, 2L * SWEEP_ROWS * WIDE * MAX_SIDE * MAX_SIDE),
                [&](int, int task) {
                    const bool gram = task >= groups;
                    const int a0 = (task % groups) * SWEEP_ROWS;
                    const int rows = std::min(SWEEP_ROWS, k - a0);
                    g_sweeps[rows - 1](cells, gram ? &g_images[0][a0] : &g_basis[0][a0], gram ? WIDE : MAX_EIGEN,
                                       gram ? &B[a0] : &A[a0], k);
                });

    // 3. Y = B^-1, eliminating the transpose of B.
    for (int r = 0; r < k; ++r)
        for (int c = 0; c < k; ++c) {
            X[r][c] = B[c][r];
            Y[r][c] = r == c ? 1.0 : 0.0;
        }
    GaussJordanInverse(&X[0][0], &Y[0][0], k, MAX_EIGEN);

    // 4. Z = A Y.
    for (int a = 0; a < k; ++a)
        for (int m = 0; m < k; ++m) {
            double s = 0.0;
            for (int x = 0; x < k; ++x)
                s = s + A[a][x] * Y[x][m];
            Z[a][m] = s;
        }

    // 5. Rows of Z scaled to length 1.
    for (int r = 0; r < k; ++r) {
        double s = 0.0;
        for (int c = 0; c < k; ++c)
            s = s + Z[r][c] * Z[r][c];
        const double len = std::sqrt(s);
        for (int c = 0; c < k; ++c)
            Zn[r][c] = Z[r][c] / len;
    }

    // 6. The seed: the first row closest to its unit vector. When no distance compares
    // below the running minimum (every one a non-number), nothing is chosen and row 0 is
    // taken, so the step goes on with the non-numbers it already has.
    double best = 100000.0;
    int seed = 0;
    for (int r = 0; r < k; ++r) {
        double d = 0.0;
        for (int c = 0; c < k; ++c) {
            const double diff = Zn[r][c] - (r == c ? 1.0 : 0.0);
            d = d + diff * diff;
        }
        if (best > d) {
            best = d;
            seed = r;
        }
    }

    // 7. Power iteration with deflation, always 800 steps from the seed's unit vector.
    g_powerIterations[k - 1](Z, seed, E);

    // 8. V_a = sum over m of E[a][m] W_m, lanes over the cells of a lattice column. The
    // column's last vector ends at its last cell, overlapping the one before it: the cells
    // they share get the same sums twice.
    ParallelFor(k, SlotsFor(long(k) * k * cells, 2L * MAX_EIGEN * MAX_SIDE * MAX_SIDE), [&](int, int a) {
        for (int i = 0; i < n; ++i) {
            if (n >= LANES) {
                for (int j0 = 0; j0 < n; j0 += LANES) {
                    const int j = std::min(j0, n - LANES);
                    VecD s = {};
                    for (int m = 0; m < k; ++m)
                        s = s + E[a][m] * Load(&w[m][i][j]);
                    Store(&v[a][i][j], s);
                }
            } else {
                for (int j = 0; j < n; ++j) {
                    double s = 0.0;
                    for (int m = 0; m < k; ++m)
                        s = s + E[a][m] * w[m][i][j];
                    v[a][i][j] = s;
                }
            }
        }
    });
}

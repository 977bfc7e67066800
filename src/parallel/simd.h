// SPDX-License-Identifier: GPL-3.0-or-later
// Double vectors of the target's register width for the solver kernels (GCC vector
// extensions, so the same source builds for any target): eight lanes in 32 registers with
// AVX-512, four in 16 with AVX, two in 16 on the baseline (SSE2, as a distribution's
// package is built). The kernels size their register tiles
// from LANES and REGISTERS, so a build for a processor without AVX-512 does not spill
// its accumulators. Every lane is its own output element: lanes never meet in a sum, so
// a vector loop gives each element exactly the operations of the scalar loop, in the
// same order, whatever the width.
#pragma once
#include <cstring>
#if defined(__AVX512F__)
#include <immintrin.h>
#endif

namespace veltrim::detail {

// The vector types only pass between functions of one build, never across a library
// boundary, so GCC's note that their calling convention depends on the target is moot
// (it shows when the build is not tuned for a processor with wide vectors).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace simd {

#if defined(__AVX512F__)
constexpr int LANES = 8;
constexpr int REGISTERS = 32;
#elif defined(__AVX__)
constexpr int LANES = 4;
constexpr int REGISTERS = 16;
#else
constexpr int LANES = 2;
constexpr int REGISTERS = 16;
#endif

typedef double VecD __attribute__((vector_size(8 * LANES)));
typedef float VecF __attribute__((vector_size(4 * LANES)));      // widens to one VecD
typedef float VecF16 __attribute__((vector_size(8 * LANES)));    // two VecF, for transposes
typedef long long VecMask __attribute__((vector_size(8 * LANES))); // lane-wise comparisons of VecD

inline VecD Load(const double* p)
{
    VecD v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store(double* p, VecD v) { std::memcpy(p, &v, sizeof v); }

inline VecF LoadF(const float* p)
{
    VecF v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline VecF16 LoadF16(const float* p)
{
    VecF16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Exact: every float is a double. GCC splits the generic conversion into 256-bit halves
// when it prefers 256-bit vectors; with AVX-512 one instruction does it.
#if defined(__AVX512F__)
inline VecD Widen(VecF f) { return (VecD)_mm512_maskz_cvtps_pd(0xff, (__m256)f); }
#else
inline VecD Widen(VecF f) { return __builtin_convertvector(f, VecD); }
#endif

inline VecD Splat(double x) { return VecD{} + x; }

// Lane l holds l.
inline VecMask LaneIndex()
{
    VecMask m;
    for (int l = 0; l < LANES; ++l)
        m[l] = l;
    return m;
}

// Rows of a padded work matrix: enough lanes for MAX_SIDE columns.
constexpr int PaddedSide(int n) { return (n + LANES - 1) / LANES * LANES; }

} // namespace simd

} // namespace veltrim::detail

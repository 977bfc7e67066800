// Eight-lane double vectors for the solver kernels (GCC vector extensions, so the same
// source builds for any target; with AVX-512 one vector is one register). Every lane is
// its own output element: lanes never meet in a sum, so a vector loop gives each element
// exactly the operations of the scalar loop, in the same order.
#pragma once
#include <cstring>
#if defined(__AVX512F__)
#include <immintrin.h>
#endif

// The vector types only pass between functions of one build, never across a library
// boundary, so GCC's note that their calling convention depends on the target is moot
// (it shows when the build is not tuned for a processor with wide vectors).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace simd {

constexpr int LANES = 8;

typedef double VecD __attribute__((vector_size(64)));
typedef float VecF __attribute__((vector_size(32)));
typedef float VecF16 __attribute__((vector_size(64)));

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

inline VecD Splat(double x) { return VecD{x, x, x, x, x, x, x, x}; }

// Rows of a padded work matrix: enough lanes for MAX_SIDE columns.
constexpr int PaddedSide(int n) { return (n + LANES - 1) / LANES * LANES; }

} // namespace simd

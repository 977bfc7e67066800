// SPDX-License-Identifier: GPL-3.0-or-later
// A multifrontal L D L^H factorisation of A - sigma I without pivoting, on the structure of
// CHOLMOD's symbolic supernodal analysis, with its inertia: the count of negative pivots
// is the count of eigenvalues of A below sigma (Sylvester), so sigma may lie anywhere in
// the spectrum. T is double (L D L^T of a symmetric A) or std::complex<double> (a
// Hermitian A: the pivots are real, the updates take conjugate transposes). The factor
// has the structure's supernodal layout (CHOLMOD's, or packed: supernodal_factor.h) with a
// unit diagonal and T values, so the supernodal solves use it as they are, given the
// pivots.
//
// The work is shared out over the worker pool as the solves share theirs: the lower
// subtrees of the supernodal tree side by side, each on one thread, then the large fronts
// above them in waves (those whose children are done side by side, each on a team of
// threads), each split into tiles of fixed sizes. What a tile computes depends on the
// sizes alone, so every thread count gives the same bits.
#pragma once
#include <complex>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "lattice/lattice_matrix.h"
#include "parallel/stop.h"
#include "exact/detail/multifrontal_plan.h"
#include "exact/detail/supernodal_factor.h"

namespace veltrim::detail {

struct LdltStats {
    int negative = 0;    // pivots < 0: eigenvalues of A - sigma I below zero
    double growth = 0;   // max over rows i of sum_j |L_ij|^2 |d_j| (diagonal of |L| |D| |L|^H)
    double smallest = 0; // min |d_j|
};

template <class T>
class MultifrontalLdltOf {
public:
    MultifrontalLdltOf();
    ~MultifrontalLdltOf();
    MultifrontalLdltOf(const MultifrontalLdltOf&) = delete;
    MultifrontalLdltOf& operator=(const MultifrontalLdltOf&) = delete;

    // structure: a symbolic supernodal factor as cholmod_analyze gives it (its x unused);
    // perm[i] is the matrix's number of the factor's unknown i (CHOLMOD's L->Perm); a: the
    // matrix's lower triangle in its own numbering. All must outlive the object. Plans
    // once (multifrontal_plan.h), from the structure and a's pattern alone.
    void Plan(const SupernodalFactor& structure, const int* perm, const LowerMatrixOf<T>& a);

    // Factors A - sigma I into x (structure.px[nsuper] scalars in the structure's layout:
    // supernode k's columns at x + px[k], unit diagonal stored as 1, the strictly upper
    // part of the top block 0 unless packed) and d (n real pivots, by the factor's
    // unknowns; of a Hermitian front, the real part of its diagonal). False when a pivot
    // is zero or not finite, or the structure was not one Plan could use (stats then hold
    // what was found before). Same bits for every thread count. The working storage is
    // taken for the call and given back after it, so several threads may factorise with
    // one plan at once (into factors of their own). Once *stop is set, throws
    // StopRequest (parallel/stop.h) at the next front or panel of a front; x and d are
    // then partly written. Each front is formed in scratch storage and, with x, its lower
    // part stored there once its update is made; with x null, the pivots and stats alone,
    // so the count of negative pivots needs no room for the factor (the same bits).
    bool Factorize(double sigma, T* x, double* d, LdltStats& stats, StopFlag stop = nullptr) const;

    // Gives back the plan's largest arrays (where each entry of the matrix and each row of
    // an update goes: at 2000 cells a side 0.15 GB) unless a factorisation is using them;
    // the next factorisation makes them again, the same, in a few tenths of a second. For
    // a while of solves alone.
    void Rest() const;

    // Independent subtrees of the plan.
    int Subtrees() const;
    // Bytes of working storage a factorisation on `threads` threads holds beyond x and d:
    // the update matrices waiting for their parents and each thread's scratch (each
    // front's columns and their L D), with x or without it.
    std::size_t WorkBytes(int threads) const;

private:
    struct Scratch;
    struct Part;
    bool Front(int k, double sigma, T* x, double* d, T* u, Scratch& sc, Part& part, T* const* where,
               StopFlag stop) const;
    void ExtendAdd(int c, int k, T* l, T* u, double* g, T* const* where) const;

    // The factorisations using the plan's arrays, which Rest gives back when there are
    // none, and the next one makes again.
    struct InUse;
    mutable std::mutex m_use;
    mutable int m_users = 0;

    std::unique_ptr<FrontPlan> m_p;
    const LowerMatrixOf<T>* m_a = nullptr;
    const int* m_perm = nullptr;
};
using MultifrontalLdlt = MultifrontalLdltOf<double>;
using ComplexMultifrontalLdlt = MultifrontalLdltOf<std::complex<double>>;

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// A multifrontal L D L^T factorisation of A - sigma I without pivoting, on the structure of
// CHOLMOD's symbolic supernodal analysis, with its inertia: the count of negative pivots
// is the count of eigenvalues of A below sigma (Sylvester), so sigma may lie anywhere in
// the spectrum. The factor has CHOLMOD's supernodal layout with a unit diagonal, so the
// supernodal solves use it as they are, given the pivots.
//
// The work is shared out over the worker pool as the solves share theirs: the lower
// subtrees of the supernodal tree side by side, each on one thread, then the large fronts
// above them in waves (those whose children are done side by side, each on a team of
// threads), each split into tiles of fixed sizes. What a tile computes depends on the
// sizes alone, so every thread count gives the same bits.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "lattice/lattice_matrix.h"
#include "parallel/stop.h"
#include "exact/detail/supernodal_solve.h"

namespace veltrim::detail {

struct LdltStats {
    int negative = 0;    // pivots < 0: eigenvalues of A - sigma I below zero
    double growth = 0;   // max over rows i of sum_j L_ij^2 |d_j| (diagonal of |L| |D| |L|^T)
    double smallest = 0; // min |d_j|
};

class MultifrontalLdlt {
public:
    MultifrontalLdlt();
    ~MultifrontalLdlt();
    MultifrontalLdlt(const MultifrontalLdlt&) = delete;
    MultifrontalLdlt& operator=(const MultifrontalLdlt&) = delete;

    // structure: a symbolic supernodal factor as cholmod_analyze gives it (its x unused);
    // perm[i] is the matrix's number of the factor's unknown i (CHOLMOD's L->Perm); a: the
    // matrix's lower triangle in its own numbering. All must outlive the object. Plans
    // once: the tree, the subtree split (from the structure alone, never from the thread
    // count), where the matrix's entries and the children's updates go.
    void Plan(const SupernodalFactor& structure, const int* perm, const LowerMatrix& a);

    // Factors A - sigma I into x (structure.px[nsuper] doubles, CHOLMOD's supernodal
    // layout: supernode k column-major nsrow x nscol at x + px[k], unit diagonal stored
    // as 1.0, strictly upper part of the top block 0) and d (n pivots, by the factor's
    // unknowns). False when a pivot is zero or not finite, or the structure was not one
    // Plan could use (stats then hold what was found before). Same bits for every thread
    // count. The working storage is taken for the call and given back after it, so
    // several threads may factorise with one plan at once (into factors of their own).
    // Once *stop is set, throws StopRequest (parallel/stop.h) at the next front or panel
    // of a front; x and d are then partly written. With x null, the pivots and stats
    // alone: each front is formed in scratch storage and dropped once its update is made,
    // so the count of negative pivots needs no room for the factor (the same bits).
    bool Factorize(double sigma, double* x, double* d, LdltStats& stats, StopFlag stop = nullptr) const;

    // Independent subtrees of the plan.
    int Subtrees() const;
    // Bytes of working storage a factorisation on `threads` threads holds beyond x and d:
    // the update matrices waiting for their parents and each thread's scratch; bCount:
    // for a factorisation with x null (which holds each front's columns too).
    std::size_t WorkBytes(int threads, bool bCount = false) const;

private:
    struct Plan_;
    struct Scratch;
    struct Part;
    bool Front(int k, double sigma, double* x, double* d, double* u, Scratch& sc, Part& part,
               double* const* where, StopFlag stop) const;
    void ExtendAdd(int c, int k, double* l, double* u, double* g, double* const* where) const;

    std::unique_ptr<Plan_> m_p;
};

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// Forward and back substitution with a supernodal Cholesky (or unit L D L^H) factor,
// shared out over the worker pool. The supernodes form a tree (the nested-dissection
// separators, largest at the root); its lower subtrees are independent of each other, so
// they are solved side by side and only the separators above them in turn. The split depends on the factor alone,
// never on the thread count, so every count gives the same bits.
#pragma once
#include <complex>
#include <vector>

#include "exact/detail/supernodal_factor.h"
#include "parallel/stop.h"

namespace veltrim::detail {

class SupernodalSolver {
public:
    // Plans the split for the factor's structure; the arrays must outlive the solver.
    void Plan(const SupernodalFactor& factor);

    // y = (L L^T)^-1 x for cols right-hand sides stored one after the other, n values
    // each, in the matrix's numbering; perm[i] is the matrix's number of the factor's
    // unknown i. Up to 8 of them are solved side by side (other counts in blocks of 8, 4,
    // 2 and 1).
    // With pivots (n values, by the factor's unknowns) the factor is a unit L of an
    // L D L^T and the solve is y = (L D L^T)^-1 x: the unit diagonal makes the divisions
    // by it exact, and the values are divided by the pivots between the two sweeps.
    void Solve(const double* x, double* y, int cols, const int* perm, const double* pivots = nullptr);
    // The same with the values of another factor of the planned structure and a work
    // array of the caller's, so that several threads can solve with one plan at once.
    // T: double, or std::complex<double> for a factor of a Hermitian matrix, whose solve
    // is y = (L D L^H)^-1 x with real pivots (or (L L^H)^-1 x, L's diagonal real).
    // Once *stop is set, throws StopRequest (parallel/stop.h) between its sweeps.
    template <class T>
    void SolveWith(const T* values, std::vector<T>& work, const T* x, T* y, int cols, const int* perm,
                   const double* pivots, StopFlag stop = nullptr) const;

    // Independent subtrees of the plan (0 when the tree could not be split).
    int Subtrees() const { return int(m_root.size()); }

private:
    template <class T, int B>
    void Forward(const SupernodalFactor& f, const T* values, int first, int last, double* w, bool bUnit) const;
    template <class T, int B>
    void Backward(const SupernodalFactor& f, const T* values, int first, int last, double* w, bool bUnit) const;
    template <class T, int B>
    void SolveB(const SupernodalFactor& f, const T* values, double* w, const double* pivots, StopFlag stop) const;

    SupernodalFactor m_f;
    long m_entries = 0; // of the factor, for how many slots a solve is worth
    // Supernodes m_first[t] ... m_root[t] form subtree t (the tree is postordered, so a
    // subtree is a range). m_order lists the subtrees largest first, to be handed out.
    std::vector<int> m_first, m_root, m_order;
    // The separators above the subtrees, ascending: solved after them, one at a time.
    std::vector<int> m_top;
    // Where each update of the forward substitution goes: the row itself, or, for a
    // subtree's update of a row above it, a slot of that subtree's own spill area after
    // the n unknowns (so no two subtrees write one place). Rows are ascending, so those
    // above a subtree end each of its supernodes' lists: supernode k's rows from
    // m_split[k] on (of its block's rows; nsrow when none) go to
    // m_spillTarget[m_spillAt[k] ...], those before to themselves.
    std::vector<int> m_split, m_spillAt, m_spillTarget;
    // Spill area of subtree t: the rows m_spillRow[m_spillStart[t] ...m_spillStart[t+1]),
    // at positions n + m_spillStart[t] ... of the work array.
    std::vector<int> m_spillRow, m_spillStart;
    // The right-hand sides unknown by unknown (the cols values of unknown i side by side,
    // so each entry of the factor is read once for all of them; of complex ones their
    // cols real parts, then their imaginary parts), then the spill areas.
    std::vector<double> m_work;
};

} // namespace veltrim::detail

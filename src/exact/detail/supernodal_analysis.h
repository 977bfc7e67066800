// SPDX-License-Identifier: GPL-3.0-or-later
// CHOLMOD's symbolic supernodal analysis of a matrix as it is numbered (the same settings
// as its Cholesky in the shift solver: no ordering of its own, postordered supernodes):
// the structure a numeric factorisation of our own fills in.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "lattice/lattice_matrix.h"
#include "exact/detail/supernodal_solve.h"

namespace veltrim::detail {

class SupernodalAnalysis {
public:
    // The matrix must outlive the object. A complex one is analysed by its pattern: a
    // real and a complex matrix of one pattern get the same structure and permutation.
    explicit SupernodalAnalysis(const LowerMatrix& a);
    explicit SupernodalAnalysis(const ComplexLowerMatrix& a);
    ~SupernodalAnalysis();
    SupernodalAnalysis(const SupernodalAnalysis&) = delete;
    SupernodalAnalysis& operator=(const SupernodalAnalysis&) = delete;

    // False when CHOLMOD could not analyse the matrix (memory) or gave no supernodes.
    bool Ok() const;
    // The supernodes, their rows and where each one's block starts; its x is null.
    const SupernodalFactor& Structure() const;
    // perm[i] is the matrix's number of the factor's unknown i.
    const int* Perm() const;
    // Doubles of the factor: px[nsuper].
    std::size_t Size() const;
    // The same structure with the blocks packed (supernodal_factor.h), and its scalars.
    const SupernodalFactor& Packed() const;
    std::size_t PackedSize() const;

private:
    struct Cholmod;
    void Analyse(int n);
    std::unique_ptr<Cholmod> m_c;
    SupernodalFactor m_f, m_packed;
    // CHOLMOD's structure, copied out of its factor, which goes with what else it holds
    // (a count of every column's entries, 16 MB at 2000 cells a side).
    std::vector<int> m_super, m_pi, m_px, m_rows, m_perm, m_packedPx;
};

} // namespace veltrim::detail

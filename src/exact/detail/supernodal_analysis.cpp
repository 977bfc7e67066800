// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/supernodal_analysis.h"

#include <cholmod.h>

#include "exact/detail/cholmod_setup.h"

namespace veltrim::detail {

// Runs CHOLMOD's symbolic analysis once, in the constructor, and keeps only the supernodal
// structure it yields. Analyse copies the index arrays into vectors owned by the object, and both
// the plain and the packed structure point into them, so those vectors must not be resized
// afterwards. A failed analysis leaves the structure's pointers unset, which Ok() reports and the
// sizes answer with 0.
struct SupernodalAnalysis::Cholmod {
    cholmod_common common;
    cholmod_sparse a;
    cholmod_factor* l = nullptr;
};

SupernodalAnalysis::SupernodalAnalysis(const LowerMatrix& h) : m_c(std::make_unique<Cholmod>())
{
    m_c->a = CholmodLower(h);
    Analyse(h.n);
}

SupernodalAnalysis::SupernodalAnalysis(const ComplexLowerMatrix& h) : m_c(std::make_unique<Cholmod>())
{
    m_c->a = CholmodLowerPattern(h.n, h.colStart, h.row);
    Analyse(h.n);
}

void SupernodalAnalysis::Analyse(int n)
{
    cholmod_common& c = m_c->common;
    StartCholmod(c);
    cholmod_factor* l = cholmod_analyze(&m_c->a, &c);
    m_c->l = l;
    // Its workspace (a few arrays of n integers or more) would otherwise stay until the
    // end; nothing of CHOLMOD runs on this object again.
    cholmod_free_work(&c);
    // An early return leaves the factor, if there is one, to the destructor.
    if (!l || !l->is_super || c.status != CHOLMOD_OK)
        return;
    const std::size_t ns = l->nsuper;
    auto copy = [](const void* from, std::size_t count, std::vector<int>& to) {
        const int* v = static_cast<const int*>(from);
        to.assign(v, v + count);
    };
    copy(l->super, ns + 1, m_super);
    copy(l->pi, ns + 1, m_pi);
    copy(l->px, ns + 1, m_px);
    // The last entry of m_pi is the length of the row list, so m_pi has to be copied first.
    copy(l->s, std::size_t(m_pi.back()), m_rows);
    copy(l->Perm, std::size_t(n), m_perm);
    // This also nulls m_c->l, which makes the destructor's second call harmless.
    cholmod_free_factor(&m_c->l, &c);
    m_f.n = n;
    m_f.nsuper = int(ns);
    m_f.super = m_super.data();
    m_f.pi = m_pi.data();
    m_f.px = m_px.data();
    m_f.rows = m_rows.data();
    m_packed = m_f;
    m_packed.bPacked = true;
    m_packedPx.assign(std::size_t(m_f.nsuper) + 1, 0);
    // A running sum: blocks of 6 and 10 scalars start at 0 and 6, and the final entry, 16, is
    // PackedSize().
    for (int k = 0; k < m_f.nsuper; ++k)
        m_packedPx[std::size_t(k) + 1] = m_packedPx[std::size_t(k)] + int(BlockSize(m_packed, k));
    m_packed.px = m_packedPx.data();
}

SupernodalAnalysis::~SupernodalAnalysis()
{
    cholmod_free_factor(&m_c->l, &m_c->common);
    cholmod_finish(&m_c->common);
}

bool SupernodalAnalysis::Ok() const
{
    return m_f.super != nullptr;
}

const SupernodalFactor& SupernodalAnalysis::Structure() const
{
    return m_f;
}

const int* SupernodalAnalysis::Perm() const
{
    return m_perm.data();
}

std::size_t SupernodalAnalysis::Size() const
{
    return Ok() ? std::size_t(m_f.px[m_f.nsuper]) : 0;
}

const SupernodalFactor& SupernodalAnalysis::Packed() const
{
    return m_packed;
}

std::size_t SupernodalAnalysis::PackedSize() const
{
    return Ok() ? std::size_t(m_packedPx.back()) : 0;
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/supernodal_analysis.h"

#include <cholmod.h>

#include "exact/detail/cholmod_setup.h"

namespace veltrim::detail {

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
    if (!l || !l->is_super || c.status != CHOLMOD_OK)
        return;
    m_f.n = n;
    m_f.nsuper = int(l->nsuper);
    m_f.super = static_cast<const int*>(l->super);
    m_f.pi = static_cast<const int*>(l->pi);
    m_f.px = static_cast<const int*>(l->px);
    m_f.rows = static_cast<const int*>(l->s);
    m_packed = m_f;
    m_packed.bPacked = true;
    m_packedPx.assign(std::size_t(m_f.nsuper) + 1, 0);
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
    return static_cast<const int*>(m_c->l->Perm);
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

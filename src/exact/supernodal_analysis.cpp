/*
 * Runs CHOLMOD's symbolic analysis of a lower-triangular matrix once, in the constructor, and
 * exposes the supernodal layout it finds. No numeric factor is computed here: callers check Ok(),
 * then read Structure() and Perm() and allocate Size() values themselves. The pointers handed out
 * lead into the CHOLMOD factor this object owns, so they die with it.
 */
#include "exact/supernodal_analysis.h"

#include <cholmod.h>

#include <cstring>

struct SupernodalAnalysis::Cholmod {
    cholmod_common common;
    cholmod_sparse a;
    cholmod_factor* l = nullptr;
};

SupernodalAnalysis::SupernodalAnalysis(const LowerMatrix& h) : m_c(std::make_unique<Cholmod>())
{
    cholmod_common& c = m_c->common;
    cholmod_start(&c);
    c.nmethods = 1;
    // Keeps the caller's numbering as the only ordering tried; the postorder below may still
    // permute it, so Perm() need not be the identity.
    c.method[0].ordering = CHOLMOD_NATURAL;
    c.postorder = 1;
    c.supernodal = CHOLMOD_SUPERNODAL;
    c.print = 0;
    c.error_handler = nullptr;

    cholmod_sparse& a = m_c->a;
    std::memset(&a, 0, sizeof a);
    a.nrow = a.ncol = std::size_t(h.n);
    a.nzmax = std::size_t(h.colStart.back());
    a.p = const_cast<int*>(h.colStart.data());
    a.i = const_cast<int*>(h.row.data());
    a.x = const_cast<double*>(h.value.data());
    a.stype = -1; // the lower triangle holds the matrix
    a.itype = CHOLMOD_INT;
    a.xtype = CHOLMOD_REAL;
    a.dtype = CHOLMOD_DOUBLE;
    a.sorted = 1;
    a.packed = 1;

    cholmod_factor* l = cholmod_analyze(&a, &c);
    m_c->l = l;
    // On failure m_f.super is never set, which is what Ok() tests.
    if (!l || !l->is_super || c.status != CHOLMOD_OK)
        return;
    m_f.n = h.n;
    m_f.nsuper = int(l->nsuper);
    m_f.super = static_cast<const int*>(l->super);
    m_f.pi = static_cast<const int*>(l->pi);
    m_f.px = static_cast<const int*>(l->px);
    m_f.rows = static_cast<const int*>(l->s);
}

SupernodalAnalysis::~SupernodalAnalysis()
{
    // The factor goes before cholmod_finish, because freeing it needs the common; a null factor
    // from a failed analysis is accepted.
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
    // px holds running offsets with one entry past the last supernode: blocks of 3 x 2 and 2 x 2
    // values give 0, 6, 10, hence 10.
    return Ok() ? std::size_t(m_f.px[m_f.nsuper]) : 0;
}

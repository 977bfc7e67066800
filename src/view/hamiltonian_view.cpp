// SPDX-License-Identifier: GPL-3.0-or-later
#include "solver/hamiltonian.h"
#include "view/lattice_view.h"

// Builds from m_cell the matrices InvertHamiltonian then reads; without :: the name finds this
// member.
void CLatticeView::AssembleHamiltonian()
{
    ::AssembleHamiltonian(m_nSide, m_cell, m_diagonal, m_couplingX, m_couplingY);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The block inversion with its progress picture: one lattice cell per block of the upper
// triangle, painted straight onto the window as the blocks advance (dark gray for all at
// once, then per block row red from the diagonal down as the chain products come, green
// from the bottom up as the blocks are stored).
#include "view/cell_map.h"
#include "view/lattice_view.h"

namespace {

const COLORREF PENDING = RGB(68, 68, 68);
const COLORREF CHAINED = RGB(255, 0, 0);
const COLORREF STORED = RGB(0, 255, 0);

// Turns the inversion's progress into marks: cell (i, j) stands for block G(i, j).
class CInversionMarks : public InversionProgress {
public:
    CInversionMarks(CLatticeView& view, CDC* pDC, CDrawTools& tools) : m_view(view), m_pDC(pDC), m_tools(tools) {}

    void AllPending(int n) override
    {
        m_tools.Select(PENDING, PENDING, 1);
        for (int nCol = 0; nCol < n; ++nCol)
            for (int nRow = nCol; nRow < n; ++nRow)
                m_view.MarkCell(m_pDC, nCol, nRow);
        m_tools.Restore();
    }
    void RowBegin(int) override { m_tools.Select(CHAINED, CHAINED, 1); }
    void ChainDone(int i, int j) override { m_view.MarkCell(m_pDC, i, j); }
    void ChainsDone(int) override
    {
        m_tools.Restore();
        m_tools.Select(STORED, STORED, 1);
    }
    void BlockStored(int i, int j) override { m_view.MarkCell(m_pDC, i, j); }
    void RowEnd(int) override { m_tools.Restore(); }

private:
    CLatticeView& m_view;
    CDC* m_pDC;
    CDrawTools& m_tools;
};

} // namespace

int CLatticeView::InvertHamiltonian()
{
    const InversionArrays arrays{m_chain, m_schurScaled, m_schurCorrection, m_schurScaledInv, m_inverseBlocks};
    CDC* pDC = GetDC();
    if (!pDC) {
        // No window to draw on: the numbers are the same without the picture.
        InvertBlocks(m_nSide, m_diagonal, m_couplingX, m_couplingY, arrays, nullptr);
        return 0;
    }
    CDrawTools tools(pDC);
    CInversionMarks marks(*this, pDC, tools);
    InvertBlocks(m_nSide, m_diagonal, m_couplingX, m_couplingY, arrays, &marks);
    ReleaseDC(pDC);
    return 0;
}

void CLatticeView::MarkCell(CDC* pDC, int nCol, int nRow)
{
    pDC->Rectangle(CellEdgeX(m_rcLattice, m_nSide, nCol), CellEdgeY(m_rcLattice, m_nSide, nRow),
                   CellEdgeX(m_rcLattice, m_nSide, nCol + 1) - 1, CellEdgeY(m_rcLattice, m_nSide, nRow + 1) - 1);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Mouse editing: the left button paints walls, the right one free cells, one cell at a
// time (dot mode) or a whole connected region (fill mode). In dot mode a drag paints every
// cell on the line from each position to the next, so a fast stroke has no holes. The
// view's own button flags decide what a movement paints; the mouse stays captured while
// either button is down.
#include <cstdint>

#include "view/lattice_view.h"
#include "view/stroke.h"

void CLatticeView::OnLButtonDown(UINT, CPoint point)
{
    if (!m_bLButtonDown && !m_bRButtonDown) {
        SetCapture();
        m_bStroke = 0; // a new stroke
    }
    m_bLButtonDown = 1;
    EditAt(point);
}

void CLatticeView::OnLButtonUp(UINT, CPoint)
{
    m_bLButtonDown = 0;
    if (!m_bRButtonDown) {
        ReleaseCapture();
        m_bStroke = 0;
    }
}

void CLatticeView::OnRButtonDown(UINT, CPoint point)
{
    if (!m_bLButtonDown && !m_bRButtonDown) {
        SetCapture();
        m_bStroke = 0;
    }
    m_bRButtonDown = 1;
    EditAt(point);
}

void CLatticeView::OnRButtonUp(UINT, CPoint)
{
    m_bRButtonDown = 0;
    if (!m_bLButtonDown) {
        ReleaseCapture();
        m_bStroke = 0;
    }
}

void CLatticeView::OnMouseMove(UINT, CPoint point)
{
    if (m_bLButtonDown || m_bRButtonDown)
        EditAt(point);
}

void CLatticeView::EditAt(CPoint point)
{
    const bool bJoin = m_bStroke != 0;
    const CPoint from = m_ptStroke;
    m_ptStroke = point;
    m_bStroke = 1;
    if (m_nState != STATE_EDITING)
        return;

    // The right button wins when both are held.
    const int value = (m_bLButtonDown && !m_bRButtonDown) ? CELL_WALL : CELL_FREE;

    if (m_nMouseMode == 1) {
        int col = 0, row = 0;
        if (!CellAt(m_rcLattice, m_nSide, point, col, row))
            return;
        FloodFillCells(col, row, m_cell[col][row], value);
        m_bRedraw = 1;
        InvalidateAll();
        return;
    }

    // Dot mode: the press's own cell, or the line from the stroke's last position (whose
    // cell that edit painted) to this one. A slow drag moves at most to a neighbouring
    // cell, so the line is just the new cell, as a single point would paint.
    StrokeCell cells[MAX_SIDE];
    int count = 0;
    if (bJoin)
        count = StrokeCells(m_rcLattice, m_nSide, from, point, cells);
    else if (CellAt(m_rcLattice, m_nSide, point, cells[0].col, cells[0].row))
        count = 1;
    if (count == 0)
        return;

    // Each cell and the guide lines straight onto the window; the canvas is now stale and
    // is rebuilt at whatever paint comes next.
    CDC* pDC = GetDC();
    for (int i = 0; i < count; ++i) {
        m_cell[cells[i].col][cells[i].row] = value;
        if (pDC)
            DrawLattice(pDC, cells[i].col, cells[i].row);
    }
    if (pDC)
        ReleaseDC(pDC);
    m_bRedraw = 1;
}

int CLatticeView::GetCell(int nCol, int nRow) const
{
    if (nCol < 0 || nCol >= m_nSide || nRow < 0 || nRow >= m_nSide)
        return -1;
    return m_cell[nCol][nRow];
}

void CLatticeView::FloodFillCells(int nCol, int nRow, int nOld, int nNew)
{
    if (GetCell(nCol, nRow) < 0 || m_cell[nCol][nRow] == nNew)
        return;
    // Depth first with an explicit stack instead of one nested call per cell (5041 deep
    // on an open 71 x 71 lattice). A cell is set as it is pushed, and a set cell no
    // longer matches nOld (nNew differs from it, or nothing beyond the start changes),
    // so each cell is pushed at most once and the stack never exceeds the lattice.
    std::uint16_t stack[MAX_SIDE * MAX_SIDE];
    int depth = 0;
    m_cell[nCol][nRow] = nNew;
    stack[depth++] = std::uint16_t(nCol * MAX_SIDE + nRow);
    while (depth > 0) {
        const int at = stack[--depth];
        const int c = at / MAX_SIDE;
        const int r = at % MAX_SIDE;
        const int next[4][2] = {{c - 1, r}, {c + 1, r}, {c, r - 1}, {c, r + 1}};
        for (const auto& nb : next) {
            const int v = GetCell(nb[0], nb[1]);
            if (v < 0 || v != nOld || nOld == nNew)
                continue;
            m_cell[nb[0]][nb[1]] = nNew;
            stack[depth++] = std::uint16_t(nb[0] * MAX_SIDE + nb[1]);
        }
    }
}

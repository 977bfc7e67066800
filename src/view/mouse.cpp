// SPDX-License-Identifier: GPL-3.0-or-later
// Mouse editing: the left button paints walls, the right one free cells, one cell at a
// time (dot mode) or a whole connected region (fill mode). The view's own button flags
// decide what a movement paints; the mouse stays captured while either button is down.
#include <cstdint>

#include "view/lattice_view.h"

void CLatticeView::OnLButtonDown(UINT, CPoint point)
{
    if (!m_bLButtonDown && !m_bRButtonDown)
        SetCapture();
    m_bLButtonDown = 1;
    EditAt(point);
}

void CLatticeView::OnLButtonUp(UINT, CPoint)
{
    m_bLButtonDown = 0;
    if (!m_bRButtonDown)
        ReleaseCapture();
}

void CLatticeView::OnRButtonDown(UINT, CPoint point)
{
    if (!m_bLButtonDown && !m_bRButtonDown)
        SetCapture();
    m_bRButtonDown = 1;
    EditAt(point);
}

void CLatticeView::OnRButtonUp(UINT, CPoint)
{
    m_bRButtonDown = 0;
    if (!m_bLButtonDown)
        ReleaseCapture();
}

void CLatticeView::OnMouseMove(UINT, CPoint point)
{
    if (m_bLButtonDown || m_bRButtonDown)
        EditAt(point);
}

void CLatticeView::EditAt(CPoint point)
{
    if (m_nState != STATE_EDITING)
        return;
    const std::int64_t width = m_rcLattice.Width();
    const std::int64_t height = m_rcLattice.Height();
    // A minimised window has no lattice square to hit.
    if (width <= 0 || height <= 0)
        return;
    // Truncation toward zero: a point up to one cell short of the left or top edge still
    // lands in the first column or row. Captured points may lie far outside, so 64 bits.
    const std::int64_t n = m_nSide;
    const std::int64_t c = (std::int64_t(point.x) - m_rcLattice.left) * n / width;
    const std::int64_t r = (std::int64_t(point.y) - m_rcLattice.top) * n / height;
    if (c < 0 || c >= n || r < 0 || r >= n)
        return;
    const int col = int(c);
    const int row = int(r);

    // The right button wins when both are held.
    const int value = (m_bLButtonDown && !m_bRButtonDown) ? CELL_WALL : CELL_FREE;

    if (m_nMouseMode == 1) {
        FloodFillCells(col, row, m_cell[col][row], value);
        m_bRedraw = 1;
        InvalidateAll();
        return;
    }

    // Dot mode: the one cell and the guide lines straight onto the window; the canvas is
    // now stale and is rebuilt at whatever paint comes next.
    m_cell[col][row] = value;
    if (CDC* pDC = GetDC()) {
        DrawLattice(pDC, col, row);
        ReleaseDC(pDC);
    }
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

// SPDX-License-Identifier: GPL-3.0-or-later
// The view's window handlers and the lattice picture. A paint only copies the off-screen
// canvas to the window; the canvas is rebuilt first when m_bRedraw says something changed.
#include "view/cell_map.h"
#include "view/lattice_view.h"

namespace {

constexpr COLORREF kBackground = RGB(255, 255, 255);
constexpr COLORREF kCellBorder = RGB(238, 238, 238);
constexpr COLORREF kFreeFill = RGB(255, 255, 255);
constexpr COLORREF kWallFill = RGB(136, 136, 136);
constexpr COLORREF kGuide = RGB(170, 221, 255);

// Guide lines mark every 5th cell boundary on the smaller lattices, every 7th on the largest.
int GuideStep(int nSide)
{
    return nSide >= 70 ? 7 : 5;
}

} // namespace

int CLatticeView::OnCreate()
{
    m_dcMem.CreateCompatibleDC(nullptr);
    OnCalcReset();
    return 0;
}

void CLatticeView::OnSize(UINT /*nType*/, int cx, int cy)
{
    // The lattice square: 80 % of the shorter side, centred; odd pixels go right and down.
    const int s = int(double(cx < cy ? cx : cy) * 0.8);
    m_rcLattice.left = (cx - s) / 2;
    m_rcLattice.top = (cy - s) / 2;
    m_rcLattice.right = m_rcLattice.left + s;
    m_rcLattice.bottom = m_rcLattice.top + s;

    // The canvas follows the client size: the old bitmap leaves the context before it goes.
    if (m_pOldBitmap) {
        m_dcMem.SelectObject(m_pOldBitmap);
        m_pOldBitmap = nullptr;
    }
    if (m_bmpMem.HasHandle())
        m_bmpMem.DeleteObject();

    m_cxClient = cx;
    m_cyClient = cy;
    m_bResultsOnMem = 0; // a new bitmap, drawn at the next paint

    CDC* pClientDC = GetDC();
    m_bmpMem.CreateCompatibleBitmap(pClientDC, cx, cy);
    ReleaseDC(pClientDC);
    m_pOldBitmap = m_dcMem.SelectObject(&m_bmpMem);

    m_bRedraw = 1;
}

void CLatticeView::OnPaint(CDC* pPaintDC)
{
    if (m_bRedraw) {
        // Whitened first; only a finished computation's results are drawn on it again.
        m_bResultsOnMem = 0;
        DrawLattice(&m_dcMem, -1, -1);
        m_bRedraw = 0;
    }
    // The host has clipped the paint context to the area that needs painting.
    pPaintDC->BitBlt(0, 0, m_cxClient, m_cyClient, &m_dcMem, 0, 0, SRCCOPY);
    NoteShown();
}

void CLatticeView::WhitenPicture(CDC* pDC, int cx, int cy)
{
    CDrawTools tools(pDC);
    tools.Select(kBackground, kBackground, 0);
    pDC->Rectangle(0, 0, cx, cy);
    tools.Restore();
}

void CLatticeView::OnDestroy()
{
    if (m_pOldBitmap) {
        m_dcMem.SelectObject(m_pOldBitmap);
        m_pOldBitmap = nullptr;
    }
    if (m_bmpMem.HasHandle())
        m_bmpMem.DeleteObject();
    m_dcMem.DeleteDC();
}

void CLatticeView::DrawLattice(CDC* pDC, int nCol, int nRow)
{
    CDrawTools tools(pDC);

    if (nCol == -1)
        WhitenPicture(pDC, m_cxClient, m_cyClient);

    // The results always go to the canvas, whatever pDC is.
    if (m_nState == STATE_FINISHED)
        RenderResults();
    // While computing the solver draws its own pictures; a full redraw only whitens.
    if (m_nState != STATE_EDITING)
        return;

    const int n = m_nSide;
    const CRect& rc = m_rcLattice;

    // Each cell's border lies on the edges it shares with its neighbours.
    auto drawCell = [&](int c, int r) {
        tools.Select(kCellBorder, m_cell[c][r] == CELL_WALL ? kWallFill : kFreeFill, 1);
        pDC->Rectangle(CellEdgeX(rc, n, c), CellEdgeY(rc, n, r), CellEdgeX(rc, n, c + 1) + 1,
                       CellEdgeY(rc, n, r + 1) + 1);
        tools.Restore();
    };
    if (nCol == -1) {
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                drawCell(c, r);
    } else {
        drawCell(nCol, nRow);
    }

    // Guide lines over the cells, counted from each edge towards the middle and reaching
    // three cells beyond the lattice, so a redrawn cell never hides one.
    const int g = GuideStep(n);
    const int w = rc.Width();
    const int h = rc.Height();
    tools.Select(kGuide, kGuide, 0);
    const int d = 3 * h / n;
    for (int k = 0; k <= n / 2; k += g) {
        const int a = k * w / n;
        pDC->MoveTo(rc.left + a, rc.top - d);
        pDC->LineTo(rc.left + a, rc.bottom + d);
        pDC->MoveTo(rc.right - a, rc.top - d);
        pDC->LineTo(rc.right - a, rc.bottom + d);
    }
    const int e = 3 * w / n;
    for (int k = 0; k <= n / 2; k += g) {
        const int b = k * h / n;
        pDC->MoveTo(rc.left - e, rc.top + b);
        pDC->LineTo(rc.right + e, rc.top + b);
        pDC->MoveTo(rc.left - e, rc.bottom - b);
        pDC->LineTo(rc.right + e, rc.bottom - b);
    }
    tools.Restore();
}

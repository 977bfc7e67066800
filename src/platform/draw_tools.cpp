// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/draw_tools.h"

// Lends the context its own pen and brush, keeping the displaced pointers until Restore.
CDrawTools::~CDrawTools()
{
    m_pen.DeleteObject();
    m_brush.DeleteObject();
}

void CDrawTools::Select(COLORREF crPen, COLORREF crBrush, int nPenWidth)
{
    m_brush.CreateSolidBrush(crBrush);
    m_pOldBrush = m_pDC->SelectObject(&m_brush);
    m_pen.CreatePen(PS_SOLID, nPenWidth, crPen);
    m_pOldPen = m_pDC->SelectObject(&m_pen);
}

void CDrawTools::Restore()
{
    // The old brush goes back before the deletion, so the deleted one is no longer selected.
    m_pDC->SelectObject(m_pOldBrush);
    m_brush.DeleteObject();
    m_pDC->SelectObject(m_pOldPen);
    m_pen.DeleteObject();
    m_pOldBrush = nullptr;
    m_pOldPen = nullptr;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Puts a solid pen and a solid brush into a device context for one drawing routine and
// takes them out again: every Select is followed by one Restore.
#pragma once
#include "platform/dc.h"

class CDrawTools {
public:
    explicit CDrawTools(CDC* pDC) : m_pDC(pDC) {}
    ~CDrawTools();
    CDrawTools(const CDrawTools&) = delete;
    CDrawTools& operator=(const CDrawTools&) = delete;

    void Select(COLORREF crPen, COLORREF crBrush, int nPenWidth);
    void Restore();

private:
    CDC* m_pDC;
    CPen m_pen;
    CPen* m_pOldPen = nullptr;
    CBrush m_brush;
    CBrush* m_pOldBrush = nullptr;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/progress.h"

// Draws a segmented bar whose edges all come from ProgressEdge, so pending and done segments
// coincide. Multiplying before dividing spreads the remainder: 100 pixels in 3 segments give edges
// at 0, 33, 66 and 100.
int ProgressEdge(const CRect& rcBar, int nSide, int k)
{
    return rcBar.left + (k * rcBar.Width()) / nSide;
}

void DrawProgressPending(CDrawTools* pTools, CDC* pDC, const CRect& rcBar, int nSide)
{
    pTools->Select(RGB(255, 0, 0), RGB(255, 0, 0), 1);
    for (int k = 0; k < nSide; ++k)
        pDC->Rectangle(ProgressEdge(rcBar, nSide, k), rcBar.top, ProgressEdge(rcBar, nSide, k + 1) - 1, rcBar.bottom);
    pTools->Restore();
}

void DrawProgressDone(CDrawTools* pTools, CDC* pDC, const CRect& rcBar, int nSide, int k)
{
    const int left = ProgressEdge(rcBar, nSide, k);
    const int next = ProgressEdge(rcBar, nSide, k + 1);
    // Light ring and green body, then the dark lower and right edges over the ring.
    pTools->Select(RGB(204, 255, 204), RGB(0, 255, 0), 1);
    pDC->Rectangle(left, rcBar.top, next - 1, rcBar.bottom);
    pTools->Restore();
    pTools->Select(RGB(0, 102, 0), RGB(0, 102, 0), 1);
    pDC->MoveTo(left, rcBar.bottom - 1);
    pDC->LineTo(next - 2, rcBar.bottom - 1);
    // LineTo leaves out its end point, so the corner is drawn by this second stroke, which starts
    // there.
    pDC->MoveTo(next - 2, rcBar.bottom - 1);
    pDC->LineTo(next - 2, rcBar.top);
    pTools->Restore();
}

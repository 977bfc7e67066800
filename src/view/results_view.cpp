// SPDX-License-Identifier: GPL-3.0-or-later
// The result display of the view: the canvas and its colour ramps, the panels with their
// energy labels, and the progress bar. The drawing itself lives in display/.
#include <cstring>

#include "display/canvas.h"
#include "display/colors.h"
#include "display/labels.h"
#include "display/panels.h"
#include "display/progress.h"
#include "parallel/pool.h"
#include "view/lattice_view.h"

using namespace veltrim::detail;

int CLatticeView::PrepareCanvas()
{
    BuildColorTable(m_colorTable);
    ClearCanvas(m_dibHeader, m_dibBits);
    m_nShown = SHOWN_NONE;
    InvalidateAll();
    return 0;
}

void CLatticeView::CopyCanvas(CDC* pDC)
{
    CopyCanvasTo(pDC, m_dibHeader, m_dibBits);
}

void CLatticeView::RenderResults()
{
    // The panels' pixels are disjoint, so each panel is a task of the worker pool.
    const int k = m_nEigen;
    ParallelFor(k, SlotsFor(long(k) * m_nSide * m_nSide, 2L * MAX_SIDE * MAX_SIDE),
                [&](int, int p) { RenderPanel(p, m_eigvec[k - 1 - p]); });
    DrawResultPicture(&m_dcMem, m_dibBits, m_energy);
    m_bResultsOnMem = 1;
}

void CLatticeView::DrawResultPicture(CDC* pDC, const CanvasBits& bits, const double (&energy)[MAX_EIGEN])
{
    // The labels go on after the copy, so they never enter the result canvas and each
    // rendering starts from a clean copy.
    CopyCanvasTo(pDC, m_dibHeader, bits);
    for (int p = 0; p < m_nEigen; ++p)
        DrawEnergyLabel(pDC, p, energy[p]);
}

void CLatticeView::NoteShown()
{
    m_nShown = m_bResultsOnMem ? SHOWN_CANVAS : SHOWN_NONE;
}

void CLatticeView::KeepShownPicture()
{
    // Only a picture of the canvas needs keeping; one kept already stays what is shown.
    if (m_nShown != SHOWN_CANVAS)
        return;
    std::memcpy(m_keptBits, m_dibBits, sizeof m_keptBits);
    std::memcpy(m_keptEnergy, m_energy, sizeof m_keptEnergy);
    m_nShown = SHOWN_KEPT;
}

void CLatticeView::DrawShownPicture(CDC* pDC)
{
    if (m_nShown == SHOWN_CANVAS)
        DrawResultPicture(pDC, m_dibBits, m_energy);
    else if (m_nShown == SHOWN_KEPT)
        DrawResultPicture(pDC, m_keptBits, m_keptEnergy);
    else
        WhitenPicture(pDC, CANVAS_WIDTH, CANVAS_HEIGHT);
}

void CLatticeView::RenderPanel(int nPanel, const double (*pVec)[MAX_SIDE])
{
    const PanelSource source{&m_colorTable, &m_cell, m_nSide, m_nColorMode};
    PaintPanel(m_dibBits, source, nPanel, pVec);
}

void CLatticeView::FillSquare(int x, int y, int nSize, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    FillCanvasSquare(m_dibBits, x, y, nSize, red, green, blue);
}

void CLatticeView::DrawEnergyLabel(CDC* pDC, int nPanel, double dEnergy)
{
    DrawPanelLabel(pDC, nPanel, dEnergy);
}

void CLatticeView::ResetProgress(CDrawTools* pTools, CDC* pDC)
{
    DrawProgressPending(pTools, pDC, m_rcProgress, m_nSide);
}

void CLatticeView::MarkProgress(CDrawTools* pTools, CDC* pDC, int nSegment)
{
    DrawProgressDone(pTools, pDC, m_rcProgress, m_nSide, nSegment);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The start command and the iteration that it drives. Everything runs on the interface
// thread: the iteration lets the interface run once per pass through the message pump,
// so the stop command, paints and the colour commands run nested inside it.
#include "solver/iteration.h"
#include "solver/rayleigh_ritz.h"
#include "view/lattice_view.h"

namespace {

// Turns the product's progress into the bar's segments.
class CProductMarks : public ProductProgress {
public:
    CProductMarks(CLatticeView& view, CDrawTools* pTools, CDC* pDC) : m_view(view), m_pTools(pTools), m_pDC(pDC) {}
    void RowBegun(int r) override { m_view.MarkProgress(m_pTools, m_pDC, r); }

private:
    CLatticeView& m_view;
    CDrawTools* m_pTools;
    CDC* m_pDC;
};

} // namespace

void CLatticeView::OnCalcStart()
{
    m_nState = STATE_COMPUTING;
    PrepareCanvas();
    // No messages are handled until the iteration's first pump.
    AssembleHamiltonian();
    InvertHamiltonian();
    IterateEigenstates();
    // The window keeps what the iteration last showed until it is next painted.
    m_nState = STATE_FINISHED;
}

int CLatticeView::IterateEigenstates()
{
    // The command guards keep the side and the number of states fixed while computing.
    const int n = m_nSide;
    const int k = m_nEigen;

    CDC* pDC = GetDC();
    CDrawTools tools(pDC);

    BuildBlockTables(n, m_blockNumber, m_transposeFlag);
    SetStartVectors(n, k, m_eigvec);

    for (;;) {
        // A stop chosen in the previous pass's pump ends the run with this pass, whose
        // picture the window is not given: what it shows is kept for saving first.
        if (m_bStopRequest)
            KeepShownPicture();
        NormalizeBasis(n, k, m_eigvec);
        EstimateEnergies(n, k, m_eigvec, m_cell, m_diagonal, m_couplingX, m_couplingY, m_energy);
        RenderResults();

        // A stop chosen in the previous pass's pump ends the run here; this pass's picture
        // stays in the canvas and is not copied to the window.
        if (m_bStopRequest) {
            m_bStopRequest = 0;
            ReleaseDC(pDC);
            return 0;
        }

        pDC->BitBlt(0, 0, m_cxClient, m_cyClient, &m_dcMem, 0, 0, SRCCOPY);
        NoteShown();
        PumpMessages();

        // W = G V by block rows, the bar marking each row as it begins (drawn here, on the
        // interface thread, while the workers take the other rows).
        ResetProgress(&tools, pDC);
        CProductMarks marks(*this, &tools, pDC);
        MultiplyInverse(n, k, m_inverseBlocks, m_blockNumber, m_transposeFlag, m_eigvec, m_image, &marks);
        RayleighRitzStep(m_eigvec, m_image, n, k);
    }
}

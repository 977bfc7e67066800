// SPDX-License-Identifier: GPL-3.0-or-later
// Settings, the three-state machine and the menu commands of the view. Every command has
// an update handler, and the update handler is also the command's guard.
#include "view/command_ids.h"
#include "view/lattice_view.h"

// Keeps the view's settings and its editing, computing and finished states, and routes command ids
// to the handlers that change them. OnCmdMsg looks an id up in kCommands and calls either its
// action or its update handler, which enables and ticks the menu item from the same members. The
// actions do not test m_nState themselves, so the update handler has to be asked first. Those that
// alter the picture set m_bRedraw before invalidating, and the next OnPaint then rebuilds the
// off-screen canvas.
CLatticeView::CLatticeView()
    : m_nColorMode(0),
      m_nMouseMode(0),
      m_nState(STATE_EDITING),
      m_bStopRequest(0),
      m_bRedraw(0),
      m_rcLattice{0, 0, 0, 0},
      m_bLButtonDown(0),
      m_bRButtonDown(0),
      m_ptStroke{0, 0},
      m_bStroke(0),
      m_pOldBitmap(nullptr),
      m_cxClient(0),
      m_cyClient(0),
      m_rcProgress{100, 570, 800, 590},
      m_nSide(30),
      m_nEigen(5),
      m_nShown(SHOWN_NONE),
      m_bResultsOnMem(0)
{
    // The whole array is cleared, not just the 30 x 30 in use, so a later switch to a larger side
    // finds valid cells.
    for (auto& column : m_cell)
        for (int& c : column)
            c = CELL_FREE;
}

void CLatticeView::OnCalcReset()
{
    // With the state back at editing, the redraw draws cells instead of results; walls and
    // settings are kept.
    m_nState = STATE_EDITING;
    m_bRedraw = 1;
    InvalidateAll();
}

void CLatticeView::OnCalcStop()
{
    // Only a request: this runs nested in the iteration's message pump. The pass under way still
    // finishes its product, and the next one renders, clears the flag and returns.
    m_bStopRequest = 1;
}

void CLatticeView::OnMouseDot()
{
    m_nMouseMode = 0;
}

void CLatticeView::OnMouseFill()
{
    m_nMouseMode = 1;
}

void CLatticeView::OnEigen(int nEigen)
{
    // No redraw, since the lattice picture does not depend on the number of states.
    m_nEigen = nEigen;
}

void CLatticeView::OnGrid(int nSide)
{
    // Walls keep their column and row: going from 71 to 30 hides columns and rows 30 to 70 without
    // clearing them, and going back shows them again.
    m_nSide = nSide;
    m_bRedraw = 1;
    InvalidateAll();
}

void CLatticeView::OnViewRedBlue()
{
    m_nColorMode = 0;
    m_bRedraw = 1;
    InvalidateAll();
}

void CLatticeView::OnViewGray()
{
    m_nColorMode = 1;
    m_bRedraw = 1;
    InvalidateAll();
}

void CLatticeView::OnUpdateCalcStart(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_nState == STATE_EDITING);
}

void CLatticeView::OnUpdateCalcReset(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_nState == STATE_FINISHED);
}

void CLatticeView::OnUpdateCalcStop(CCmdUI* pCmdUI)
{
    // Only the iteration clears the stop flag, so a request accepted at any other time would end
    // the next run in its first pass.
    pCmdUI->Enable(m_nState == STATE_COMPUTING);
}

void CLatticeView::OnUpdateMouseDot(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_nState == STATE_EDITING);
    pCmdUI->SetCheck(m_nMouseMode == 0 ? 1 : 0);
}

void CLatticeView::OnUpdateMouseFill(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_nState == STATE_EDITING);
    pCmdUI->SetCheck(m_nMouseMode == 1 ? 1 : 0);
}

void CLatticeView::OnUpdateEigen(CCmdUI* pCmdUI, int nEigen)
{
    pCmdUI->Enable(m_nState == STATE_EDITING);
    pCmdUI->SetCheck(m_nEigen == nEigen ? 1 : 0);
}

void CLatticeView::OnUpdateGrid(CCmdUI* pCmdUI, int nSide)
{
    // The iteration holds the side in a local copy while RenderResults reads m_nSide, so the two
    // must not diverge during a run.
    pCmdUI->Enable(m_nState == STATE_EDITING);
    pCmdUI->SetCheck(m_nSide == nSide ? 1 : 0);
}

void CLatticeView::OnUpdateViewRedBlue(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(true);
    pCmdUI->SetCheck(m_nColorMode == 0 ? 1 : 0);
}

void CLatticeView::OnUpdateViewGray(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(true);
    pCmdUI->SetCheck(m_nColorMode == 1 ? 1 : 0);
}

// The panels exist from the first pass of a computation on, and show until a reset.
void CLatticeView::OnUpdateSaveResults(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_nState != STATE_EDITING);
}

namespace {

// The view's message map: each id with its handler and its update handler.
struct CommandEntry {
    UINT id;
    void (*run)(CLatticeView&);
    void (*update)(CLatticeView&, CCmdUI*);
};

// The arguments are pasted into the lambda bodies, so an update call must name its parameter ui.
// The lambdas capture nothing, which lets them convert to plain function pointers.
#define VIEW_COMMAND(id, call, updateCall)                                \
    CommandEntry{id, [](CLatticeView& v) { v.call; },                     \
                 [](CLatticeView& v, CCmdUI* ui) { v.updateCall; }}

const CommandEntry kCommands[] = {
    VIEW_COMMAND(ID_CALC_START, OnCalcStart(), OnUpdateCalcStart(ui)),
    VIEW_COMMAND(ID_CALC_RESET, OnCalcReset(), OnUpdateCalcReset(ui)),
    VIEW_COMMAND(ID_CALC_STOP, OnCalcStop(), OnUpdateCalcStop(ui)),
    VIEW_COMMAND(ID_MOUSE_DOT, OnMouseDot(), OnUpdateMouseDot(ui)),
    VIEW_COMMAND(ID_MOUSE_FILL, OnMouseFill(), OnUpdateMouseFill(ui)),
    VIEW_COMMAND(ID_EIGEN_3, OnEigen(3), OnUpdateEigen(ui, 3)),
    VIEW_COMMAND(ID_EIGEN_5, OnEigen(5), OnUpdateEigen(ui, 5)),
    VIEW_COMMAND(ID_EIGEN_10, OnEigen(10), OnUpdateEigen(ui, 10)),
    VIEW_COMMAND(ID_GRID_30, OnGrid(30), OnUpdateGrid(ui, 30)),
    VIEW_COMMAND(ID_GRID_31, OnGrid(31), OnUpdateGrid(ui, 31)),
    VIEW_COMMAND(ID_GRID_50, OnGrid(50), OnUpdateGrid(ui, 50)),
    VIEW_COMMAND(ID_GRID_51, OnGrid(51), OnUpdateGrid(ui, 51)),
    VIEW_COMMAND(ID_GRID_70, OnGrid(70), OnUpdateGrid(ui, 70)),
    VIEW_COMMAND(ID_GRID_71, OnGrid(71), OnUpdateGrid(ui, 71)),
    VIEW_COMMAND(ID_VIEW_REDBLUE, OnViewRedBlue(), OnUpdateViewRedBlue(ui)),
    VIEW_COMMAND(ID_VIEW_GRAY, OnViewGray(), OnUpdateViewGray(ui)),
    // The import shares the start command's rule: only while editing.
    VIEW_COMMAND(ID_FILE_LOAD_POTENTIAL, OnLoadPotential(), OnUpdateCalcStart(ui)),
    // Saving the walls too: they are the computation's input, editable only then.
    VIEW_COMMAND(ID_FILE_SAVE_POTENTIAL, OnSavePotential(), OnUpdateCalcStart(ui)),
    VIEW_COMMAND(ID_FILE_SAVE_RESULTS, OnSaveResults(), OnUpdateSaveResults(ui)),
};

#undef VIEW_COMMAND

} // namespace

bool CLatticeView::OnCmdMsg(UINT nID, CCmdUI* pCmdUI)
{
    for (const CommandEntry& entry : kCommands) {
        if (entry.id != nID)
            continue;
        // A non-null pCmdUI only asks for the item's state; null carries the command out.
        if (pCmdUI)
            entry.update(*this, pCmdUI);
        else
            entry.run(*this);
        return true;
    }
    // Ids without an entry, such as ID_APP_EXIT, are reported as not handled.
    return false;
}

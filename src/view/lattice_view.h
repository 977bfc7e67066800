// SPDX-License-Identifier: GPL-3.0-or-later
// The lattice view: the one child window of the main frame and the owner of every array
// of the program, all at their fixed maximum size (some 65 MB). Create it on the heap;
// it is never copied.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "display/canvas.h"
#include "display/colors.h"
#include "platform/dc.h"
#include "platform/draw_tools.h"
#include "platform/host.h"
#include "platform/wnd.h"
#include "solver/inversion.h"
#include "solver/lattice.h"

struct WallMap;

constexpr int STATE_EDITING = 0;
constexpr int STATE_FINISHED = 1;
constexpr int STATE_COMPUTING = 2;

// What the window's result area shows, and so what 結果の保存 writes: the result canvas as
// it is now, the kept copy of a picture the canvas has since moved on from, or no result
// picture (a redraw while computing whitens the window until the next pass is shown).
constexpr int SHOWN_NONE = 0;
constexpr int SHOWN_CANVAS = 1;
constexpr int SHOWN_KEPT = 2;

class CLatticeView : public CWnd {
public:
    CLatticeView();
    CLatticeView(const CLatticeView&) = delete;
    CLatticeView& operator=(const CLatticeView&) = delete;

    bool IsComputing() const { return m_nState == STATE_COMPUTING; }

    // Window handlers (layout.cpp, mouse.cpp).
    int OnCreate() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnPaint(CDC* pPaintDC) override;
    void OnDestroy() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;

    // Command dispatch by id (commands.cpp).
    bool OnCmdMsg(UINT nID, CCmdUI* pCmdUI) override;

    // Commands and their update handlers (commands.cpp; start.cpp; bmp_import.cpp;
    // save_commands.cpp).
    void OnCalcStart();
    void OnCalcReset();
    void OnCalcStop();
    void OnMouseDot();
    void OnMouseFill();
    void OnEigen(int nEigen);
    void OnGrid(int nSide);
    void OnViewRedBlue();
    void OnViewGray();
    void OnLoadPotential();
    // The walls of an import onto the current lattice, as OnLoadPotential puts them.
    void ApplyWallMap(const WallMap& walls);
    void OnSavePotential();
    void OnSaveResults();
    void OnUpdateCalcStart(CCmdUI* pCmdUI);
    void OnUpdateCalcReset(CCmdUI* pCmdUI);
    void OnUpdateCalcStop(CCmdUI* pCmdUI);
    void OnUpdateMouseDot(CCmdUI* pCmdUI);
    void OnUpdateMouseFill(CCmdUI* pCmdUI);
    void OnUpdateEigen(CCmdUI* pCmdUI, int nEigen);
    void OnUpdateGrid(CCmdUI* pCmdUI, int nSide);
    void OnUpdateViewRedBlue(CCmdUI* pCmdUI);
    void OnUpdateViewGray(CCmdUI* pCmdUI);
    void OnUpdateSaveResults(CCmdUI* pCmdUI);

    // Saving to a file the user names (save_commands.cpp): the chooser, then the bytes
    // written whole or not at all; false, with the message shown, when nothing was saved.
    bool ChooseSavePath(const SaveFileRequest& request, std::string& path);
    bool WriteSavedFile(const std::string& path, std::string_view bytes);

    // Lattice drawing (layout.cpp); nCol = -1 draws the whole picture.
    void DrawLattice(CDC* pDC, int nCol, int nRow);

    // Mouse editing (mouse.cpp). EditAt also joins the point to the stroke's last one.
    void EditAt(CPoint point);
    int GetCell(int nCol, int nRow) const;
    void FloodFillCells(int nCol, int nRow, int nOld, int nNew);

    // Solver steps of the start sequence (hamiltonian_view.cpp, inversion_view.cpp, start.cpp).
    void AssembleHamiltonian();
    int InvertHamiltonian();
    void MarkCell(CDC* pDC, int nCol, int nRow);
    int IterateEigenstates();

    // Result display (results_view.cpp).
    int PrepareCanvas();
    void CopyCanvas(CDC* pDC);
    void RenderResults();
    // A result canvas and its energy labels, as RenderResults leaves them on the
    // off-screen canvas, onto the top-left 900 x 600 pixels of pDC.
    void DrawResultPicture(CDC* pDC, const CanvasBits& bits, const double (&energy)[MAX_EIGEN]);
    // The off-screen canvas has just gone to the window: it shows what that canvas holds.
    void NoteShown();
    // The result canvas is about to change without the window being given it: the picture
    // the window shows is copied aside, so a save still writes what is on the screen.
    void KeepShownPicture();
    // The result area as the window shows it, 900 x 600, onto pDC (the save's picture).
    void DrawShownPicture(CDC* pDC);
    // The whole of pDC's cx x cy pixels white, as a full redraw starts.
    void WhitenPicture(CDC* pDC, int cx, int cy);
    void RenderPanel(int nPanel, const double (*pVec)[MAX_SIDE]);
    void FillSquare(int x, int y, int nSize, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    void DrawEnergyLabel(CDC* pDC, int nPanel, double dEnergy);
    void ResetProgress(CDrawTools* pTools, CDC* pDC);
    void MarkProgress(CDrawTools* pTools, CDC* pDC, int nSegment);

    // Settings, state and the wall map.
    int m_nColorMode;
    int m_nMouseMode;
    int m_nState;
    int m_bStopRequest;
    int m_bRedraw;
    CRect m_rcLattice;
    int m_cell[MAX_SIDE][MAX_SIDE];
    int m_bLButtonDown;
    int m_bRButtonDown;
    // The pointer's last position in the stroke under way (m_bStroke set): the next one
    // is joined to it.
    CPoint m_ptStroke;
    int m_bStroke;
    CBitmap* m_pOldBitmap;
    int m_cxClient;
    int m_cyClient;
    CRect m_rcProgress;
    int m_nSide;
    int m_nEigen;

    // The off-screen canvas: a memory device context with a bitmap of the client size.
    CDC m_dcMem;
    CBitmap m_bmpMem;

    // Result canvas: the colour ramps and one packed 24-bit bottom-up DIB, header first.
    std::uint8_t m_colorTable[2][3][COLOR_LEVELS];
    struct {
        BITMAPINFOHEADER m_dibHeader;
        std::uint8_t m_dibBits[CANVAS_HEIGHT][CANVAS_STRIDE];
    };

    // The window's result area: SHOWN_*; whether the off-screen canvas holds the result
    // picture of the current result canvas; and the kept copy, canvas and energies.
    int m_nShown;
    int m_bResultsOnMem;
    CanvasBits m_keptBits;
    double m_keptEnergy[MAX_EIGEN];

    // Eigenstate store: m_energy[e] belongs to m_eigvec[K-1-e].
    double m_energy[MAX_EIGEN];
    Basis m_eigvec;

    // Work storage of the iteration: the images W = G V and the block tables.
    Basis m_image;
    BlockTable m_blockNumber;
    BlockTable m_transposeFlag;

    // Lattice Hamiltonian, indexed [row][column].
    Block m_diagonal;
    double m_couplingX[MAX_SIDE][MAX_SIDE - 1];
    Block m_couplingY;

    // Block inversion; the inverse store comes last.
    Block m_chain[MAX_SIDE];
    Block m_schurScaled[MAX_SIDE];
    Block m_schurCorrection[MAX_SIDE];
    Block m_schurScaledInv[MAX_SIDE];
    FloatBlock m_inverseBlocks[MAX_INVERSE_BLOCKS];
};

// SPDX-License-Identifier: GPL-3.0-or-later
// Layout of the lattice square, the canvas kept in step with the window, and the lattice
// picture with its guide lines, checked on the pixels of the headless window.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "platform/headless_host.h"
#include "view/command_ids.h"
#include "view/lattice_view.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBorder = RGB(238, 238, 238);
constexpr COLORREF kWall = RGB(136, 136, 136);
constexpr COLORREF kGuide = RGB(170, 221, 255);
constexpr COLORREF kScribble = RGB(255, 0, 0);

struct Window {
    std::unique_ptr<CLatticeView> view = std::make_unique<CLatticeView>();
    CHeadlessHost host{*view};

    Window(int cx, int cy) { host.Create(cx, cy); }
    COLORREF At(int x, int y) { return host.Window().GetPixel(x, y); }
    CSurface& Canvas() { return view->m_bmpMem.Surface(); }
    void Side(UINT id)
    {
        view->DoCommand(id);
        host.DeliverPendingPaint();
    }
    void PaintAll() { host.Paint({CRect{0, 0, view->m_cxClient, view->m_cyClient}}); }
};

TEST(Layout, SquareIsCentredAtEightyPercentOfTheShorterSide)
{
    struct Case {
        int cx, cy;
        CRect lattice;
    };
    for (const Case& c : {Case{1000, 600, {260, 60, 740, 540}}, Case{501, 700, {50, 150, 450, 550}},
                          Case{601, 601, {60, 60, 540, 540}}}) {
        Window w(c.cx, c.cy);
        EXPECT_EQ(w.view->m_rcLattice, c.lattice) << c.cx << "x" << c.cy;
        EXPECT_EQ(w.view->m_cxClient, c.cx);
        EXPECT_EQ(w.view->m_cyClient, c.cy);
        EXPECT_EQ(w.Canvas().Width(), c.cx);
        EXPECT_EQ(w.Canvas().Height(), c.cy);
        EXPECT_EQ(w.view->m_dcMem.GetCurrentBitmap(), &w.view->m_bmpMem);
        EXPECT_EQ(w.host.OpenDCs(), 0);
    }
}

// N = 30 at 1000 x 600: cell 0 spans pixel columns 260 ... 276 and cell 29 724 ... 740,
// neighbours sharing their border column.
TEST(Layout, CellRectanglesShareTheirEdges)
{
    Window w(1000, 600);
    w.view->m_cell[0][0] = CELL_WALL;
    w.view->m_cell[29][0] = CELL_WALL;
    w.view->m_cell[2][1] = CELL_WALL;
    w.Side(ID_GRID_30);

    const int y = 68; // inside row 0 (60 ... 76), away from every guide line
    // Columns 260 and 740 carry the outermost guide lines.
    EXPECT_EQ(w.At(260, y), kGuide);
    EXPECT_EQ(w.At(261, y), kWall);
    EXPECT_EQ(w.At(275, y), kWall);
    EXPECT_EQ(w.At(276, y), kBorder);
    EXPECT_EQ(w.At(277, y), kWhite);
    EXPECT_EQ(w.At(723, y), kWhite);
    EXPECT_EQ(w.At(724, y), kBorder);
    EXPECT_EQ(w.At(725, y), kWall);
    EXPECT_EQ(w.At(739, y), kWall);
    EXPECT_EQ(w.At(740, y), kGuide);
    EXPECT_EQ(w.At(741, y), kWhite);

    // Cell (2, 1): columns 292 ... 308, rows 76 ... 92; its ring is shared with row 0 and 2.
    EXPECT_EQ(w.At(300, 76), kBorder);
    EXPECT_EQ(w.At(300, 77), kWall);
    EXPECT_EQ(w.At(300, 91), kWall);
    EXPECT_EQ(w.At(300, 92), kBorder);
    EXPECT_EQ(w.At(292, 84), kBorder);
    EXPECT_EQ(w.At(293, 84), kWall);
    EXPECT_EQ(w.At(307, 84), kWall);
    EXPECT_EQ(w.At(308, 84), kBorder);
    // Margins stay white.
    EXPECT_EQ(w.At(100, 300), kWhite);
    EXPECT_EQ(w.At(900, 300), kWhite);
}

// Guide lines stand every g-th boundary from each edge, reaching three cells beyond.
TEST(Layout, GuideLinePositions)
{
    struct Case {
        UINT id;
        int n;
        std::set<int> offsets; // from the left (= top) edge 260 (= 60 for rows)
        int reach;             // 3 * 480 / N
    };
    const std::vector<Case> cases = {
        {ID_GRID_31, 31, {0, 77, 154, 232, 248, 326, 403, 480}, 46},
        {ID_GRID_70, 70, {0, 48, 96, 144, 192, 240, 288, 336, 384, 432, 480}, 20},
    };
    for (const Case& c : cases) {
        Window w(1000, 600);
        w.Side(c.id);
        const int left = 260, top = 60, right = 740, bottom = 540;
        // Above the lattice only the vertical lines run; left of it only the horizontal ones.
        std::set<int> columns, rows;
        for (int x = 0; x < 1000; ++x)
            if (w.At(x, top - 1) == kGuide)
                columns.insert(x - left);
        for (int y = 0; y < 600; ++y)
            if (w.At(left - 1, y) == kGuide)
                rows.insert(y - top);
        EXPECT_EQ(columns, c.offsets) << "N = " << c.n;
        EXPECT_EQ(rows, c.offsets) << "N = " << c.n;
        for (int off : c.offsets) {
            EXPECT_EQ(w.At(left + off, top - c.reach), kGuide);
            EXPECT_EQ(w.At(left + off, top - c.reach - 1), kWhite);
            EXPECT_EQ(w.At(left + off, bottom + c.reach - 1), kGuide);
            EXPECT_EQ(w.At(left + off, bottom + c.reach), kWhite);
            EXPECT_EQ(w.At(left - c.reach, top + off), kGuide);
            EXPECT_EQ(w.At(left - c.reach - 1, top + off), kWhite);
            EXPECT_EQ(w.At(right + c.reach - 1, top + off), kGuide);
            EXPECT_EQ(w.At(right + c.reach, top + off), kWhite);
            // They run over the cells too.
            EXPECT_EQ(w.At(left + off, top + 5), kGuide);
        }
    }
}

// A cell drawn alone on the window is followed by the guide lines again.
TEST(Layout, SingleCellKeepsTheGuideLines)
{
    Window w(1000, 600);
    w.view->m_cell[5][0] = CELL_WALL; // column 5 starts on the guide line x = 340
    w.view->m_cell[7][0] = CELL_WALL; // set, but not drawn
    CDC* dc = w.host.GetDC();
    w.view->DrawLattice(dc, 5, 0);
    w.host.ReleaseDC(dc);
    EXPECT_EQ(w.At(340, 68), kGuide);
    EXPECT_EQ(w.At(341, 68), kWall);
    EXPECT_EQ(w.At(355, 68), kWall);
    EXPECT_EQ(w.At(356, 68), kBorder);
    EXPECT_EQ(w.At(380, 68), kWhite); // cell 7 unchanged on screen
    EXPECT_EQ(w.At(5, 5), kWhite);    // no background redraw
}

// Paints copy the canvas; only a size change or a redraw request rebuilds it.
TEST(Layout, PaintRebuildsOnlyWhenAsked)
{
    Window w(1000, 600);
    ASSERT_EQ(w.view->m_bRedraw, 0);
    w.Canvas().SetPixel(5, 5, kScribble);
    w.Canvas().SetPixel(300, 68, kScribble);

    w.PaintAll();
    EXPECT_EQ(w.At(5, 5), kScribble);
    w.host.Paint({CRect{0, 0, 100, 100}});
    EXPECT_EQ(w.At(5, 5), kScribble);
    EXPECT_EQ(w.At(300, 68), kScribble);

    // Only the area to be painted is copied.
    w.Canvas().SetPixel(5, 5, kWall);
    w.Canvas().SetPixel(300, 68, kWall);
    w.host.Paint({CRect{0, 0, 100, 100}});
    EXPECT_EQ(w.At(5, 5), kWall);
    EXPECT_EQ(w.At(300, 68), kScribble);

    // A size change rebuilds the new canvas at the next paint.
    w.host.Resize(1000, 601);
    EXPECT_EQ(w.view->m_bRedraw, 0);
    EXPECT_EQ(w.At(5, 5), kWhite);
    EXPECT_EQ(w.At(300, 68), kWhite);

    // So does a command that asks for a repaint.
    w.Canvas().SetPixel(5, 5, kScribble);
    w.view->DoCommand(ID_VIEW_GRAY);
    EXPECT_EQ(w.view->m_bRedraw, 1);
    w.host.DeliverPendingPaint();
    EXPECT_EQ(w.At(5, 5), kWhite);
    EXPECT_EQ(w.Canvas().GetPixel(5, 5), kWhite);
}

TEST(Layout, ZeroSizeThenNonZero)
{
    Window w(1000, 600);
    w.host.Resize(0, 0);
    EXPECT_EQ(w.view->m_rcLattice, (CRect{0, 0, 0, 0}));
    EXPECT_EQ(w.view->m_cxClient, 0);
    EXPECT_EQ(w.view->m_cyClient, 0);
    EXPECT_EQ(w.Canvas().Width(), 0);
    EXPECT_EQ(w.Canvas().Height(), 0);
    w.PaintAll(); // nothing to draw, nothing to break

    w.host.Resize(800, 600);
    EXPECT_EQ(w.view->m_rcLattice, (CRect{160, 60, 640, 540}));
    EXPECT_EQ(w.Canvas().Width(), 800);
    EXPECT_EQ(w.Canvas().Height(), 600);
    EXPECT_EQ(w.At(160, 68), kGuide);
    EXPECT_EQ(w.At(176, 68), kBorder);
    EXPECT_EQ(w.At(170, 68), kWhite);
    EXPECT_EQ(w.At(5, 5), kWhite);
}

// Finished: the result canvas in the top-left corner of a white client, no lattice.
// Computing: a full redraw only whitens.
TEST(Layout, FullRedrawOutsideEditing)
{
    Window w(1000, 700);
    CLatticeView& v = *w.view;
    for (auto& vec : v.m_eigvec)
        for (auto& col : vec)
            for (double& x : col)
                x = 0.0;
    for (double& e : v.m_energy)
        e = 0.0;
    v.PrepareCanvas();

    v.m_nState = STATE_COMPUTING;
    w.Canvas().SetPixel(5, 5, kScribble);
    v.m_bRedraw = 1;
    w.PaintAll();
    for (int y = 0; y < 700; y += 7)
        for (int x = 0; x < 1000; x += 7)
            ASSERT_EQ(w.At(x, y), kWhite) << x << "," << y;

    v.m_nState = STATE_FINISHED;
    v.m_bRedraw = 1;
    w.PaintAll();
    EXPECT_EQ(w.At(0, 0), RGB(128, 128, 128));
    EXPECT_EQ(w.At(899, 599), RGB(128, 128, 128));
    EXPECT_EQ(w.At(5, 400), RGB(128, 128, 128));
    EXPECT_EQ(w.At(11, 21), RGB(0, 0, 0)); // panel 0 of zero vectors is black
    // The lattice (220, 70)-(780, 630) and its guide lines are gone outside the corner.
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 1000; ++x)
            if (x >= 900 || y >= 600) {
                ASSERT_EQ(w.At(x, y), kWhite) << x << "," << y;
            }
    // The label "0.000000" of panel 0 stands at (50, 190).
    bool ink = false;
    for (int y = 190; y < 205; ++y)
        for (int x = 50; x < 110; ++x)
            ink = ink || w.At(x, y) == RGB(0, 0, 0);
    EXPECT_TRUE(ink);
}

TEST(Layout, DestroyGivesBackTheCanvas)
{
    Window w(640, 480);
    w.host.Destroy();
    EXPECT_EQ(w.view->m_pOldBitmap, nullptr);
    EXPECT_FALSE(w.view->m_bmpMem.HasHandle());
    EXPECT_FALSE(w.view->m_dcMem.HasHandle());
}

} // namespace

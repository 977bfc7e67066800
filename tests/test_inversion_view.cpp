// SPDX-License-Identifier: GPL-3.0-or-later
// The view's inversion: the numbers land in its members, and the progress picture goes
// onto the window mark by mark in the order of the blocks, in the three colours.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "literal/literal.h"
#include "literal/solver_case.h"
#include "platform/headless_host.h"
#include "view/cell_map.h"
#include "view/lattice_view.h"

using namespace veltrim::detail;

namespace {

// Records every rectangle drawn on a window DC with the colour it left at its corner.
class RecordingHost : public CHeadlessHost, public CDrawObserver {
public:
    using CHeadlessHost::CHeadlessHost;
    // Every DC handed out reports back to this object, so whatever the view draws through it
    // reaches OnDrawn.
    CDC* GetDC() override
    {
        CDC* pDC = CHeadlessHost::GetDC();
        pDC->SetObserver(this);
        return pDC;
    }
    // The colour has to be read at once: a block's cell is painted gray, red and green in turn,
    // and a later look at the window would find only the last.
    void OnDrawn(const CRect& rc) override { marks.push_back({rc, Window().GetPixel(rc.left, rc.top)}); }

    struct Mark {
        CRect rc;
        COLORREF color;
    };
    std::vector<Mark> marks;
};

// SetUp runs the whole inversion, so each test only inspects what it left in the view and in the
// recorded marks.
class InversionView : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<CLatticeView>();
        host = std::make_unique<RecordingHost>(*view);
        host->Create(1000, 600);
        view->m_nSide = n;
        view->m_rcLattice = CRect{260, 60, 740, 540};
        for (int c = 0; c < MAX_SIDE; ++c)
            for (int r = 0; r < MAX_SIDE; ++r)
                view->m_cell[c][r] = CELL_FREE;
        // FillsTheViewsArraysAsTheKernelDoes sets the same wall in its own arrays; move one
        // without the other and the blocks no longer compare.
        view->m_cell[7][12] = CELL_WALL;
        // A background unlike the three mark colours lets a test tell an untouched pixel from a
        // painted one.
        host->Window().Fill(RGB(1, 2, 3));
        // Drops anything recorded during set-up, so that marks[0] is the first mark of the
        // inversion.
        host->marks.clear();
        view->AssembleHamiltonian();
        EXPECT_EQ(view->InvertHamiltonian(), 0);
    }
    CRect Cell(int c, int r) const
    {
        const CRect& rc = view->m_rcLattice;
        return CRect{CellEdgeX(rc, n, c), CellEdgeY(rc, n, r), CellEdgeX(rc, n, c + 1) - 1, CellEdgeY(rc, n, r + 1) - 1};
    }
    static constexpr int n = 30;
    std::unique_ptr<CLatticeView> view;
    // Declared after the view so that it is destroyed first, since it was constructed from *view.
    std::unique_ptr<RecordingHost> host;
};

TEST_F(InversionView, MarksEveryBlockGrayThenRedThenGreenInBlockOrder)
{
    struct Expected {
        int c, r;
        COLORREF color;
    };
    // Each colour covers the 30 * 31 / 2 = 465 blocks with r >= c once, which makes 1395 marks in
    // all.
    std::vector<Expected> expected;
    for (int c = 0; c < n; ++c)
        for (int r = c; r < n; ++r)
            expected.push_back({c, r, RGB(68, 68, 68)});
    // Red runs down from the diagonal and green comes back up. For i = 28 that is red (28,28),
    // (28,29), then green (28,29), (28,28).
    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j)
            expected.push_back({i, j, RGB(255, 0, 0)});
        for (int j = n - 1; j >= i; --j)
            expected.push_back({i, j, RGB(0, 255, 0)});
    }
    // The sizes must agree before the loop, which indexes marks by the expected count.
    ASSERT_EQ(host->marks.size(), expected.size());
    for (std::size_t m = 0; m < expected.size(); ++m) {
        const CRect want = Cell(expected[m].c, expected[m].r);
        ASSERT_EQ(host->marks[m].rc, want) << "mark " << m;
        ASSERT_EQ(host->marks[m].color, expected[m].color) << "mark " << m;
    }
    EXPECT_EQ(host->OpenDCs(), 0);
}

TEST_F(InversionView, MarksStopShortOfTheNextCellEdge)
{
    CSurface& w = host->Window();
    const CRect& rc = view->m_rcLattice;
    // Cell (0, 1): green up to X(1) - 2 and Y(2) - 2; the line between marks keeps the old colour.
    EXPECT_EQ(w.GetPixel(CellEdgeX(rc, n, 1) - 2, CellEdgeY(rc, n, 2) - 2), RGB(0, 255, 0));
    EXPECT_EQ(w.GetPixel(CellEdgeX(rc, n, 1) - 1, CellEdgeY(rc, n, 1) + 3), RGB(1, 2, 3));
    EXPECT_EQ(w.GetPixel(CellEdgeX(rc, n, 0) + 3, CellEdgeY(rc, n, 2) - 1), RGB(1, 2, 3));
    // Above the diagonal nothing is drawn.
    EXPECT_EQ(w.GetPixel(CellEdgeX(rc, n, 5) + 3, CellEdgeY(rc, n, 2) + 3), RGB(1, 2, 3));
}

TEST_F(InversionView, FillsTheViewsArraysAsTheKernelDoes)
{
    auto plain = NewArrays();
    SetWalls(*plain, n, Walls::None);
    plain->cell[7][12] = CELL_WALL;
    AssembleHamiltonian(n, plain->cell, plain->diagonal, plain->couplingX, plain->couplingY);
    literal::InvertBlocks(n, plain->diagonal, plain->couplingX, plain->couplingY, plain->Inversion(), nullptr);
    // Blocks are compared as bytes, so even a zero of the other sign fails.
    for (int b = 0; b < n * (n + 1) / 2; ++b)
        for (int r = 0; r < n; ++r)
            ASSERT_EQ(std::memcmp(view->m_inverseBlocks[b][r], plain->inverseBlocks[b][r], sizeof(float) * n), 0)
                << "block " << b;
    for (int c = 0; c < n; ++c)
        EXPECT_EQ(view->m_couplingY[n - 1][c], 1.0);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            ASSERT_EQ(view->m_schurCorrection[0][r][c], 0.0);
}

} // namespace

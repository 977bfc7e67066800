// SPDX-License-Identifier: GPL-3.0-or-later
// The progress bar: pending segments red, done ones raised green, and the column before
// each next segment never touched.
#include <memory>

#include <gtest/gtest.h>

#include "platform/draw_tools.h"
#include "view/lattice_view.h"

namespace {

// Draws the progress bar into an in-memory surface and reads the pixels back. Each test gets its
// own view, surface and device context from the fixture; ResetProgress paints the pending bar and
// MarkProgress repaints one segment as done. Filling the surface with a backdrop that matches none
// of the bar's colours makes an untouched pixel tell itself apart from a painted one.
constexpr COLORREF BACKDROP = RGB(1, 2, 3);
constexpr COLORREF RED = RGB(255, 0, 0);
constexpr COLORREF LIGHT = RGB(204, 255, 204);
constexpr COLORREF GREEN = RGB(0, 255, 0);
constexpr COLORREF DARK = RGB(0, 102, 0);

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<CLatticeView>();
        window.Fill(BACKDROP);
        dc.AttachSurface(&window);
    }
    // Every pixel of x = x1 ... x2, y = y1 ... y2 has colour c.
    void ExpectArea(int x1, int x2, int y1, int y2, COLORREF c, const char* what)
    {
        // Both ends are inclusive. A failed ASSERT leaves only this helper, so the calling test
        // goes on to its next area.
        for (int x = x1; x <= x2; ++x)
            for (int y = y1; y <= y2; ++y)
                ASSERT_EQ(window.GetPixel(x, y), c) << what << " at " << x << "," << y;
    }

    std::unique_ptr<CLatticeView> view;
    CSurface window{900, 600};
    // Declared after the window, so it is destroyed first and the attached surface outlives it.
    CDC dc;
};

TEST_F(ProgressTest, PendingSegmentsAreRedWithGapsBetween)
{
    struct Case {
        int side;
        int edges[4]; // a(0) ... a(3)
    };
    // Edges follow a(k) = 100 + k * 700 / side in integer division: for side 30, a(1) = 100 + 23 =
    // 123 and a(2) = 100 + 46 = 146, so widths vary by a pixel.
    for (const Case& c : {Case{30, {100, 123, 146, 170}}, Case{31, {100, 122, 145, 167}},
                          Case{51, {100, 113, 127, 141}}, Case{70, {100, 110, 120, 130}}}) {
        window.Fill(BACKDROP);
        view->m_nSide = c.side;
        CDrawTools tools(&dc);
        view->ResetProgress(&tools, &dc);
        for (int k = 0; k < 3; ++k) {
            ExpectArea(c.edges[k], c.edges[k + 1] - 2, 570, 589, RED, "pending");
            ExpectArea(c.edges[k + 1] - 1, c.edges[k + 1] - 1, 570, 589, BACKDROP, "gap");
        }
        // The last segment ends at 798; column 799 and the rows around the bar stay.
        ExpectArea(798, 798, 570, 589, RED, "last segment");
        ExpectArea(799, 800, 570, 589, BACKDROP, "after the bar");
        ExpectArea(99, 99, 570, 589, BACKDROP, "before the bar");
        ExpectArea(100, 800, 569, 569, BACKDROP, "above the bar");
        ExpectArea(100, 800, 590, 590, BACKDROP, "below the bar");
    }
}

TEST_F(ProgressTest, DoneSegmentLooksRaised)
{
    view->m_nSide = 30;
    CDrawTools tools(&dc);
    view->ResetProgress(&tools, &dc);
    view->MarkProgress(&tools, &dc, 1); // x = 123 ... 144
    // The corners settle which edge wins: top right (144, 570) stays light, bottom left (123, 589)
    // is dark.
    ExpectArea(123, 144, 570, 570, LIGHT, "top row");
    ExpectArea(123, 123, 570, 588, LIGHT, "left column");
    ExpectArea(123, 144, 589, 589, DARK, "bottom row");
    ExpectArea(144, 144, 571, 589, DARK, "right column");
    ExpectArea(124, 143, 571, 588, GREEN, "body");
    ExpectArea(145, 145, 570, 589, BACKDROP, "gap");
    ExpectArea(100, 121, 570, 589, RED, "segment before");
    ExpectArea(146, 168, 570, 589, RED, "segment after");

    // The last segment of a 71-wide bar, 9 pixels drawn of its 10.
    window.Fill(BACKDROP);
    view->m_nSide = 71;
    // No ResetProgress after the fill, so the neighbours must still show the backdrop: marking
    // paints its own segment alone.
    view->MarkProgress(&tools, &dc, 70); // a(70) = 790, a(71) = 800
    ExpectArea(790, 798, 570, 570, LIGHT, "top row");
    ExpectArea(790, 798, 589, 589, DARK, "bottom row");
    ExpectArea(798, 798, 571, 589, DARK, "right column");
    ExpectArea(789, 789, 570, 589, BACKDROP, "before");
    ExpectArea(799, 799, 570, 589, BACKDROP, "after");
}

TEST_F(ProgressTest, LeavesTheContextsPenAndBrush)
{
    CPen* pen = dc.GetCurrentPen();
    CBrush* brush = dc.GetCurrentBrush();
    CDrawTools tools(&dc);
    view->ResetProgress(&tools, &dc);
    view->MarkProgress(&tools, &dc, 0);
    // The tools are still alive here, so the calls themselves must have put the pen and brush
    // back, not a destructor.
    EXPECT_EQ(dc.GetCurrentPen(), pen);
    EXPECT_EQ(dc.GetCurrentBrush(), brush);
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Pixel rules of the drawing layer, pen and brush bookkeeping, and the cell mapping.
#include <gtest/gtest.h>

#include "platform/dc.h"
#include "platform/draw_tools.h"
#include "view/cell_map.h"

namespace {

constexpr COLORREF kBack = RGB(1, 2, 3);
constexpr COLORREF kPen = RGB(200, 10, 10);
constexpr COLORREF kBrush = RGB(10, 200, 10);

// A memory DC on a small bitmap filled with kBack, with kPen/kBrush selected.
struct Canvas {
    CDC dc;
    CBitmap bmp;
    CPen pen{PS_SOLID, 1, kPen};
    CBrush brush{kBrush};

    Canvas(int w, int h)
    {
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateCompatibleBitmap(&dc, w, h);
        bmp.Surface().Fill(kBack);
        dc.SelectObject(&bmp);
        dc.SelectObject(&pen);
        dc.SelectObject(&brush);
    }
    COLORREF At(int x, int y) const { return bmp.Surface().GetPixel(x, y); }

    // One character per pixel: '.' background, 'P' pen, 'B' brush.
    std::string Picture() const
    {
        std::string s;
        for (int y = 0; y < bmp.Surface().Height(); ++y) {
            for (int x = 0; x < bmp.Surface().Width(); ++x) {
                const COLORREF c = At(x, y);
                s += c == kPen ? 'P' : c == kBrush ? 'B' : c == kBack ? '.' : '?';
            }
            s += '\n';
        }
        return s;
    }
};

TEST(Rectangle, RingInPenFillInBrushRightAndBottomEdgesExcluded)
{
    Canvas c(6, 5);
    c.dc.Rectangle(1, 1, 5, 4);
    EXPECT_EQ(c.Picture(),
              "......\n"
              ".PPPP.\n"
              ".PBBP.\n"
              ".PPPP.\n"
              "......\n");
}

TEST(Rectangle, DegenerateSizes)
{
    struct Case {
        int x1, y1, x2, y2;
        const char* picture;
    };
    const Case cases[] = {
        {1, 1, 2, 2, "....\n.P..\n....\n"},  // one pixel
        {1, 1, 1, 3, "....\n....\n....\n"},  // zero width draws nothing
        {0, 1, 4, 3, "....\nPPPP\nPPPP\n"},  // two rows: all ring
        {3, 2, 1, 0, ".PP.\n.PP.\n....\n"},  // corners given the other way round
    };
    for (const Case& k : cases) {
        Canvas c(4, 3);
        c.dc.Rectangle(k.x1, k.y1, k.x2, k.y2);
        EXPECT_EQ(c.Picture(), k.picture) << k.x1 << "," << k.y1 << "," << k.x2 << "," << k.y2;
    }
}

TEST(Rectangle, ClippedToTheSurface)
{
    Canvas c(4, 3);
    c.dc.Rectangle(-2, -2, 3, 2);
    EXPECT_EQ(c.Picture(),
              "BBP.\n"
              "PPP.\n"
              "....\n");
}

TEST(LineTo, LeavesOutTheEndPointInEveryDirection)
{
    struct Case {
        int x0, y0, x1, y1;
        const char* picture;
    };
    const Case cases[] = {
        {0, 1, 3, 1, ".....\nPPP..\n.....\n"},
        {4, 1, 1, 1, ".....\n..PP P\n.....\n"},
        {2, 0, 2, 2, "..P..\n..P..\n.....\n"},
        {2, 2, 2, 0, ".....\n..P..\n..P..\n"},
        {1, 1, 1, 1, ".....\n.....\n.....\n"},
    };
    for (const Case& k : cases) {
        Canvas c(5, 3);
        c.dc.MoveTo(k.x0, k.y0);
        c.dc.LineTo(k.x1, k.y1);
        std::string want = k.picture;
        std::erase(want, ' ');
        EXPECT_EQ(c.Picture(), want) << k.x0 << "," << k.y0 << " -> " << k.x1 << "," << k.y1;
    }
}

TEST(LineTo, WidthZeroDrawsOnePixelAndLinesClip)
{
    Canvas c(5, 3);
    CPen thin(PS_SOLID, 0, kPen);
    c.dc.SelectObject(&thin);
    c.dc.MoveTo(-3, 2);
    c.dc.LineTo(9, 2);
    EXPECT_EQ(c.Picture(), ".....\n.....\nPPPPP\n");
}

TEST(BitBlt, CopiesUnchangedAndClipsToBothSurfaces)
{
    Canvas src(3, 2);
    src.bmp.Surface().SetPixel(0, 0, RGB(9, 9, 9));
    src.bmp.Surface().SetPixel(2, 1, RGB(7, 7, 7));
    Canvas dst(4, 3);
    dst.dc.BitBlt(2, 1, 10, 10, &src.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.At(2, 1), RGB(9, 9, 9));
    EXPECT_EQ(dst.At(3, 1), kBack); // source background copied as is
    EXPECT_EQ(dst.At(1, 1), kBack);  // left of the destination untouched
    EXPECT_EQ(dst.At(2, 0), kBack);
    EXPECT_EQ(dst.At(3, 2), kBack);  // source column 1, row 1 = kBack
    dst.dc.BitBlt(-2, 0, 3, 2, &src.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.At(0, 1), RGB(7, 7, 7)); // source (2, 1) lands at (0, 1)
}

TEST(BitBlt, HonoursTheClipRects)
{
    Canvas src(4, 1);
    src.bmp.Surface().Fill(RGB(5, 5, 5));
    Canvas dst(4, 1);
    dst.dc.SetClipRects({CRect{0, 0, 1, 1}, CRect{3, 0, 4, 1}});
    dst.dc.BitBlt(0, 0, 4, 1, &src.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.At(0, 0), RGB(5, 5, 5));
    EXPECT_EQ(dst.At(1, 0), kBack);
    EXPECT_EQ(dst.At(2, 0), kBack);
    EXPECT_EQ(dst.At(3, 0), RGB(5, 5, 5));
}

TEST(SelectObject, ReturnsWhatItReplaced)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* first = dc.GetCurrentBitmap();
    ASSERT_NE(first, nullptr);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, 2, 2);
    EXPECT_EQ(dc.SelectObject(&bmp), first);
    EXPECT_EQ(dc.SelectObject(first), &bmp);
}

TEST(DrawTools, RestoreLeavesTheDeviceContextAsItWasAndDeletesWhatItMade)
{
    Canvas c(3, 3);
    CPen* penBefore = c.dc.GetCurrentPen();
    CBrush* brushBefore = c.dc.GetCurrentBrush();
    CDrawTools tools(&c.dc);
    for (int round = 0; round < 2; ++round) {
        tools.Select(RGB(1, 1, 1), RGB(2, 2, 2), 1);
        CPen* pen = c.dc.GetCurrentPen();
        CBrush* brush = c.dc.GetCurrentBrush();
        EXPECT_EQ(pen->Color(), RGB(1, 1, 1));
        EXPECT_EQ(brush->Color(), RGB(2, 2, 2));
        c.dc.Rectangle(0, 0, 3, 3);
        EXPECT_EQ(c.At(1, 1), RGB(2, 2, 2));
        tools.Restore();
        EXPECT_EQ(c.dc.GetCurrentPen(), penBefore);
        EXPECT_EQ(c.dc.GetCurrentBrush(), brushBefore);
        EXPECT_FALSE(pen->HasHandle());
        EXPECT_FALSE(brush->HasHandle());
    }
}

// What a window learns from a device context drawing on it: the areas drawn, a copy told
// apart from drawing, and the end of each step, when the pen and brush are back.
TEST(DrawObserver, HearsAreasCopiesAndTheEndOfEachStep)
{
    struct Recorder : CDrawObserver {
        std::string log;
        void OnDrawn(const CRect& r) override { Note('d', r.left); }
        void OnCopied(const CRect& r) override { Note('c', r.Width()); }
        void OnStepDone() override { log += "| "; }
        void Note(char kind, int n)
        {
            log += kind;
            log += std::to_string(n);
            log += ' ';
        }
    } recorder;
    CSurface window(20, 10);
    CDC dc;
    dc.AttachSurface(&window);
    dc.SetObserver(&recorder);
    Canvas source(20, 10);

    dc.BitBlt(0, 0, 20, 10, &source.dc, 0, 0, SRCCOPY);
    CDrawTools tools(&dc);
    tools.Select(RGB(255, 0, 0), RGB(255, 0, 0), 1);
    dc.Rectangle(1, 1, 4, 4);
    dc.Rectangle(5, 1, 8, 4);
    tools.Restore();
    // A mark of two steps, as the progress bar draws one.
    tools.Select(RGB(0, 255, 0), RGB(0, 255, 0), 1);
    dc.Rectangle(9, 1, 12, 4);
    tools.Restore();
    tools.Select(RGB(0, 102, 0), RGB(0, 102, 0), 1);
    dc.MoveTo(9, 3);
    dc.LineTo(11, 3);
    tools.Restore();
    // Drawing with the context's own pen and brush is no step of its own.
    dc.Rectangle(13, 1, 16, 4);
    EXPECT_EQ(recorder.log, "c20 d1 d5 | d9 | d9 | d13 ");
}

TEST(CellMapping, EdgesOfTheLatticeSquare)
{
    const CRect rc{260, 60, 740, 540};
    struct Case {
        int n, c, x;
    };
    const Case cases[] = {
        {30, 0, 260}, {30, 1, 276}, {30, 29, 724}, {30, 30, 740},
        {31, 1, 275}, {31, 2, 290}, {31, 3, 306}, {31, 31, 740},
        {71, 70, 260 + 70 * 480 / 71}, {71, 71, 740},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(CellEdgeX(rc, k.n, k.c), k.x) << "N=" << k.n << " c=" << k.c;
        EXPECT_EQ(CellEdgeY(rc, k.n, k.c), k.x - 200) << "N=" << k.n << " r=" << k.c;
    }
    EXPECT_EQ(CellEdgeX(CRect{5, 5, 5, 5}, 30, 17), 5); // an empty square maps every edge to its corner
}

} // namespace

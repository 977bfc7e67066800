// SPDX-License-Identifier: GPL-3.0-or-later
// Text on a device context: black glyphs in an opaque white box whose top-left corner is
// the given point, the same pixels every time, clipped like every other drawing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dc.h"

namespace {

// Draws text onto a surface painted in one backdrop colour and reads the pixels back. The tests
// share one helper that returns the surface with the last area reported to the observer. A pixel
// still in the backdrop colour counts as untouched, and the area says where the text box must lie.
constexpr COLORREF BACKDROP = RGB(0, 0, 200);

struct Recorder : CDrawObserver {
    std::vector<CRect> areas;
    void OnDrawn(const CRect& rc) override { areas.push_back(rc); }
};

struct Drawn {
    CSurface surface{300, 80};
    CRect area;
};

// An empty clip list means no clipping here. The area keeps its default value when the observer is
// told of nothing.
Drawn DrawText(const std::string& text, int x, int y, std::vector<CRect> clips = {})
{
    Drawn d;
    d.surface.Fill(BACKDROP);
    CDC dc;
    dc.AttachSurface(&d.surface);
    dc.SetClipRects(std::move(clips));
    Recorder recorder;
    dc.SetObserver(&recorder);
    EXPECT_EQ(dc.TextOut(x, y, text), TRUE);
    // back() on an empty vector is undefined, and a text wholly off the surface may report no
    // area.
    if (!recorder.areas.empty())
        d.area = recorder.areas.back();
    return d;
}

TEST(TextOut, BlackGlyphsOnAWhiteBoxAtThePoint)
{
    const Drawn d = DrawText("12.500000", 20, 10);
    ASSERT_FALSE(d.area.IsRectEmpty());
    EXPECT_EQ(d.area.left, 20);
    EXPECT_EQ(d.area.top, 10);
    EXPECT_GE(d.area.Height(), 12); // legible, not a speck

    int black = 0, white = 0, other = 0;
    for (int y = 0; y < d.surface.Height(); ++y)
        for (int x = 0; x < d.surface.Width(); ++x) {
            const COLORREF c = d.surface.GetPixel(x, y);
            const bool inside = x >= d.area.left && x < d.area.right && y >= d.area.top && y < d.area.bottom;
            if (!inside) {
                ASSERT_EQ(c, BACKDROP) << x << "," << y;
                continue;
            }
            // Each comparison adds 0 or 1, so every pixel inside the box lands in exactly one of
            // the three counts.
            black += c == RGB(0, 0, 0);
            white += c == RGB(255, 255, 255);
            other += c != RGB(0, 0, 0) && c != RGB(255, 255, 255);
        }
    EXPECT_GT(black, 30);
    EXPECT_GT(white, black);
    EXPECT_EQ(other, 0); // no antialiasing
    EXPECT_EQ(d.surface.GetPixel(20, 10), RGB(255, 255, 255));
}

TEST(TextOut, SamePixelsEveryTimeAndWiderForLongerText)
{
    const Drawn a = DrawText("12.500000", 5, 5);
    const Drawn b = DrawText("12.500000", 5, 5);
    for (int y = 0; y < a.surface.Height(); ++y)
        for (int x = 0; x < a.surface.Width(); ++x)
            ASSERT_EQ(a.surface.GetPixel(x, y), b.surface.GetPixel(x, y)) << x << "," << y;

    const Drawn longer = DrawText("112.500000", 5, 5);
    EXPECT_GT(longer.area.Width(), a.area.Width());
    EXPECT_EQ(longer.area.Height(), a.area.Height());
    // Different texts differ in their pixels, not only in their width.
    const Drawn other = DrawText("17.500000", 5, 5);
    bool differs = false;
    // Both texts have nine characters and start at the same point, so scanning the first one's box
    // is enough to find the changed digit.
    for (int y = a.area.top; y < a.area.bottom; ++y)
        for (int x = a.area.left; x < a.area.right; ++x)
            differs |= a.surface.GetPixel(x, y) != other.surface.GetPixel(x, y);
    EXPECT_TRUE(differs);
}

TEST(TextOut, KeepsToTheClipRectsAndTheSurface)
{
    const Drawn full = DrawText("12.500000", 10, 10);
    const CRect clip{0, 0, 30, 80};
    const Drawn clipped = DrawText("12.500000", 10, 10, {clip});
    // The clip's right edge is exclusive: column 29 must match the unclipped drawing, column 30
    // must still be backdrop.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(clipped.surface.GetPixel(x, y), x < 30 ? full.surface.GetPixel(x, y) : BACKDROP) << x << "," << y;

    // Partly or wholly off the surface: drawn where it reaches, and nothing breaks.
    const Drawn edge = DrawText("12.500000", 290, 75);
    // On a 300 x 80 surface only 10 columns and 5 rows remain from this point.
    EXPECT_EQ(edge.surface.GetPixel(290, 75), RGB(255, 255, 255));
    // The check here is the helper's own: TextOut must still return TRUE.
    DrawText("12.500000", -500, -500);
    DrawText("", 10, 10);
}

} // namespace

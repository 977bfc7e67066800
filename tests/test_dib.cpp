// SPDX-License-Identifier: GPL-3.0-or-later
// The unscaled copy of a 24-bit DIB: row order, padded rows, clipping and what it reports.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dc.h"

namespace {

// Checks CDC::StretchDIBits with a tiny picture in which no two pixels share a colour, so a
// swapped, shifted or flipped pixel shows. SmallDib builds the same picture in either row order,
// and the tests copy it to a CSurface attached to a CDC and read the pixels back. The recorder
// keeps the rectangles that the CDC reports as drawn.
struct Recorder : CDrawObserver {
    std::vector<CRect> areas;
    void OnDrawn(const CRect& rc) override { areas.push_back(rc); }
};

// A 3 x 2 picture (rows padded from 9 to 12 bytes); pixel (x, y) of the upright picture
// has the colour RGB(10 x + 1, 100 y + 2, 7).
struct SmallDib {
    BITMAPINFOHEADER header{};
    std::uint8_t bits[2][12]{};
    explicit SmallDib(bool bottomUp)
    {
        header.biSize = 40;
        header.biWidth = 3;
        // A positive height means the bottom row is stored first, a negative one the top row.
        header.biHeight = bottomUp ? 2 : -2;
        header.biPlanes = 1;
        header.biBitCount = 24;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                // Bottom-up, picture row 0 goes to bits[1] and row 1 to bits[0].
                std::uint8_t* p = &bits[bottomUp ? 1 - y : y][3 * x];
                p[0] = 7;
                p[1] = std::uint8_t(100 * y + 2);
                p[2] = std::uint8_t(10 * x + 1);
            }
        // A copy that took rows as 9 bytes apart would read this byte as the start of the second
        // row.
        bits[0][9] = bits[1][9] = 0xEE; // padding, never shown
    }
    static COLORREF Expected(int x, int y) { return RGB(10 * x + 1, 100 * y + 2, 7); }
};

TEST(DibCopy, BothRowOrdersArriveUpright)
{
    for (bool bottomUp : {true, false}) {
        SmallDib dib(bottomUp);
        CSurface surface(6, 5);
        CDC dc;
        dc.AttachSurface(&surface);
        EXPECT_EQ(dc.StretchDIBits(2, 1, 3, 2, 0, 0, 3, 2, dib.bits, &dib.header, DIB_RGB_COLORS, SRCCOPY), 2);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
                EXPECT_EQ(surface.GetPixel(x, y), inside ? SmallDib::Expected(x - 2, y - 1) : RGB(0, 0, 0))
                    << (bottomUp ? "bottom-up " : "top-down ") << x << "," << y;
            }
    }
}

TEST(DibCopy, ClippedToTheSurfaceAndTheClipRectsAndReported)
{
    SmallDib dib(true);
    CSurface surface(4, 4);
    surface.Fill(RGB(9, 9, 9));
    CDC dc;
    dc.AttachSurface(&surface);
    Recorder recorder;
    dc.SetObserver(&recorder);
    // The copy asks for columns 2 to 4 and rows 1 to 2. The surface drops column 4 and this
    // rectangle drops row 2, leaving pixels (2, 1) and (3, 1).
    dc.SetClipRects({CRect{0, 0, 4, 2}});
    dc.StretchDIBits(2, 1, 3, 2, 0, 0, 3, 2, dib.bits, &dib.header, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(surface.GetPixel(2, 1), SmallDib::Expected(0, 0));
    EXPECT_EQ(surface.GetPixel(3, 1), SmallDib::Expected(1, 0));
    EXPECT_EQ(surface.GetPixel(2, 2), RGB(9, 9, 9)); // outside the clip rect
    EXPECT_EQ(surface.GetPixel(1, 1), RGB(9, 9, 9));
    ASSERT_EQ(recorder.areas.size(), 1u);
    // The reported area is cut to the surface but not to the clip rectangle, so its bottom is 3
    // although row 2 was not drawn.
    EXPECT_EQ(recorder.areas[0], (CRect{2, 1, 4, 3}));
}

TEST(DibCopy, ScaledOrUnsupportedRequestsDrawNothing)
{
    SmallDib dib(true);
    CSurface surface(8, 8);
    CDC dc;
    dc.AttachSurface(&surface);
    EXPECT_EQ(dc.StretchDIBits(0, 0, 6, 4, 0, 0, 3, 2, dib.bits, &dib.header, DIB_RGB_COLORS, SRCCOPY), 0);
    // The sizes match in the next call, so the bit count alone is the reason for the refusal.
    dib.header.biBitCount = 32;
    EXPECT_EQ(dc.StretchDIBits(0, 0, 3, 2, 0, 0, 3, 2, dib.bits, &dib.header, DIB_RGB_COLORS, SRCCOPY), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(surface.GetPixel(x, y), RGB(0, 0, 0));
}

} // namespace

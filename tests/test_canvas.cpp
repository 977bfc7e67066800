// SPDX-License-Identifier: GPL-3.0-or-later
// The result canvas: colour ramps, the packed header and gray fill, pixel addressing,
// squares, and the unscaled copy into a device context.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "platform/headless_host.h"
#include "view/lattice_view.h"

namespace {

// Tests CLatticeView's off-screen picture by reading its colour table, header and pixel bytes
// directly. Before each test the fixture fills those with junk, attaches a headless host and calls
// PrepareCanvas, so a test starts from a freshly prepared gray picture. The tests then draw with
// FillSquare and check raw bytes, upright pixels or the surface that CopyCanvas wrote to. The host
// is built from the view, so it is created after it and released before it.
class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<CLatticeView>();
        // Leftovers that PrepareCanvas must overwrite.
        std::memset(view->m_colorTable, 0xAB, sizeof view->m_colorTable);
        // 0xAB matches neither the zeros in the expected header nor the gray 128, so a byte that
        // PrepareCanvas skips shows up as a mismatch.
        std::memset(&view->m_dibHeader, 0xAB, sizeof view->m_dibHeader);
        std::memset(view->m_dibBits, 0xAB, sizeof view->m_dibBits);
        host = std::make_unique<CHeadlessHost>(*view);
        view->PrepareCanvas();
    }
    void TearDown() override
    {
        host.reset();
        view.reset();
    }
    COLORREF Table(int sign, int level) const
    {
        return RGB(view->m_colorTable[sign][0][level], view->m_colorTable[sign][1][level],
                   view->m_colorTable[sign][2][level]);
    }

    std::unique_ptr<CLatticeView> view;
    std::unique_ptr<CHeadlessHost> host;
};

TEST_F(CanvasTest, RampsRunFromBlackToWhiteThroughTheirHues)
{
    struct Case {
        int level;
        COLORREF positive;
        COLORREF other;
    };
    // Each ramp takes 256 levels, and its first level repeats the colour that ended the ramp
    // before. Level 450 is 450 - 256 = 194 in green on top of full blue or red, and 700 is 700 -
    // 512 = 188 in the last channel.
    const Case cases[] = {
        {0, RGB(0, 0, 0), RGB(0, 0, 0)},
        {100, RGB(0, 0, 100), RGB(100, 0, 0)},
        {255, RGB(0, 0, 255), RGB(255, 0, 0)},
        {256, RGB(0, 0, 255), RGB(255, 0, 0)},
        {450, RGB(0, 194, 255), RGB(255, 194, 0)},
        {511, RGB(0, 255, 255), RGB(255, 255, 0)},
        {512, RGB(0, 255, 255), RGB(255, 255, 0)},
        {700, RGB(188, 255, 255), RGB(255, 255, 188)},
        {767, RGB(255, 255, 255), RGB(255, 255, 255)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Table(0, c.level), c.positive) << "level " << c.level;
        EXPECT_EQ(Table(1, c.level), c.other) << "level " << c.level;
    }
}

TEST_F(CanvasTest, PreparedBlockIsGrayBehindThePublishedHeader)
{
    // Header and pixels form one block, the pixels right after the 40 header bytes.
    const auto* header = reinterpret_cast<const unsigned char*>(&view->m_dibHeader);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&view->m_dibBits[0][0]) - header, 40);

    // Fields are little-endian: 900 is 0x0384, stored as 84 03, and 600 is 0x0258. A row takes 900
    // * 3 = 2700 bytes, a multiple of four, so it needs no padding.
    const unsigned char expected[40] = {
        40, 0, 0, 0,         // biSize
        0x84, 0x03, 0, 0,    // biWidth 900
        0x58, 0x02, 0, 0,    // biHeight 600, bottom-up
        1, 0,                // biPlanes
        24, 0,               // biBitCount
        0, 0, 0, 0,          // biCompression BI_RGB
        0, 0, 0, 0,          // biSizeImage
        0, 0, 0, 0, 0, 0, 0, 0, // pels per metre
        0, 0, 0, 0, 0, 0, 0, 0, // colours used, important
    };
    EXPECT_EQ(std::memcmp(header, expected, 40), 0);

    const unsigned char* bits = &view->m_dibBits[0][0];
    std::size_t notGray = 0;
    for (std::size_t i = 0; i < std::size_t(CANVAS_HEIGHT) * CANVAS_STRIDE; ++i)
        notGray += bits[i] != 128;
    EXPECT_EQ(notGray, 0u);
    EXPECT_EQ(host->RepaintRequests(), 1);
}

TEST_F(CanvasTest, PixelsAreStoredBottomUpAsBlueGreenRed)
{
    view->FillSquare(0, 0, 1, 10, 20, 30);
    view->FillSquare(899, 599, 1, 40, 50, 60);
    const unsigned char* bits = &view->m_dibBits[0][0];
    // Picture row 0 is stored last, as row 599, and picture row 599 first, so pixel (899, 599)
    // begins at byte 899 * 3 = 2697.
    EXPECT_EQ(bits[599 * 2700 + 0], 30);
    EXPECT_EQ(bits[599 * 2700 + 1], 20);
    EXPECT_EQ(bits[599 * 2700 + 2], 10);
    EXPECT_EQ(bits[2697], 60);
    EXPECT_EQ(bits[2698], 50);
    EXPECT_EQ(bits[2699], 40);
    EXPECT_EQ(bits[2700], 128); // the next stored row is the line above
}

TEST_F(CanvasTest, SquareCoversItsSizeAndAnEmptySizeNothing)
{
    view->FillSquare(100, 200, 3, 255, 0, 0);
    view->FillSquare(300, 300, 0, 255, 0, 0);
    view->FillSquare(300, 300, -4, 255, 0, 0);
    // One pixel of margin on each side catches a square that is too large or shifted: size 3 at
    // 100 covers 100 to 102.
    for (int x = 99; x <= 103; ++x)
        for (int y = 199; y <= 203; ++y) {
            const bool inside = x >= 100 && x < 103 && y >= 200 && y < 203;
            EXPECT_EQ(CanvasPixel(view->m_dibBits, x, y), inside ? RGB(255, 0, 0) : RGB(128, 128, 128))
                << x << "," << y;
        }
    // Reaches ten pixels both ways from (300, 300), so a size of -4 drawn backwards would be seen
    // too.
    for (int x = 290; x <= 310; ++x)
        for (int y = 290; y <= 310; ++y)
            ASSERT_EQ(CanvasPixel(view->m_dibBits, x, y), RGB(128, 128, 128)) << x << "," << y;
}

// The copy is upright and unscaled at (0, 0), and leaves the rest of a larger target alone.
TEST_F(CanvasTest, CopyShowsTheCanvasUprightAtTheTopLeft)
{
    view->FillSquare(0, 0, 1, 255, 0, 0);
    view->FillSquare(899, 599, 1, 0, 0, 255);
    // Far from the middle row, so a flipped copy would put it at row 589 instead of 10.
    view->FillSquare(450, 10, 1, 0, 255, 0);
    CSurface surface(1000, 700);
    surface.Fill(RGB(1, 2, 3));
    CDC dc;
    dc.AttachSurface(&surface);
    view->CopyCanvas(&dc);
    EXPECT_EQ(surface.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(surface.GetPixel(899, 599), RGB(0, 0, 255));
    EXPECT_EQ(surface.GetPixel(450, 10), RGB(0, 255, 0));
    EXPECT_EQ(surface.GetPixel(1, 0), RGB(128, 128, 128));
    EXPECT_EQ(surface.GetPixel(900, 0), RGB(1, 2, 3));
    EXPECT_EQ(surface.GetPixel(0, 600), RGB(1, 2, 3));
    EXPECT_EQ(surface.GetPixel(999, 699), RGB(1, 2, 3));

    // A smaller target shows the top-left part only.
    CSurface small(500, 300);
    CDC dcSmall;
    dcSmall.AttachSurface(&small);
    view->CopyCanvas(&dcSmall);
    // A copy that kept the bottom-left part instead would show gray here, since the red pixel is
    // in the top row.
    EXPECT_EQ(small.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(small.GetPixel(499, 299), RGB(128, 128, 128));
}

} // namespace

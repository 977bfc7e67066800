// SPDX-License-Identifier: GPL-3.0-or-later
// The eigenfunction panels and their energy labels: cell colours, the overlap of the
// squares, panel placement, which vector and energy each panel shows, and the labels.
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "display/labels.h"
#include "view/lattice_view.h"

namespace {

constexpr COLORREF GRAY = RGB(128, 128, 128);
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<CLatticeView>();
        view->m_dcMem.CreateCompatibleDC(nullptr);
        view->m_bmpMem.CreateCompatibleBitmap(&view->m_dcMem, 900, 600);
        view->m_pOldBitmap = view->m_dcMem.SelectObject(&view->m_bmpMem);
        std::memset(view->m_eigvec, 0, sizeof view->m_eigvec);
        view->m_nSide = 30;
        view->PrepareCanvas();
    }
    void Fill(int k, double v)
    {
        for (auto& column : view->m_eigvec[k])
            for (double& x : column)
                x = v;
    }
    COLORREF Pixel(int x, int y) const { return CanvasPixel(view->m_dibBits, x, y); }

    std::unique_ptr<CLatticeView> view;
};

TEST_F(PanelTest, CellColourFollowsValueModeAndWall)
{
    struct Case {
        int side;
        double v;
        bool wall;
        int mode;
        COLORREF expected;
    };
    const Case cases[] = {
        {30, 0.05, false, 0, RGB(0, 194, 255)},   // level 450
        {30, -0.05, false, 0, RGB(255, 194, 0)},
        {30, 0.05, false, 1, RGB(149, 149, 149)}, // gray shows no sign
        {30, -0.05, false, 1, RGB(149, 149, 149)},
        {30, 0.0, false, 0, RGB(0, 0, 0)},
        {30, 0.0, false, 1, RGB(0, 0, 0)},
        {30, 0.2, false, 0, RGB(255, 255, 255)},  // saturated at 767
        {30, -0.2, false, 0, RGB(255, 255, 255)},
        {30, -0.2, false, 1, RGB(255, 255, 255)},
        {30, NaN, false, 0, RGB(0, 0, 0)},
        {30, NaN, false, 1, RGB(0, 0, 0)},
        {30, 0.05, true, 0, RGB(100, 100, 100)},  // walls whatever the value and mode
        {30, -0.2, true, 1, RGB(100, 100, 100)},
        {30, NaN, true, 0, RGB(100, 100, 100)},
        {50, 0.02, false, 0, RGB(0, 0, 200)},     // the mean density is level 200 at every N
        {50, 0.02, false, 1, RGB(66, 66, 66)},
        {31, -0.03, false, 0, RGB(172, 0, 0)},
    };
    for (const Case& c : cases) {
        view->m_nSide = c.side;
        view->m_nColorMode = c.mode;
        Fill(0, c.v);
        view->m_cell[3][4] = c.wall ? CELL_WALL : CELL_FREE;
        view->RenderPanel(0, view->m_eigvec[0]);
        const int s = 164 / c.side;
        // The middle of cell (3, 4).
        EXPECT_EQ(Pixel(10 + 3 * s + s / 2, 20 + 4 * s + s / 2), c.expected)
            << "N " << c.side << " v " << c.v << " wall " << c.wall << " mode " << c.mode;
    }
}

TEST_F(PanelTest, LaterSquaresTakeTheSharedLines)
{
    view->m_eigvec[0][0][0] = 0.05;   // (0, 194, 255)
    view->m_eigvec[0][29][29] = -0.05; // (255, 194, 0)
    view->RenderPanel(0, view->m_eigvec[0]);
    // Cell (0, 0) is painted on 10..15 x 20..25 and keeps 10..14 x 20..24.
    for (int x = 10; x <= 15; ++x)
        for (int y = 20; y <= 25; ++y)
            EXPECT_EQ(Pixel(x, y), x <= 14 && y <= 24 ? RGB(0, 194, 255) : RGB(0, 0, 0)) << x << "," << y;
    // The last cell keeps its whole 6 x 6 square; beyond it the canvas stays gray.
    for (int x = 155; x <= 161; ++x)
        for (int y = 165; y <= 171; ++y)
            EXPECT_EQ(Pixel(x, y), x <= 160 && y <= 170 ? RGB(255, 194, 0) : GRAY) << x << "," << y;
    EXPECT_EQ(Pixel(9, 20), GRAY);
    EXPECT_EQ(Pixel(10, 19), GRAY);

    // A wall square loses its lines to the neighbours after it, and wins them from those before.
    Fill(0, 0.05);
    view->m_cell[1][1] = CELL_WALL;
    view->RenderPanel(0, view->m_eigvec[0]);
    for (int x = 14; x <= 21; ++x)
        for (int y = 24; y <= 31; ++y) {
            const bool wall = x >= 15 && x <= 19 && y >= 25 && y <= 29;
            EXPECT_EQ(Pixel(x, y), wall ? RGB(100, 100, 100) : RGB(0, 194, 255)) << x << "," << y;
        }
}

TEST_F(PanelTest, PanelExtentFollowsTheSide)
{
    struct Case {
        int side;
        int extent;
    };
    for (const Case c : {Case{30, 151}, Case{31, 156}, Case{50, 151}, Case{51, 154}, Case{70, 141}, Case{71, 143}}) {
        view->PrepareCanvas();
        view->m_nSide = c.side;
        Fill(0, 0.2);
        view->RenderPanel(9, view->m_eigvec[0]);
        const int last = c.extent - 1;
        EXPECT_EQ(Pixel(706, 220), RGB(255, 255, 255)) << c.side;
        EXPECT_EQ(Pixel(706 + last, 220 + last), RGB(255, 255, 255)) << c.side;
        EXPECT_EQ(Pixel(706 + last + 1, 220 + last), GRAY) << c.side;
        EXPECT_EQ(Pixel(706 + last, 220 + last + 1), GRAY) << c.side;
        EXPECT_EQ(Pixel(705, 220), GRAY) << c.side;
        EXPECT_EQ(Pixel(706, 219), GRAY) << c.side;
    }
}

// Panel p shows vector K-1-p and is labelled with energy p; the labels are drawn on the
// off-screen canvas after the copy, never into the result canvas.
TEST_F(PanelTest, PanelsPairVectorsWithEnergiesAndLabelsFollowTheCopy)
{
    const int origins[10][2] = {{10, 20},  {184, 20},  {358, 20},  {532, 20},  {706, 20},
                                {10, 220}, {184, 220}, {358, 220}, {532, 220}, {706, 220}};
    const int labels[10][2] = {{50, 190},  {224, 190},  {398, 190},  {572, 190},  {746, 190},
                               {50, 390},  {224, 390},  {398, 390},  {572, 390},  {746, 390}};
    const double energies[10] = {12.5, 2.25, 3.125, 4.0, 5.5, 1000.0, -7.75, 8.0625, 9.0, 10.5};
    const char* texts[10] = {"12.500000", "2.250000",    "3.125000", "4.000000", "5.500000",
                             "1000.000000", "-7.750000", "8.062500", "9.000000", "10.500000"};
    for (int k : {3, 10}) {
        view->PrepareCanvas();
        view->m_nEigen = k;
        // Vector e gets level 1.62 (e + 1)^2, a different blue for every vector.
        for (int e = 0; e < 10; ++e) {
            Fill(e, 0.003 * (e + 1));
            view->m_energy[e] = energies[e];
        }
        view->m_bmpMem.Surface().Fill(RGB(0, 90, 0));
        view->RenderResults();

        for (int p = 0; p < 10; ++p) {
            const int level = int(std::pow(0.003 * (k - p), 2.0) * 180000.0);
            EXPECT_EQ(Pixel(origins[p][0], origins[p][1]), p < k ? RGB(0, 0, level) : GRAY) << "K " << k << " p " << p;
        }
        EXPECT_EQ(Pixel(labels[k - 1][0], labels[k - 1][1]), GRAY); // not in the result canvas

        // The same picture drawn by hand: the canvas copied, then the texts at the label points.
        CSurface expected(900, 600);
        expected.Fill(RGB(0, 90, 0));
        CDC dc;
        dc.AttachSurface(&expected);
        view->CopyCanvas(&dc);
        for (int p = 0; p < k; ++p)
            dc.TextOut(labels[p][0], labels[p][1], texts[p]);
        const CSurface& drawn = view->m_bmpMem.Surface();
        int wrong = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 900; ++x)
                wrong += drawn.GetPixel(x, y) != expected.GetPixel(x, y);
        EXPECT_EQ(wrong, 0) << "K " << k;
        EXPECT_EQ(drawn.GetPixel(labels[k - 1][0], labels[k - 1][1]), RGB(255, 255, 255));
    }

    // A shorter label next time leaves nothing of the longer one: every rendering copies first.
    view->m_energy[0] = 1.0;
    view->RenderResults();
    CSurface expected(900, 600);
    CDC dc;
    dc.AttachSurface(&expected);
    view->CopyCanvas(&dc);
    for (int p = 0; p < 10; ++p)
        dc.TextOut(labels[p][0], labels[p][1], p == 0 ? "1.000000" : texts[p]);
    for (int y = 180; y < 220; ++y)
        for (int x = 40; x < 180; ++x)
            ASSERT_EQ(view->m_bmpMem.Surface().GetPixel(x, y), expected.GetPixel(x, y)) << x << "," << y;
}

TEST(EnergyText, SixDecimalsAndRoomForTheLargestNumber)
{
    char text[ENERGY_TEXT_SIZE];
    EXPECT_EQ(FormatEnergy(12.5, text), 9);
    EXPECT_STREQ(text, "12.500000");
    const int n = FormatEnergy(-std::numeric_limits<double>::max(), text);
    EXPECT_EQ(n, 317); // 309 digits, sign, point, six decimals: nothing cut off
    EXPECT_EQ(std::string(text).substr(0, 4), "-179");
    EXPECT_EQ(std::string(text).substr(310), ".000000");
}

// The labels read the same for every user: under a decimal-comma locale the text is still
// "%lf" as the C locale spells it, point and all, for ordinary, extreme and non-numbers.
TEST(EnergyText, SameInEveryLocale)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {12.5, 1.9957559012, -0.0, 4.9999995e-7, 5.0000005e-7, 123456789.0000005,
                             1e22, -std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                             NaN, -NaN, inf, -inf};
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    std::vector<std::string> reference;
    for (double v : values) {
        char expected[ENERGY_TEXT_SIZE];
        std::snprintf(expected, sizeof expected, "%lf", v);
        char text[ENERGY_TEXT_SIZE];
        const int n = FormatEnergy(v, text);
        EXPECT_STREQ(text, expected);
        EXPECT_EQ(n, int(std::strlen(expected)));
        reference.push_back(expected);
    }
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the locale de_DE.UTF-8 is missing: run tools/setup";
    char comma[32];
    std::snprintf(comma, sizeof comma, "%lf", 12.5);
    EXPECT_STREQ(comma, "12,500000") << "the locale really writes a decimal comma";
    for (std::size_t i = 0; i < std::size(values); ++i) {
        char text[ENERGY_TEXT_SIZE];
        FormatEnergy(values[i], text);
        EXPECT_EQ(text, reference[i]) << i;
    }
    std::setlocale(LC_ALL, "C");
}

// Renders a plausible result (the lowest box modes around a wall block) in both colour
// modes and saves it next to the tests, for a person to look at.
TEST_F(PanelTest, SavesAPictureOfARendering)
{
    const int n = 30;
    view->m_nEigen = 10;
    for (int i = 12; i < 18; ++i)
        for (int j = 12; j < 18; ++j)
            view->m_cell[i][j] = CELL_WALL;
    const int modes[10][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {1, 3}, {3, 1}, {2, 3}, {3, 2}, {1, 4}, {4, 1}};
    const double pi = std::acos(-1.0);
    for (int p = 0; p < 10; ++p) {
        const int e = 9 - p;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                view->m_eigvec[e][i][j] = 2.0 / (n + 1) * std::sin(pi * modes[p][0] * (i + 1) / (n + 1)) *
                                          std::sin(pi * modes[p][1] * (j + 1) / (n + 1));
        view->m_energy[p] = modes[p][0] * modes[p][0] + modes[p][1] * modes[p][1] + 0.01 * p;
    }
    for (int mode : {0, 1}) {
        view->m_nColorMode = mode;
        view->RenderResults();
        const CSurface& s = view->m_bmpMem.Surface();
        QImage image(s.Width(), s.Height(), QImage::Format_RGB32);
        for (int y = 0; y < s.Height(); ++y)
            std::memcpy(image.scanLine(y), s.Row(y), std::size_t(s.Width()) * 4);
        EXPECT_TRUE(image.save(QString::fromUtf8(mode == 0 ? "results_red_blue.png" : "results_gray.png")));
    }
}

} // namespace

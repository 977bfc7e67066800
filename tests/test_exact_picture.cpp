// SPDX-License-Identifier: GPL-3.0-or-later
// The grid picture of exact states beyond the window's lattices: each state on its own
// symmetric scale (nothing clips, however large or small the state), blue for positive
// and red for negative values, the gray of |psi|^2, walls in a colour no value takes, a
// colour bar, and a title over each panel. States of the empty square in closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "cli/exact_picture.h"
#include "cli/movie_frame.h"

namespace {

constexpr int kSide = 100; // beyond the window's 71
constexpr int kStates = 3;

// sin(m pi (c+1)/(N+1)) sin(n pi (r+1)/(N+1)), scaled: the empty square's modes.
double Mode(int m, int n, int r, int c)
{
    const double h = std::numbers::pi / (kSide + 1);
    return std::sin(m * h * (c + 1)) * std::sin(n * h * (r + 1));
}

struct Grid {
    veltrim::Region walls{kSide};
    veltrim::Spectrum states;
};

// State 0: (1,1) at unit size; state 1: (2,1), whose left half is positive; state 2: (1,1)
// a thousand times smaller. A square of walls in the top-left corner, where every state
// is set to zero.
Grid Make()
{
    Grid g;
    g.states.side = kSide;
    g.states.energies = {2.0, 5.0, 2.0};
    g.states.states.resize(std::size_t(kStates) * kSide * kSide);
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            const std::size_t cell = std::size_t(r) * kSide + c;
            const bool wall = r < 10 && c < 10;
            g.walls.SetWall(r, c, wall);
            const double scale[kStates] = {1.0, 1.0, 1e-3};
            const int m[kStates] = {1, 2, 1};
            for (int e = 0; e < kStates; ++e)
                g.states.states[std::size_t(e) * kSide * kSide + cell] = wall ? 0.0 : scale[e] * Mode(m[e], 1, r, c);
        }
    return g;
}

std::uint32_t Pixel(const CSurface& s, int e, int r, int c)
{
    int x = 0, y = 0;
    GridPanelOrigin(kSide, e, x, y);
    const int k = GridCellPixels(kSide);
    return s.Row(y + r * k)[x + c * k];
}

int Red(std::uint32_t p) { return int((p >> 16) & 0xff); }
int Blue(std::uint32_t p) { return int(p & 0xff); }

// The colour of a value at level 0 ... 767 of the window's ramps: positive black -> blue
// -> cyan -> white, negative black -> red -> yellow -> white.
std::uint32_t Ramp(int level, bool bPositive)
{
    const int a = std::min(level, 255), b = std::clamp(level - 256, 0, 255), c = std::max(level - 512, 0);
    return bPositive ? CSurface::ToPixel(RGB(c, b, a)) : CSurface::ToPixel(RGB(a, b, c));
}

double Top(const Grid& g, int e)
{
    double top = 0.0;
    for (std::size_t i = 0; i < g.walls.Walls().size(); ++i)
        if (!g.walls.Walls()[i])
            top = std::max(top, std::fabs(g.states.State(e)[i]));
    return top;
}

// Every cell against the rule: level 767 |psi| / max |psi| in colour, the gray
// 255 floor(767 psi^2 / max^2) / 767 in gray.
TEST(ExactPicture, EachStateOnItsOwnSymmetricScale)
{
    const Grid g = Make();
    CSurface colour, gray;
    DrawExactGrid(g.walls, g.states, false, colour);
    DrawExactGrid(g.walls, g.states, true, gray);
    for (int e = 0; e < kStates; ++e) {
        SCOPED_TRACE(e);
        const double top = Top(g, e);
        int full = 0;
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c) {
                const std::size_t cell = std::size_t(r) * kSide + c;
                if (g.walls.Walls()[cell])
                    continue;
                const double v = g.states.State(e)[cell];
                const double f = std::fabs(v) / top;
                const int level = std::min(767, int(f * 767));
                ASSERT_EQ(Pixel(colour, e, r, c), Ramp(level, v > 0)) << r << "," << c;
                const int shade = 255 * std::min(767, int(f * f * 767)) / 767;
                ASSERT_EQ(Pixel(gray, e, r, c), CSurface::ToPixel(RGB(shade, shade, shade))) << r << "," << c;
                full += level == 767;
            }
        // Full colour only at the largest value (here its four cells round the middle);
        // nothing clips.
        EXPECT_GE(full, 1);
        EXPECT_LT(full, 10);
    }
    // The small state looks as the large one does; state 1 is blue where positive (its
    // left half), red where negative.
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c)
            ASSERT_EQ(Pixel(colour, 2, r, c), Pixel(colour, 0, r, c)) << r << "," << c;
    const std::uint32_t left = Pixel(colour, 1, 50, 30), right = Pixel(colour, 1, 50, 70);
    EXPECT_GT(Blue(left), Red(left));
    EXPECT_GT(Red(right), Blue(right));
}

TEST(ExactPicture, WallsHaveAColourNoValueTakes)
{
    const Grid g = Make();
    for (const bool bGray : {false, true}) {
        CSurface s;
        DrawExactGrid(g.walls, g.states, bGray, s);
        EXPECT_EQ(Pixel(s, 0, 5, 5), CSurface::ToPixel(kGridWall));
        EXPECT_NE(Pixel(s, 0, 10, 10), CSurface::ToPixel(kGridWall));
        for (int i = -1000; i <= 1000; ++i)
            ASSERT_NE(GridColor(i / 1000.0, 1.0, bGray), kGridWall) << i;
    }
}

TEST(ExactPicture, AColourBarAndATitleOverEachPanel)
{
    const Grid g = Make();
    CSurface s;
    DrawExactGrid(g.walls, g.states, false, s);
    // The bar runs from -max (red ramp) through black to +max (blue ramp), left to right;
    // its middle row is found as the row with the most black-to-colour change.
    int bar = -1;
    for (int y = 0; y < 78 && bar < 0; ++y) {
        const std::uint32_t mid = s.Row(y)[10 + 128], lo = s.Row(y)[10 + 64], hi = s.Row(y)[10 + 192];
        if (Red(lo) > 200 && Blue(lo) == 0 && Blue(hi) > 200 && Red(hi) == 0 && Red(mid) + Blue(mid) < 20)
            bar = y;
    }
    EXPECT_GE(bar, 0) << "no colour bar";
    // A title's ink over every panel.
    for (int e = 0; e < kStates; ++e) {
        int x = 0, y = 0;
        GridPanelOrigin(kSide, e, x, y);
        bool ink = false;
        for (int yy = y - 20; yy < y - 2; ++yy)
            for (int xx = x; xx < x + 100; ++xx)
                ink = ink || s.Row(yy)[xx] == CSurface::ToPixel(RGB(0, 0, 0));
        EXPECT_TRUE(ink) << e;
    }
}

// A complex state (a magnetic field's): (1,1) turning once about the middle, and the
// same a thousand times smaller. Walls as in Make().
Grid MakeComplex()
{
    Grid g = Make();
    g.states.states.clear();
    g.states.magneticHash = "0123456789abcdef";
    g.states.energies = {2.0, 2.0};
    g.states.complexStates.resize(std::size_t(2) * kSide * kSide);
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            const std::size_t cell = std::size_t(r) * kSide + c;
            if (g.walls.Walls()[cell])
                continue;
            const std::complex<double> z = std::polar(Mode(1, 1, r, c), std::atan2(49.5 - r, c - 49.5));
            g.states.complexStates[cell] = z;
            g.states.complexStates[std::size_t(kSide) * kSide + cell] = 1e-3 * z;
        }
    return g;
}

// Each free cell as the motion's frame shows the same state (its palette entry), the
// walls in the grid's own colour; in gray the gray of |psi|^2, as for a real state.
TEST(ExactPicture, AComplexStateIsColouredAsTheMotionsFrames)
{
    const Grid g = MakeComplex();
    CSurface colour, gray;
    DrawExactGrid(g.walls, g.states, false, colour);
    DrawExactGrid(g.walls, g.states, true, gray);
    const MovieLayout layout = LayoutMovie(kSide);
    const std::vector<std::uint32_t> palette = MoviePalette();
    for (int e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        const veltrim::WaveFunction psi(g.states.ComplexState(e), g.states.ComplexState(e) + kSide * kSide);
        std::vector<std::uint8_t> frame;
        DrawMovieFrame(layout, g.walls, psi, "", frame);
        double top = 0.0;
        for (const std::complex<double>& z : psi)
            top = std::max(top, std::abs(z));
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c) {
                const std::size_t cell = std::size_t(r) * kSide + c;
                if (g.walls.Walls()[cell]) {
                    ASSERT_EQ(Pixel(colour, e, r, c), CSurface::ToPixel(kGridWall));
                    continue;
                }
                const std::uint32_t want =
                    palette[frame[std::size_t(r * layout.cellPixels) * layout.size + std::size_t(c * layout.cellPixels)]];
                ASSERT_EQ(Pixel(colour, e, r, c) & 0xffffff, want) << r << "," << c;
                const double f = std::abs(psi[cell]) / top;
                const int shade = 255 * std::min(767, int(f * f * 767)) / 767;
                ASSERT_EQ(Pixel(gray, e, r, c), CSurface::ToPixel(RGB(shade, shade, shade))) << r << "," << c;
            }
    }
    // The hue turns with the phase: right of the middle (phase 0) red, above it (pi/2)
    // towards green, to the left (pi) cyan, below it (-pi/2) towards violet; the middle
    // rows and columns are the brightest.
    const std::uint32_t right = Pixel(colour, 0, 50, 75), left = Pixel(colour, 0, 50, 25);
    EXPECT_GT(Red(right), 2 * Blue(right));
    EXPECT_GT(Blue(left), 2 * Red(left));
    const std::uint32_t up = Pixel(colour, 0, 25, 50), down = Pixel(colour, 0, 75, 50);
    EXPECT_GT(int((up >> 8) & 0xff), Blue(up));
    EXPECT_GT(Blue(down), int((down >> 8) & 0xff));
    // The small state looks as the large one does.
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c)
            ASSERT_EQ(Pixel(colour, 1, r, c), Pixel(colour, 0, r, c)) << r << "," << c;
}

// The colour bar of complex states is the colour circle at full brightness, -pi to pi
// from left to right: red at its middle (phase 0), green a third of the way round, blue
// two thirds; in gray the same bar as for real states.
TEST(ExactPicture, AComplexStatesBarIsTheColourCircleOfThePhase)
{
    const Grid g = MakeComplex();
    CSurface s, real, gray, realGray;
    DrawExactGrid(g.walls, g.states, false, s);
    DrawExactGrid(g.walls, g.states, true, gray);
    const Grid r = Make();
    DrawExactGrid(r.walls, r.states, false, real);
    DrawExactGrid(r.walls, r.states, true, realGray);
    auto green = [](std::uint32_t p) { return int((p >> 8) & 0xff); };
    int bar = -1;
    for (int y = 0; y < 78 && bar < 0; ++y) {
        const std::uint32_t mid = s.Row(y)[10 + 128], third = s.Row(y)[10 + 128 + 85], lo = s.Row(y)[10 + 128 - 85];
        if (Red(mid) == 255 && green(mid) < 40 && green(third) == 255 && Blue(third) < 40 && Blue(lo) == 255 &&
            Red(lo) < 40)
            bar = y;
    }
    EXPECT_GE(bar, 0) << "no colour circle";
    // Gray pictures of either kind share their legend: the bar and its words.
    for (int y = 0; y < 78; ++y)
        for (int x = 0; x < gray.Width(); ++x)
            ASSERT_EQ(gray.Row(y)[x], realGray.Row(y)[x]) << x << "," << y;
    // In colour the real bar is another.
    bool differs = false;
    for (int x = 10; x < 10 + 256; ++x)
        differs = differs || (bar >= 0 && s.Row(bar)[x] != real.Row(bar)[x]);
    EXPECT_TRUE(differs);
}

} // namespace

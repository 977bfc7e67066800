// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/exact_picture.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <optional>

#include "display/colors.h"
#include "display/labels.h"
#include "display/panels.h"
#include "cli/field_shade.h"
#include "cli/movie_frame.h"
#include "view/lattice_view.h"


namespace {

// Turns solved states into pictures, either by copying real states into the view's own store or by
// painting every state as a panel of one grid. DrawExactGrid sizes the surface, draws the legend,
// then for each state finds its scale, colours the cells, lays the field's shade over them and
// adds a frame and a title. GridCellPixels and GridPanelOrigin hold the geometry, so the surface's
// size and the panels' places must follow the same sums. The legend colours its bar with the same
// functions as the cells, which keeps the two in agreement.
constexpr int kColumns = 5;
constexpr int kGap = 10;          // between panels, and the margins
constexpr int kLegend = 78;       // the colour bar's strip at the top
constexpr int kLegendWidth = 600; // the picture is at least as wide as its caption
constexpr int kTitle = 22;        // above each panel, for its title
constexpr int kBarWidth = 256;
constexpr int kBarHeight = 14;
constexpr COLORREF kBackground = RGB(255, 255, 255);
constexpr COLORREF kFrame = RGB(96, 96, 96);

// The window's ramps, with the level taken from the state's own scale.
const ColorTable& Table()
{
    // The table is built at the first call and shared by later ones; the initialiser of a static
    // local runs only once.
    static const ColorTable* table = [] {
        static ColorTable t;
        BuildColorTable(t);
        return &t;
    }();
    return *table;
}

// Maps 0 ... 1 onto the table's levels. The negated test sends NaN to level 0 along with zero and
// negatives, and the upper bound is compared as a double, so a huge fraction never reaches the
// conversion to int.
int Level(double fraction)
{
    if (!(fraction > 0.0))
        return 0;
    const double level = fraction * double(COLOR_LEVELS - 1);
    return level < double(COLOR_LEVELS - 1) ? int(level) : COLOR_LEVELS - 1;
}

// Clipped to the surface on all four sides, so a rectangle partly or wholly outside it is allowed.
void FillRect(CSurface& s, int x0, int y0, int w, int h, COLORREF c)
{
    const std::uint32_t pixel = CSurface::ToPixel(c);
    for (int y = std::max(0, y0); y < std::min(s.Height(), y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(s.Width(), x0 + w); ++x)
            s.Row(y)[x] = pixel;
}

// A one-pixel ring just outside the rectangle.
void Frame(CSurface& s, int x0, int y0, int w, int h)
{
    // The top and bottom strips are two pixels wider than the rectangle and so take in the
    // corners; the side strips need only its height.
    FillRect(s, x0 - 1, y0 - 1, w + 2, 1, kFrame);
    FillRect(s, x0 - 1, y0 + h, w + 2, 1, kFrame);
    FillRect(s, x0 - 1, y0, 1, h, kFrame);
    FillRect(s, x0 + w, y0, 1, h, kFrame);
}

std::string Fixed(double v, int digits)
{
    char text[ENERGY_TEXT_SIZE];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

// The palette's entries hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x112233
// becomes RGB(0x11, 0x22, 0x33). The index is not checked against the palette's size.
COLORREF PaletteColor(std::uint8_t index)
{
    static const std::vector<std::uint32_t> palette = MoviePalette();
    const std::uint32_t c = palette[index];
    return RGB((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff);
}

// A complex state's cell as the motion's frames colour it: the phase as hue, |psi|^2
// against the state's largest as brightness; in gray, the gray of |psi|^2.
COLORREF ComplexColor(std::complex<double> z, double top2, bool bGray)
{
    // GridColor squares its fraction itself, so it takes magnitudes: with |z| = 1 and top2 = 4 the
    // fraction is 1/2 and the gray a quarter of white.
    if (bGray)
        return GridColor(std::abs(z), std::sqrt(top2), true);
    if (!(top2 > 0.0) || !std::isfinite(z.real()) || !std::isfinite(z.imag()))
        return RGB(0, 0, 0);
    return PaletteColor(MovieColorIndex(std::norm(z), top2, std::arg(z)));
}

// What the colours mean, at the top left: the bar of one state's scale, its ends and
// its middle named, the walls' colour and, with a field, its shade. Complex states in
// colour have the colour circle of their phase at full brightness instead.
void DrawLegend(CDC& dc, CSurface& s, bool bGray, bool bField, bool bComplex)
{
    const double pi = 3.14159265358979323846;
    const int x0 = kGap;
    const int y0 = 8;
    const bool bPhase = bComplex && !bGray;
    dc.TextOut(x0, y0,
               bGray    ? std::string("gray: |psi|\u00b2 on each state's own scale: black 0, white its largest")
               : bPhase ? std::string("hue: the phase of psi; brightness: |psi|\u00b2 on each state's own scale")
                        : std::string("colour: psi on each state's own scale: blue > 0, red < 0, black 0"));
    const int yBar = y0 + 24;
    for (int x = 0; x < kBarWidth; ++x) {
        // From the scale's lower end to its upper: -top ... top, or 0 ... top^2 in gray;
        // the phase from -pi to pi.
        const double t = (x + 0.5) / kBarWidth;
        // In gray the root undoes GridColor's squaring, so the bar runs evenly in |psi|².
        // Otherwise v goes from -0.996 at x = 0 to 0.996 at x = 255, as t is taken at the pixel's
        // middle.
        const double v = bGray ? std::sqrt(t) : 2.0 * t - 1.0;
        // A number of modulus 1 against a top of 1 gives the phase at full brightness.
        const COLORREF c = bPhase ? ComplexColor(std::polar(1.0, pi * v), 1.0, false) : GridColor(v, 1.0, bGray);
        FillRect(s, x0 + x, yBar, 1, kBarHeight, c);
    }
    Frame(s, x0, yBar, kBarWidth, kBarHeight);
    // The caption starts at 8, the bar at 32 and these labels at 50, which leaves them 28 pixels
    // before the panels' area begins at kLegend.
    const int yText = yBar + kBarHeight + 4;
    if (bPhase) {
        dc.TextOut(x0, yText, std::string("phase -pi"));
        dc.TextOut(x0 + kBarWidth / 2 - 4, yText, std::string("0"));
        dc.TextOut(x0 + kBarWidth - 24, yText, std::string("pi"));
    } else if (bGray) {
        dc.TextOut(x0, yText, std::string("0"));
        dc.TextOut(x0 + kBarWidth - 72, yText, std::string("max |psi|\u00b2"));
    } else {
        dc.TextOut(x0, yText, std::string("-max |psi|"));
        dc.TextOut(x0 + kBarWidth / 2 - 4, yText, std::string("0"));
        dc.TextOut(x0 + kBarWidth - 80, yText, std::string("+max |psi|"));
    }
    const int xWall = x0 + kBarWidth + 24;
    FillRect(s, xWall, yBar, 2 * kBarHeight, kBarHeight, kGridWall);
    Frame(s, xWall, yBar, 2 * kBarHeight, kBarHeight);
    dc.TextOut(xWall + 2 * kBarHeight + 8, yBar - 1, std::string("wall"));
    if (bField) {
        const int xField = xWall + 2 * kBarHeight + 56;
        const CellRgb full = FieldShade::Strongest();
        FillRect(s, xField, yBar, 2 * kBarHeight, kBarHeight, RGB(full.red, full.green, full.blue));
        Frame(s, xField, yBar, 2 * kBarHeight, kBarHeight);
        dc.TextOut(xField + 2 * kBarHeight + 8, yBar - 1, std::string("V high"));
    }
}

} // namespace

COLORREF GridColor(double v, double top, bool bGray)
{
    // A state that is zero everywhere has no scale, so it is drawn black instead of being divided
    // by zero.
    if (!(top > 0.0) || !std::isfinite(v))
        return RGB(0, 0, 0);
    const double fraction = std::fabs(v) / top;
    const ColorTable& table = Table();
    if (bGray) {
        const int g = (255 * Level(fraction * fraction)) / (COLOR_LEVELS - 1);
        return RGB(g, g, g);
    }
    const int level = Level(fraction);
    const int sign = v > 0 ? 0 : 1;
    return RGB(table[sign][0][level], table[sign][1][level], table[sign][2][level]);
}

// PutExactStatesInView checks no bounds, so its caller must ask here first.
bool FitsTheView(int nSide, int nEigen)
{
    return nSide <= MAX_SIDE && nEigen <= MAX_EIGEN;
}

// Reads the states through State(e) alone, so they must be real ones.
void PutExactStatesInView(CLatticeView& view, const veltrim::Region& region, const veltrim::Spectrum& states)
{
    const int n = region.Side();
    const int k = int(states.energies.size());
    const std::vector<std::uint8_t>& wall = region.Walls();
    view.m_nSide = n;
    view.m_nEigen = k;
    // The region is stored row by row and the view column first: with n = 3, cell 5 is row 1,
    // column 2 and goes to m_cell[2][1].
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r)
            view.m_cell[c][r] = wall[std::size_t(r) * n + c] ? CELL_WALL : CELL_FREE;
    // The store keeps state e in vector K-1-e, indexed [column][row].
    for (int e = 0; e < k; ++e) {
        // The energies keep their order; only the vectors are reversed, so with K = 4 state 0 has
        // energy 0 and vector 3.
        view.m_energy[e] = states.energies[e];
        const double* v = states.State(e);
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r)
                view.m_eigvec[k - 1 - e][c][r] = v[std::size_t(r) * n + c];
    }
    view.PrepareCanvas();
    view.m_nState = STATE_FINISHED;
}

// PANEL_SIZE / side rounded up, so a panel is never smaller than PANEL_SIZE: for a size of 164,
// side 100 gets 2 pixels a cell and a panel of 200. The side must be positive.
int GridCellPixels(int side)
{
    return std::max(1, (PANEL_SIZE + side - 1) / side);
}

// The origin is that of the cells, below the title's strip. For panels of 200 pixels, state 7 is
// in column 2, row 1: x = 10 + 2 * 210 = 430 and y = 78 + 232 + 22 = 332.
void GridPanelOrigin(int side, int state, int& x, int& y)
{
    const int panel = side * GridCellPixels(side);
    x = kGap + (state % kColumns) * (panel + kGap);
    y = kLegend + (state / kColumns) * (kTitle + panel + kGap) + kTitle;
}

void DrawExactGrid(const veltrim::Region& region, const veltrim::Spectrum& states, bool bGray, CSurface& surface)
{
    const int n = region.Side();
    const int k = int(states.energies.size());
    const std::vector<std::uint8_t>& wall = region.Walls();
    const int scale = GridCellPixels(n);
    const int panel = n * scale;
    const int columns = std::min(k, kColumns);
    // Rounded up, so 7 states take two rows; with no states the picture is the legend alone.
    const int rows = (k + kColumns - 1) / kColumns;
    surface.Resize(std::max(kGap + columns * (panel + kGap), kLegendWidth), kLegend + rows * (kTitle + panel + kGap));
    surface.Fill(kBackground);

    // One shade serves all panels, built from the last state's energy, or 0 when there is none.
    std::optional<FieldShade> shade;
    if (!region.Field().empty())
        shade.emplace(region, k > 0 ? states.energies[k - 1] : 0.0);
    CDC dc;
    dc.AttachSurface(&surface);
    DrawLegend(dc, surface, bGray, shade && shade->Visible(), states.IsComplex());
    const std::uint32_t wallPixel = CSurface::ToPixel(kGridWall);
    for (int e = 0; e < k; ++e) {
        int x0 = 0, y0 = 0;
        GridPanelOrigin(n, e, x0, y0);
        const bool bComplex = states.IsComplex();
        // Just one of the two pointers is set, and bComplex decides which is read below.
        const double* v = bComplex ? nullptr : states.State(e);
        const std::complex<double>* z = bComplex ? states.ComplexState(e) : nullptr;
        const std::size_t cells = std::size_t(n) * n;
        // The largest |psi| of a real state, the largest |psi|^2 of a complex one.
        double top = 0.0;
        // Walls and values that are not finite are left out, so a single NaN or infinity cannot
        // spoil the scale of the whole panel.
        for (std::size_t i = 0; i < cells; ++i) {
            if (wall[i])
                continue;
            if (bComplex) {
                if (std::isfinite(std::norm(z[i])))
                    top = std::max(top, std::norm(z[i]));
            } else if (std::isfinite(v[i])) {
                top = std::max(top, std::fabs(v[i]));
            }
        }
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                const std::size_t cell = std::size_t(r) * n + c;
                std::uint32_t pixel = wallPixel;
                if (!wall[cell]) {
                    const COLORREF colour =
                        bComplex ? ComplexColor(z[cell], top, bGray) : GridColor(v[cell], top, bGray);
                    CellRgb rgb{std::uint8_t(GetRValue(colour)), std::uint8_t(GetGValue(colour)),
                                std::uint8_t(GetBValue(colour))};
                    // Only free cells are shaded; a wall keeps its plain colour, as the legend
                    // shows it.
                    if (shade)
                        rgb = shade->Over(rgb, cell);
                    pixel = CSurface::ToPixel(RGB(rgb.red, rgb.green, rgb.blue));
                }
                // These writes are not clipped: they rely on the surface having been sized for
                // every panel above.
                for (int y = 0; y < scale; ++y)
                    std::fill_n(surface.Row(y0 + r * scale + y) + x0 + c * scale, scale, pixel);
            }
        }
        // The ring lies outside the cells, in the gap and the title's strip, and covers none of
        // them.
        Frame(surface, x0, y0, panel, panel);
        // The state's index in --vectors and the report, and its energy.
        dc.TextOut(x0, y0 - kTitle + 2, std::to_string(e) + ":  E = " + Fixed(states.energies[e], 6));
    }
}

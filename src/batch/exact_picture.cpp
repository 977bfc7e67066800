// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact_picture.h"

#include <algorithm>
#include <optional>

#include "display/colors.h"
#include "display/labels.h"
#include "display/panels.h"
#include "field_shade.h"
#include "view/lattice_view.h"

namespace {

constexpr int kColumns = 5;
constexpr int kGap = 10;        // between panels, and the left margin
constexpr int kTop = 20;        // above the first row
constexpr int kLabelGap = 10;   // from a panel's bottom to its label
constexpr int kLabelSpace = 50; // below each row of panels, for the labels
constexpr COLORREF kCanvasGray = RGB(128, 128, 128);

} // namespace

// PutExactStatesInView makes no such check itself, so larger sizes have to be turned away here
// first, or they would run past the view's fixed limits.
bool FitsTheView(int nSide, int nEigen)
{
    return nSide <= MAX_SIDE && nEigen <= MAX_EIGEN;
}

void PutExactStatesInView(CLatticeView& view, const LatticeWalls& walls, const ExactStates& states)
{
    const int n = walls.side;
    const int k = states.states;
    view.m_nSide = n;
    view.m_nEigen = k;
    // The walls are stored row by row (r * n + c), while the view is indexed [column][row], so the
    // copy transposes; the vectors below need the same swap.
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r)
            view.m_cell[c][r] = walls.wall[std::size_t(r) * n + c] ? CELL_WALL : CELL_FREE;
    // The store keeps state e in vector K-1-e, indexed [column][row].
    for (int e = 0; e < k; ++e) {
        // Energies keep their ascending place while vectors are reversed: with K = 3, state 0 has
        // energy slot 0 but vector slot 2.
        view.m_energy[e] = states.energy[e];
        const double* v = states.vectors.data() + std::size_t(e) * n * n;
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r)
                view.m_eigvec[k - 1 - e][c][r] = v[std::size_t(r) * n + c];
    }
    view.PrepareCanvas();
    view.m_nState = STATE_FINISHED;
}

void DrawExactGrid(const LatticeWalls& walls, const ExactStates& states, bool bGray, CSurface& surface,
                   const std::vector<double>* field)
{
    const int n = walls.side;
    const int k = states.states;
    // Rounds up, so a panel never comes out smaller than PANEL_SIZE: for 164 pixels, n = 100 gives
    // scale 2 and a 200-pixel panel, and n = 200 gives scale 1.
    const int scale = std::max(1, (PANEL_SIZE + n - 1) / n);
    const int panel = n * scale;
    const int columns = std::min(k, kColumns);
    // Rounds up so a partly filled last row still gets its space: K = 7 gives 2 rows.
    const int rows = (k + kColumns - 1) / kColumns;
    surface.Resize(kGap + columns * (panel + kGap), kTop + rows * (panel + kLabelSpace));
    surface.Fill(kCanvasGray);

    ColorTable table;
    BuildColorTable(table);
    std::optional<FieldShade> shade;
    // The shade is given the energy of the last state drawn; the test on k keeps an empty result
    // from indexing before the first energy.
    if (field)
        shade.emplace(*field, walls, k > 0 ? states.energy[k - 1] : 0.0);
    const int mode = bGray ? 1 : 0;
    CDC dc;
    dc.AttachSurface(&surface);
    for (int e = 0; e < k; ++e) {
        // State 7 goes to column 2 of row 1, counting both from 0.
        const int x0 = kGap + (e % kColumns) * (panel + kGap);
        const int y0 = kTop + (e / kColumns) * (panel + kLabelSpace);
        const double* v = states.vectors.data() + std::size_t(e) * n * n;
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                const std::size_t cell = std::size_t(r) * n + c;
                // Walls keep this gray; neither the colour ramp nor the field's shade touches
                // them.
                std::uint32_t pixel = CSurface::ToPixel(RGB(100, 100, 100));
                if (!walls.wall[cell]) {
                    CellRgb rgb = CellColor(table, mode, v[cell], n);
                    if (shade)
                        rgb = shade->Over(rgb, cell);
                    pixel = CSurface::ToPixel(RGB(rgb.red, rgb.green, rgb.blue));
                }
                // Each cell becomes a block of scale x scale pixels, filled one surface row at a
                // time.
                for (int y = 0; y < scale; ++y)
                    std::fill_n(surface.Row(y0 + r * scale + y) + x0 + c * scale, scale, pixel);
            }
        }
        char text[ENERGY_TEXT_SIZE];
        const int len = FormatEnergy(states.energy[e], text);
        dc.TextOut(x0 + 40, y0 + panel + kLabelGap, text, len);
    }
}

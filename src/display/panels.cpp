// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/panels.h"

// Places ten panels in two rows of five and paints their cells with CellColor and
// FillCanvasSquare; panel 7, for instance, starts at (358, 220).
CPoint PanelOrigin(int nPanel)
{
    return CPoint{10 + PANEL_PITCH * (nPanel % 5), nPanel < 5 ? 20 : 220};
}

CPoint LabelPoint(int nPanel)
{
    return CPoint{50 + PANEL_PITCH * (nPanel % 5), nPanel < 5 ? 190 : 390};
}

void PaintPanel(CanvasBits& bits, const PanelSource& source, int nPanel, const double (*vec)[MAX_SIDE])
{
    const int n = source.nSide;
    // Integer division: for N = 50 the squares are 3 apart, and the panel covers 151 pixels rather
    // than 164.
    const int s = PANEL_SIZE / n;
    const CPoint origin = PanelOrigin(nPanel);
    const CellMap& cell = *source.cell;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const int x = origin.x + s * i;
            const int y = origin.y + s * j;
            const CellRgb c = CellColor(*source.colorTable, source.nColorMode, vec[i][j], n);
            FillCanvasSquare(bits, x, y, s + 1, c.red, c.green, c.blue);
            if (cell[i][j] == CELL_WALL)
                FillCanvasSquare(bits, x, y, s + 1, 100, 100, 100);
        }
    }
}

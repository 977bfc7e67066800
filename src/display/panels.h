// SPDX-License-Identifier: GPL-3.0-or-later
// The eigenfunction panels: two rows of five small pictures in the result canvas, one
// square of colour per lattice cell, with the energy label below each.
#pragma once
#include "display/canvas.h"
#include "display/colors.h"
#include "platform/types.h"
#include "solver/lattice.h"

constexpr int PANEL_SIZE = 164;  // nominal side; the cell size is PANEL_SIZE / N
constexpr int PANEL_PITCH = 174; // between the origins of neighbouring panels

// Top-left pixel of panel p (0 <= p < 10).
CPoint PanelOrigin(int nPanel);
// Top-left corner of the energy label of panel p.
CPoint LabelPoint(int nPanel);

// What a panel is painted from: the view's tables and settings, read only.
struct PanelSource {
    const ColorTable* colorTable;
    const CellMap* cell;
    int nSide;
    int nColorMode;
};

// Paints panel p from vec[i][j], the value at cell (i, j), into the canvas. Squares are
// s + 1 pixels wide but s apart, so the cell painted later (the next row, the next
// column) takes the shared pixel line; walls are overlaid in gray in either mode.
void PaintPanel(CanvasBits& bits, const PanelSource& source, int nPanel, const double (*vec)[MAX_SIDE]);

// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the exact states. On the window's lattices (N <= 71, K <= 10) the view shows
// them exactly as it shows the iteration's last pass. Beyond it, a grid of K panels of
// one pixel per cell or more (each at least 164 pixels), five to a row, meant to be read
// at a glance: each state on a symmetric scale of its own (its largest |psi| at full
// colour, so nothing clips), a colour bar that says which colour is positive (or, in
// gray, that the gray is |psi|^2), each panel titled with its index and energy, and the
// walls in a colour of their own. Complex states (a magnetic field's) are coloured as the
// motion's frames are, the phase as hue and |psi|^2 as brightness, beside the colour
// circle of the phase; in gray, |psi|^2 as for real ones.
#pragma once
#include <string>
#include <vector>

#include "platform/dc.h"
#include "veltrim/exact.h"
#include "veltrim/region.h"

class CLatticeView;

bool FitsTheView(int nSide, int nEigen);

// Hands the states to the view as the finished result of a computation (its lattice,
// states and energies), so the next full redraw shows them.
void PutExactStatesInView(CLatticeView& view, const veltrim::Region& region, const veltrim::Spectrum& states);

// The grid picture for any side and K; with the region's field, its shade beneath every
// panel (field_shade.h).
void DrawExactGrid(const veltrim::Region& region, const veltrim::Spectrum& states, bool bGray, CSurface& surface);

// The grid's geometry: the pixels a cell takes on a side, and the top-left pixel of
// state e's panel.
int GridCellPixels(int side);
void GridPanelOrigin(int side, int state, int& x, int& y);

// The grid's colours: walls, and a value v of a state whose largest magnitude is top
// (blue above zero, red below, else the gray of v^2 / top^2).
inline constexpr COLORREF kGridWall = RGB(34, 110, 52);
COLORREF GridColor(double v, double top, bool bGray);

// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the exact states. On the window's lattices (N <= 71, K <= 10) the view shows
// them exactly as it shows the iteration's last pass; otherwise a grid of K panels of one
// pixel per cell or more (each at least 164 pixels), five to a row, with the same colour
// ramps, wall gray and energy labels.
#pragma once
#include <string>
#include <vector>

#include "exact/lowest_states.h"
#include "platform/dc.h"

class CLatticeView;

bool FitsTheView(int nSide, int nEigen);

// Hands the states to the view as the finished result of a computation (its lattice,
// states and energies), so the next full redraw shows them.
void PutExactStatesInView(CLatticeView& view, const LatticeWalls& walls, const ExactStates& states);

// The grid picture for any side and K; with a field, its shade beneath every panel
// (field_shade.h).
void DrawExactGrid(const LatticeWalls& walls, const ExactStates& states, bool bGray, CSurface& surface,
                   const std::vector<double>* field = nullptr);

// SPDX-License-Identifier: GPL-3.0-or-later
// The potential drawn faintly beneath the panels of the exact states: a green shade that
// grows from none at the field's least value on the free cells to its full strength at
// the largest, screened over each cell's colour, so that it shows where a state is
// small (dark) and fades where the state is large (bright).
#pragma once
#include <vector>

#include "display/colors.h"
#include "exact/lattice_matrix.h"

class FieldShade {
public:
    FieldShade(const std::vector<double>& field, const LatticeWalls& walls);
    // The state's colour at a free cell with the field's shade beneath it.
    CellRgb Over(CellRgb state, std::size_t cell) const;

private:
    const std::vector<double>& m_field;
    double m_least = 0.0;
    double m_span = 0.0; // 0: a flat field, no shade
};

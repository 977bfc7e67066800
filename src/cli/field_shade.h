// SPDX-License-Identifier: GPL-3.0-or-later
// The potential drawn faintly beneath the panels of the exact states: a violet shade that
// grows from none at the field's least value on the free cells to its full strength where
// V reaches the highest level shown (where every state shown is classically forbidden;
// the field's largest value when that is lower), screened over each cell's colour, so
// that it shows where a state is small (dark) and fades where the state is large
// (bright).
#pragma once
#include <vector>

#include "display/colors.h"
#include "veltrim/region.h"

class FieldShade {
public:
    // top: the highest energy shown.
    // The region, with its field, must outlive the shade.
    FieldShade(const veltrim::Region& region, double top);
    // The state's colour at a free cell with the field's shade beneath it.
    CellRgb Over(CellRgb state, std::size_t cell) const;
    // The full shade over a black cell, for the picture's legend.
    static CellRgb Strongest();
    // False for a flat field, which has nothing to show.
    bool Visible() const { return m_span != 0.0; }

private:
    const std::vector<double>& m_field;
    double m_least = 0.0;
    double m_span = 0.0; // from the least value to full strength; 0: no shade
};

// SPDX-License-Identifier: GPL-3.0-or-later
// The energy printed below each panel, as the C runtime's "%lf" spells it in the C locale.
#pragma once
#include <cstddef>

#include "platform/dc.h"

// Large enough for any double in fixed notation (up to 309 integer digits, sign, point
// and six decimals).
constexpr std::size_t ENERGY_TEXT_SIZE = 352;

// Writes the text into buf and returns its length in bytes.
int FormatEnergy(double dEnergy, char (&buf)[ENERGY_TEXT_SIZE]);

// The label of panel p, drawn on pDC with its top-left corner at the panel's label point.
void DrawPanelLabel(CDC* pDC, int nPanel, double dEnergy);

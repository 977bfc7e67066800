// SPDX-License-Identifier: GPL-3.0-or-later
// The two colour ramps of the result panels and the level of a cell value. Positive values
// run black -> blue -> cyan -> white, all others black -> red -> yellow -> white.
#pragma once
#include <cstdint>

constexpr int COLOR_LEVELS = 768; // levels 0 ... 767

// [sign][channel][level]: sign 0 for values > 0, 1 for the rest; channel 0 red, 1 green, 2 blue.
using ColorTable = std::uint8_t[2][3][COLOR_LEVELS];

void BuildColorTable(ColorTable& table);

// trunc(v^2 * 200 N^2), at most 767; 0 for a non-number. The mean density of a vector of
// norm 1 over N x N cells gives level 200.
int CellLevel(double v, int nSide);

struct CellRgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// Colour mode 0: the ramp of the value's sign; any other mode: a gray of the level alone.
CellRgb CellColor(const ColorTable& table, int nColorMode, double v, int nSide);

// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/colors.h"

#include <cmath>

namespace {

int RampA(int p) { return p < 256 ? p : 255; }
int RampB(int p) { return p < 256 ? 0 : (p < 512 ? p - 256 : 255); }
int RampC(int p) { return p < 512 ? 0 : p - 512; }

} // namespace

void BuildColorTable(ColorTable& table)
{
    for (int p = 0; p < COLOR_LEVELS; ++p) {
        table[0][0][p] = std::uint8_t(RampC(p));
        table[0][1][p] = std::uint8_t(RampB(p));
        table[0][2][p] = std::uint8_t(RampA(p));
        table[1][0][p] = std::uint8_t(RampA(p));
        table[1][1][p] = std::uint8_t(RampB(p));
        table[1][2][p] = std::uint8_t(RampC(p));
    }
}

int CellLevel(double v, int nSide)
{
    if (std::isnan(v))
        return 0;
    // pow rather than v * v: the levels are defined by the power function's rounding.
    const double level = std::pow(v, 2.0) * double(200 * nSide * nSide);
    // Capped before the conversion, so an infinite value cannot overflow the int.
    if (!(level < double(COLOR_LEVELS - 1)))
        return COLOR_LEVELS - 1;
    return int(level); // truncation; the level is never negative
}

CellRgb CellColor(const ColorTable& table, int nColorMode, double v, int nSide)
{
    const int level = CellLevel(v, nSide);
    if (nColorMode != 0) {
        const std::uint8_t g = std::uint8_t((255 * level) / 767);
        return CellRgb{g, g, g};
    }
    const int sign = v > 0 ? 0 : 1; // zero and non-numbers take the second ramp
    return CellRgb{table[sign][0][level], table[sign][1][level], table[sign][2][level]};
}

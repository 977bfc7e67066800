// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/field_shade.h"

#include <algorithm>
#include <cmath>


namespace {

// The shade at the field's largest value: a muted violet, apart from both colour ramps'
// hues (blue to cyan, red to yellow), from the gray mode and from the walls' green.
constexpr double kShade[3] = {72.0, 36.0, 92.0};

std::uint8_t Screen(std::uint8_t colour, double shade)
{
    return std::uint8_t(std::lround(255.0 - (255.0 - colour) * (255.0 - shade) / 255.0));
}

} // namespace

FieldShade::FieldShade(const veltrim::Region& region, double top) : m_field(region.Field())
{
    m_least = region.FieldLeast();
    const double most = region.FieldLargest();
    const double full = top > m_least && top < most ? top : most;
    if (std::isfinite(m_least) && full > m_least)
        m_span = full - m_least;
}

CellRgb FieldShade::Over(CellRgb state, std::size_t cell) const
{
    if (m_span == 0.0)
        return state;
    const double level = std::min(1.0, (m_field[cell] - m_least) / m_span);
    return CellRgb{Screen(state.red, level * kShade[0]), Screen(state.green, level * kShade[1]),
                   Screen(state.blue, level * kShade[2])};
}

CellRgb FieldShade::Strongest()
{
    return CellRgb{Screen(0, kShade[0]), Screen(0, kShade[1]), Screen(0, kShade[2])};
}

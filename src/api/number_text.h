// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers in the library's English words: every digit where a script reads the number
// back (an energy, a formula's value), ten where a person reads it (a side, an end).
#pragma once
#include <cstdio>
#include <string>

namespace veltrim {

inline std::string AllDigits(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

inline std::string TenDigits(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

} // namespace veltrim

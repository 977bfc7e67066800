// SPDX-License-Identifier: GPL-3.0-or-later
#include <charconv>
#include <string_view>

#include "veltrim/exact.h"

namespace veltrim {

bool ParseMemorySize(const std::string& given, std::size_t& bytes)
{
    std::string_view text = given;
    if (text.empty())
        return false;
    int shift = 0;
    switch (text.back()) {
    case 'k': case 'K': shift = 10; break;
    case 'm': case 'M': shift = 20; break;
    case 'g': case 'G': shift = 30; break;
    case 't': case 'T': shift = 40; break;
    default: return false;
    }
    text.remove_suffix(1);
    unsigned long long v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // The bytes must fit a size_t with room to spare: a budget is summed with others.
    if (text.empty() || ec != std::errc() || ptr != end || v == 0 || v > (~0ull >> (shift + 1)))
        return false;
    bytes = std::size_t(v) << shift;
    return true;
}

} // namespace veltrim

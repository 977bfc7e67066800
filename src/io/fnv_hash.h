// SPDX-License-Identifier: GPL-3.0-or-later
// FNV-1a, the fingerprint the reports give a lattice and a field so that --merge can tell
// one from another: bytes folded in one by one, shown as 16 hexadecimal digits.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace veltrim::detail {

class Fnv1a {
public:
    void Mix(unsigned char b)
    {
        m_h ^= b;
        m_h *= 1099511628211ull;
    }
    std::string Hex() const
    {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(m_h));
        return text;
    }

private:
    std::uint64_t m_h = 14695981039346656037ull;
};

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/bmp_writer.h"

#include <cstddef>
#include <cstdint>

namespace {

void Put16(std::string& out, std::size_t at, std::uint32_t x)
{
    out[at] = char(x & 0xff);
    out[at + 1] = char((x >> 8) & 0xff);
}

void Put32(std::string& out, std::size_t at, std::uint32_t x)
{
    Put16(out, at, x);
    Put16(out, at + 2, x >> 16);
}

} // namespace

std::string EncodeBmpWalls(const CellMap& cell, int nSide)
{
    constexpr std::size_t kHeaders = 14 + 40;
    const std::size_t n = std::size_t(nSide);
    const std::size_t rowSize = (3 * n + 3) / 4 * 4;
    const std::size_t size = kHeaders + rowSize * n;
    std::string out(size, '\0');

    // The file header, then the classic 40-byte information header: uncompressed, no
    // colour table, no physical size.
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, std::uint32_t(size));
    Put32(out, 10, std::uint32_t(kHeaders));
    Put32(out, 14, 40);
    Put32(out, 18, std::uint32_t(n));
    Put32(out, 22, std::uint32_t(n)); // positive: the first stored row is the bottom line
    Put16(out, 26, 1);
    Put16(out, 28, 24);
    Put32(out, 34, std::uint32_t(rowSize * n));

    // The import gives lattice row N-1-y the picture row y counted from the bottom, and
    // sees a wall in a pixel no brighter than 128: black and white leave no doubt.
    for (std::size_t y = 0; y < n; ++y) {
        const std::size_t row = n - 1 - y;
        char* p = out.data() + kHeaders + y * rowSize;
        for (std::size_t c = 0; c < n; ++c, p += 3) {
            const char v = cell[c][row] == CELL_WALL ? '\0' : char(0xff);
            p[0] = p[1] = p[2] = v;
        }
    }
    return out;
}

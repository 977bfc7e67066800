// SPDX-License-Identifier: GPL-3.0-or-later
// Small BMP files for the import tests and the fuzz seeds: a 14-byte file header, an
// information header of any size, an optional gap and bottom-up 24-bit rows.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bmpfile {

struct Rgb {
    std::uint8_t r, g, b;
};

struct Layout {
    std::uint32_t infoSize = 40;  // 40 classic, 108 V4, 124 V5
    std::uint32_t offBits = 0;    // 0: right after the information header
    std::uint32_t gap = 0;        // bytes between the information header and the rows
    std::uint16_t bitCount = 24;
    std::uint8_t gapByte = 0;     // what the gap holds
    std::uint8_t padByte = 0;     // what the row padding holds
};

// Row size of a 24-bit picture: 3 bytes a pixel, padded to a multiple of 4.
inline std::size_t RowSize(std::int64_t width)
{
    return std::size_t((3 * width + 3) / 4 * 4);
}

inline void Put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint16_t x)
{
    if (at + 2 > v.size())
        return;
    v[at] = std::uint8_t(x);
    v[at + 1] = std::uint8_t(x >> 8);
}

inline void Put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x)
{
    if (at + 4 > v.size())
        return;
    for (int i = 0; i < 4; ++i)
        v[at + std::size_t(i)] = std::uint8_t(x >> (8 * i));
}

// Headers only, for sizes that hold no rows (zero, negative or huge).
inline std::vector<std::uint8_t> Headers(std::int32_t width, std::int32_t height, const Layout& lay = {})
{
    const std::size_t infoEnd = 14 + lay.infoSize;
    std::vector<std::uint8_t> v(infoEnd + lay.gap, lay.gapByte);
    std::fill(v.begin(), v.begin() + std::ptrdiff_t(infoEnd), std::uint8_t(0));
    v[0] = 'B';
    v[1] = 'M';
    Put32(v, 10, lay.offBits ? lay.offBits : std::uint32_t(infoEnd + lay.gap));
    Put32(v, 14, lay.infoSize);
    Put32(v, 18, std::uint32_t(width));
    Put32(v, 22, std::uint32_t(height));
    Put16(v, 26, 1);
    Put16(v, 28, lay.bitCount);
    return v;
}

// A whole picture; pixel(x, y) gives the colour with y counted from the bottom row.
template <class Pixel>
std::vector<std::uint8_t> Picture(std::int32_t width, std::int32_t height, Pixel pixel, const Layout& lay = {})
{
    std::vector<std::uint8_t> v = Headers(width, height, lay);
    const std::size_t rowSize = RowSize(width);
    for (std::int32_t y = 0; y < height; ++y) {
        std::vector<std::uint8_t> row(rowSize, lay.padByte);
        for (std::int32_t x = 0; x < width; ++x) {
            const Rgb c = pixel(x, y);
            row[std::size_t(3 * x)] = c.b;
            row[std::size_t(3 * x + 1)] = c.g;
            row[std::size_t(3 * x + 2)] = c.r;
        }
        v.insert(v.end(), row.begin(), row.end());
    }
    Put32(v, 2, std::uint32_t(v.size()));
    return v;
}

inline bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, fp) == 1;
    return std::fclose(fp) == 0 && ok;
}

inline std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::vector<std::uint8_t> v;
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp)
        return v;
    std::uint8_t buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, fp)) > 0)
        v.insert(v.end(), buf, buf + got);
    std::fclose(fp);
    return v;
}

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

} // namespace bmpfile

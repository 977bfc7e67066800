// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus of the BMP reader fuzz target: small pictures of every shape the
// reader tells apart (row paddings, header sizes, gaps, refusals).
#include <cstdio>
#include <string>
#include <vector>

#include "support/bmp_file.h"

using bmpfile::Rgb;

namespace {

// Colours one diagonal in three and leaves the rest white: at (1, 1) the sum is 3, giving {40,
// 128, 30}. The casts wrap modulo 256, so x = 7 gives red 24.
Rgb Stripes(int x, int y)
{
    return (x + 2 * y) % 3 ? bmpfile::kWhite : Rgb{std::uint8_t(40 * x), 128, std::uint8_t(30 * y)};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
    // BMP rows are padded to four bytes; at three bytes a pixel, widths 1 to 5 need 1, 2, 3, 0 and
    // 1 padding bytes.
    for (int w = 1; w <= 5; ++w)
        seeds.emplace_back("w" + std::to_string(w), bmpfile::Picture(w, 3, Stripes));
    seeds.emplace_back("square30", bmpfile::Picture(30, 30, Stripes));
    seeds.emplace_back("tall", bmpfile::Picture(2, 40, Stripes));
    bmpfile::Layout v5;
    v5.infoSize = 124;
    seeds.emplace_back("v5", bmpfile::Picture(7, 5, Stripes, v5));
    bmpfile::Layout gap;
    gap.gap = 16;
    gap.gapByte = 0xAA;
    seeds.emplace_back("gap", bmpfile::Picture(6, 6, Stripes, gap));
    bmpfile::Layout eight;
    eight.bitCount = 8;
    seeds.emplace_back("eight", bmpfile::Picture(4, 4, Stripes, eight));
    auto cut = bmpfile::Picture(9, 9, Stripes);
    // Shortens only the data; the headers still describe all nine rows.
    cut.resize(cut.size() - 7);
    seeds.emplace_back("cut", cut);
    auto topDown = bmpfile::Picture(3, 3, Stripes);
    // Offset 22 holds the height, after the 14-byte file header; a negative value marks rows
    // stored top-down.
    bmpfile::Put32(topDown, 22, std::uint32_t(-3));
    seeds.emplace_back("topdown", topDown);
    seeds.emplace_back("zero", bmpfile::Headers(0, 5));
    // 54 bytes are the 14-byte file header plus a 40-byte info header, with no pixels; 20 bytes
    // end inside the info header.
    seeds.emplace_back("headers", std::vector<std::uint8_t>(cut.begin(), cut.begin() + 54));
    seeds.emplace_back("short", std::vector<std::uint8_t>(cut.begin(), cut.begin() + 20));

    for (const auto& [name, bytes] : seeds) {
        if (!bmpfile::WriteFile(dir + "/seed_" + name + ".bmp", bytes)) {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}

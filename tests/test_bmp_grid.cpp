// SPDX-License-Identifier: GPL-3.0-or-later
// The BMP import onto a lattice of any side (for the exact solver): the window's rule and
// results on the window's sides, the same rule beyond them, the same refusals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/bmp_file.h"
#include "view/bmp_walls.h"

using namespace veltrim::detail;

namespace fs = std::filesystem;

namespace {

// Walls where a cheap hash of the pixel says so, with colours near the threshold.
bmpfile::Rgb Pixel(int x, int y)
{
    // Both multipliers leave 4 when divided by 5, so h is 4(x + y) mod 5 and the picture is
    // diagonal stripes: x + y = 5 gives 0 (grey 128), 4 gives 1 (grey 129), 3 gives 2 (black), and
    // the rest are white.
    const unsigned h = unsigned(x * 7919 + y * 104729) % 5;
    return h == 0 ? bmpfile::Rgb{128, 128, 128} : h == 1 ? bmpfile::Rgb{129, 129, 129} : h == 2 ? bmpfile::kBlack : bmpfile::kWhite;
}
bool PixelWall(int x, int y)
{
    // Has to stay the same hash as in Pixel: 0 (grey 128) and 2 (black) are the walls, while grey
    // 129 is already free.
    const unsigned h = unsigned(x * 7919 + y * 104729) % 5;
    return h == 0 || h == 2;
}

struct TempFile {
    std::string path;
    // The name depends on the process alone, so two of these alive at once in one test would share
    // a file, and the first destroyed would remove it for both.
    explicit TempFile(const std::vector<std::uint8_t>& bytes)
        : path((fs::temp_directory_path() / ("veltrim-grid-" + std::to_string(::getpid()) + ".bmp")).string())
    {
        EXPECT_TRUE(bmpfile::WriteFile(path, bytes));
    }
    ~TempFile() { std::remove(path.c_str()); }
};

struct FileCloser {
    // unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
    void operator()(std::FILE* fp) const { std::fclose(fp); }
};

BmpResult Grid(const std::string& path, int n, std::vector<std::uint8_t>& walls)
{
    std::unique_ptr<std::FILE, FileCloser> fp(std::fopen(path.c_str(), "rb"));
    return ReadBmpWallGrid(fp.get(), n, walls);
}

BmpResult Map(const std::string& path, int n, WallMap& walls)
{
    std::unique_ptr<std::FILE, FileCloser> fp(std::fopen(path.c_str(), "rb"));
    return ReadBmpWalls(fp.get(), n, walls);
}

} // namespace

TEST(BmpGrid, TheWindowsSidesGiveTheWindowsWalls)
{
    const TempFile file(bmpfile::Picture(45, 37, Pixel));
    for (int n : {30, 31, 50, 51, 70, 71}) {
        SCOPED_TRACE(n);
        auto map = std::make_unique<WallMap>();
        std::vector<std::uint8_t> grid;
        ASSERT_EQ(Map(file.path, n, *map), BmpResult::Ok);
        ASSERT_EQ(Grid(file.path, n, grid), BmpResult::Ok);
        ASSERT_EQ(grid.size(), std::size_t(n) * n);
        // The two results are laid out differently: the grid is row by row, the window's map is
        // indexed column first.
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                ASSERT_EQ(grid[std::size_t(r) * n + c], map->cell[c][r] == CELL_WALL ? 1 : 0) << c << "," << r;
    }
}

TEST(BmpGrid, AnySideSamplesByTheSameRule)
{
    const int w = 45, h = 37;
    const TempFile file(bmpfile::Picture(w, h, Pixel));
    // Sides both smaller and larger than the picture. With n = 72, column 71 takes picture column
    // 71 * 45 / 72 = 44, the last one; with n = 1 the single cell takes the bottom-left pixel.
    for (int n : {1, 3, 7, 72, 200, 333}) {
        SCOPED_TRACE(n);
        std::vector<std::uint8_t> grid;
        ASSERT_EQ(Grid(file.path, n, grid), BmpResult::Ok);
        ASSERT_EQ(grid.size(), std::size_t(n) * n);
        // Row n-1-r from the top takes picture row r*H/N from the bottom.
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                ASSERT_EQ(grid[std::size_t(n - 1 - r) * n + c], PixelWall(int(std::int64_t(c) * w / n),
                                                                          int(std::int64_t(r) * h / n)))
                    << c << "," << r;
    }
}

TEST(BmpGrid, RefusesWhatTheWindowRefusesAndKeepsTheWalls)
{
    const auto good = bmpfile::Picture(4, 4, Pixel);
    bmpfile::Layout eight;
    eight.bitCount = 8;
    // In turn: no bytes, a cut inside the headers, 8 bits a pixel, a last row short of 5 bytes,
    // and sizes far beyond the data.
    const std::vector<std::vector<std::uint8_t>> files = {
        {},
        std::vector<std::uint8_t>(good.begin(), good.begin() + 20),
        bmpfile::Picture(4, 4, Pixel, eight),
        std::vector<std::uint8_t>(good.begin(), good.end() - 5),
        bmpfile::Headers(INT_MAX, INT_MAX),
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        // Made anew in each pass, so the previous file is removed before this one is written under
        // the same name.
        const TempFile file(files[i]);
        auto map = std::make_unique<WallMap>();
        const BmpResult expected = Map(file.path, 30, *map);
        // Without this, a file that both readers accept would pass the comparison below.
        ASSERT_NE(expected, BmpResult::Ok);
        // Four nines are neither a 500 x 500 result nor wall values, so a resize, a clear or a
        // partial write would show.
        std::vector<std::uint8_t> grid(4, 9);
        EXPECT_EQ(Grid(file.path, 500, grid), expected);
        EXPECT_EQ(grid, std::vector<std::uint8_t>(4, 9));
    }
}

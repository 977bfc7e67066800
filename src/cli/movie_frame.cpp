// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/movie_frame.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdio>

#include "platform/dc.h"


namespace {

constexpr int kTargetSize = 512;
constexpr std::uint32_t kWallColor = 0x8c8c8c;
constexpr int kLabelMargin = 4;

// Both arguments run from 0 to 1; a value above 1 would spill a channel into its neighbour's bits.
// Hue 0.25 at value 1 gives h = 1.5, sector 1 and f = 0.5, so red 128, green 255: 0x80ff00.
std::uint32_t Hsv(double hue, double value)
{
    // Full saturation: the colour circle at the given brightness.
    const double h = 6.0 * hue;
    const int sector = int(h) % 6;
    const double f = h - std::floor(h);
    const double rise = value * f, fall = value * (1.0 - f);
    double r = 0, g = 0, b = 0;
    switch (sector) {
    case 0: r = value, g = rise; break;
    case 1: r = fall, g = value; break;
    case 2: g = value, b = rise; break;
    case 3: g = fall, b = value; break;
    case 4: r = rise, b = value; break;
    default: r = value, b = fall; break;
    }
    auto byte = [](double x) { return std::uint32_t(std::lround(255.0 * x)); };
    return byte(r) << 16 | byte(g) << 8 | byte(b);
}

} // namespace

std::vector<std::uint32_t> MoviePalette()
{
    std::vector<std::uint32_t> palette(kMovieColors, 0);
    // Levels start at 1 because level 0 would be black in every hue, and index 0 already is. Hue 4
    // at level 15 lands on 1 + 60 + 14 = 75.
    for (int h = 0; h < kMovieHues; ++h)
        for (int l = 1; l <= kMovieLevels; ++l)
            palette[std::size_t(1 + h * kMovieLevels + l - 1)] = Hsv(double(h) / kMovieHues, double(l) / kMovieLevels);
    palette[kMovieWall] = kWallColor;
    palette[kMovieWhite] = 0xffffff;
    return palette;
}

std::uint8_t MovieColorIndex(double density, double brightest, double phase)
{
    const double pi = 3.14159265358979323846;
    // A frame with no light has brightest 0, and the test avoids dividing by it. A quarter of the
    // brightest density gives light 0.53, which rounds to level 8 of 15.
    const double light = brightest > 0.0 ? std::pow(density / brightest, 1.0 / 2.2) : 0.0;
    const int level = int(std::lround(light * kMovieLevels));
    // The remainder keeps the sign, so -pi/2 gives -4 and is moved to 12. Phases pi and -pi both
    // end at hue 8, leaving no seam.
    int hue = int(std::lround(phase / (2.0 * pi) * kMovieHues)) % kMovieHues;
    if (hue < 0)
        hue += kMovieHues;
    return level <= 0 ? kMovieBlack : std::uint8_t(1 + hue * kMovieLevels + std::min(level, kMovieLevels) - 1);
}

MovieLayout LayoutMovie(int side)
{
    MovieLayout m;
    m.side = side;
    // side must be positive. 200 cells get 2 pixels each, 400 in all; 1000 cells are taken 2 to a
    // pixel, 500 in all. Rounding up keeps the picture within 512 and gives leftover cells a last,
    // partial block.
    if (side <= kTargetSize) {
        m.cellPixels = std::max(1, kTargetSize / side);
        m.size = side * m.cellPixels;
    } else {
        m.pixelCells = (side + kTargetSize - 1) / kTargetSize;
        m.size = (side + m.pixelCells - 1) / m.pixelCells;
    }
    return m;
}

void DrawMovieFrame(const MovieLayout& layout, const veltrim::Region& region, const veltrim::WaveFunction& psi,
                    const std::string& label, std::vector<std::uint8_t>& pixels)
{
    const int n = layout.side;
    const std::vector<std::uint8_t>& wall = region.Walls();
    const int b = layout.pixelCells;
    const int blocks = (n + b - 1) / b; // across: one per cell, or per square of cells
    // Each block's mean |psi|^2 (negative: a wall) and the phase of its sum.
    std::vector<double> density(std::size_t(blocks) * blocks);
    std::vector<double> phase(density.size());
    double brightest = 0.0;
    for (int br = 0; br < blocks; ++br)
        for (int bc = 0; bc < blocks; ++bc) {
            double sum = 0.0;
            std::complex<double> along(0.0, 0.0);
            int cells = 0, walls = 0;
            // The last row and column of blocks are cut at the lattice's edge, so cells counts
            // what is really there.
            for (int r = br * b; r < std::min(n, (br + 1) * b); ++r)
                for (int c = bc * b; c < std::min(n, (bc + 1) * b); ++c) {
                    const std::size_t p = std::size_t(r) * n + c;
                    ++cells;
                    if (wall[p]) {
                        ++walls;
                        continue;
                    }
                    const std::complex<double> v = psi[p];
                    sum += std::norm(v);
                    along += v;
                }
            const std::size_t k = std::size_t(br) * blocks + bc;
            // Wall cells add nothing to sum but count in cells, so a block with one wall in four
            // is dimmed. The densities are summed apart from the amplitudes, so opposite phases in
            // a block do not darken it.
            density[k] = 2 * walls >= cells ? -1.0 : sum / cells;
            phase[k] = std::arg(along);
            brightest = std::max(brightest, density[k]);
        }
    const int size = layout.size;
    const int p = layout.cellPixels;
    pixels.assign(std::size_t(size) * size, kMovieBlack);
    // A second pass, since every colour depends on the brightest block of the whole frame.
    for (int br = 0; br < blocks; ++br)
        for (int bc = 0; bc < blocks; ++bc) {
            const std::size_t k = std::size_t(br) * blocks + bc;
            const std::uint8_t index = density[k] >= 0.0 ? MovieColorIndex(density[k], brightest, phase[k]) : kMovieWall;
            for (int y = br * p; y < (br + 1) * p; ++y)
                std::fill_n(pixels.begin() + std::ptrdiff_t(std::size_t(y) * size + std::size_t(bc) * p), p, index);
        }
    if (label.empty())
        return;
    // The label in the program's own text, drawn on a surface of its own: its white box
    // and black letters become the palette's white and black.
    const int width = std::min(size - kLabelMargin, 400), height = std::min(size - kLabelMargin, 40);
    if (width <= 0 || height <= 0)
        return;
    // Marks the pixels the text did not touch, where the picture shows through; it must differ
    // from the text's black and white.
    const COLORREF unused = RGB(1, 2, 3);
    CSurface box(width, height);
    box.Fill(unused);
    CDC dc;
    dc.AttachSurface(&box);
    dc.TextOut(0, 0, label);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const COLORREF c = box.GetPixel(x, y);
            if (c == unused)
                continue;
            // Any touched pixel that is not pure white becomes black. The box was sized less the
            // margin, so the shifted position stays inside the picture.
            pixels[std::size_t(y + kLabelMargin) * size + std::size_t(x + kLabelMargin)] =
                c == RGB(255, 255, 255) ? kMovieWhite : kMovieBlack;
        }
}

std::string TimeLabel(double t, double step)
{
    const double s = std::fabs(step);
    // One decimal beyond the step's leading digit: 0.005 gives ceil(2.3) + 1 = 4. A zero step has
    // no logarithm and takes 4; the clamp then drops negative counts from long steps and stops at
    // 10.
    int decimals = s > 0.0 ? int(std::ceil(-std::log10(s))) + 1 : 4;
    decimals = std::clamp(decimals, 0, 10);
    char text[64];
    std::snprintf(text, sizeof text, "t = %.*f", decimals, t);
    return text;
}

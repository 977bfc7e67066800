// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures of a motion, as the frames of an animation: |psi|^2 as brightness and the
// phase as hue (the usual domain colouring), walls in gray, the time in the top-left
// corner. Every frame is drawn in one palette made for this colouring, 16 hues by 15
// brightness levels besides black, gray and white, so each pixel's colour index follows
// from its cell's value directly and every frame of an animation shares the palette.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "veltrim/motion.h"
#include "veltrim/region.h"

constexpr int kMovieHues = 16;
constexpr int kMovieLevels = 15;
constexpr std::uint8_t kMovieBlack = 0;
constexpr std::uint8_t kMovieWall = 1 + kMovieHues * kMovieLevels;
constexpr std::uint8_t kMovieWhite = kMovieWall + 1;
constexpr int kMovieColors = 256;

// The palette's colours as 0xRRGGBB: index 1 + hue * kMovieLevels + (level - 1) is the
// hue hue / kMovieHues of the colour circle (phase 0 red, pi/2 about yellow-green) at
// the brightness level / kMovieLevels; unused entries are black.
std::vector<std::uint32_t> MoviePalette();

// The colour of a free cell (or block) in this colouring: its density |psi|^2 against the
// brightest of its picture, its phase in radians. Black when it rounds to no light.
std::uint8_t MovieColorIndex(double density, double brightest, double phase);

// The size of the pictures: the lattice drawn about 512 pixels wide, a cell as a square
// of whole pixels up to N = 512 and, beyond, a square of cells as one pixel.
struct MovieLayout {
    int side = 0;
    int cellPixels = 1;   // pixels a cell, across
    int pixelCells = 1;   // cells a pixel, across
    int size = 0;         // the picture's width and height
};
MovieLayout LayoutMovie(int side);

// The frame as palette indices, size * size, row 0 at the top. The brightness is the
// light a screen gives for |psi|^2 (its value raised to 1/2.2, as the sRGB curve encodes
// it), relative to the frame's brightest pixel; a pixel of several cells shows their
// mean |psi|^2 and the phase of their sum, and is a wall when at least half of them are.
// label: the text for the corner (black on white); empty for none.
void DrawMovieFrame(const MovieLayout& layout, const veltrim::Region& region, const veltrim::WaveFunction& psi,
                    const std::string& label,
                    std::vector<std::uint8_t>& pixels);

// "t = 0.0150": the time with enough decimals to tell frames step apart.
std::string TimeLabel(double t, double step);

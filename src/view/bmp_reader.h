// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a wall map from a 24-bit BMP file: the headers, the pixel rows and the sampling
// of one pixel per lattice cell. Pure standard C++, so the fuzz target can drive it alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "solver/lattice.h"

enum class BmpResult {
    Ok,
    OpenFailed,      // the file could not be opened (reported by the caller that opens it)
    FileHeaderShort, // fewer than 14 bytes
    InfoHeaderShort, // fewer than 40 further bytes
    NotTwentyFour,   // biBitCount is not 24
    DataShort,       // the pixel rows are missing, cut off, empty or of an impossible size
};

// The sampled walls, indexed [column][row] like the view's m_cell; only the top-left
// side x side part is written.
struct WallMap {
    int side = 0;
    CellMap cell{};
};

// Reads the file from its current position (its start) and samples it onto a lattice of
// the given side (1 ... MAX_SIDE). The map is written only when the result is Ok.
BmpResult ReadBmpWalls(std::FILE* fp, int nSide, WallMap& walls);
BmpResult ReadBmpWalls(const std::uint8_t* data, std::size_t size, int nSide, WallMap& walls);

// The same rule onto a lattice of any side (at least 1), for the exact solver: walls[row *
// side + column] is 1 for a wall cell, rows counted from the top. Written only when Ok.
BmpResult ReadBmpWallGrid(std::FILE* fp, int nSide, std::vector<std::uint8_t>& walls);

// The message shown for a failed import of the file at path (empty for Ok). The path is
// put in as plain text.
std::string BmpErrorMessage(BmpResult result, const std::string& path);
// Shown when the chooser gives an empty path.
extern const char* const kBmpNoFileName;

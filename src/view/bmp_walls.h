// SPDX-License-Identifier: GPL-3.0-or-later
// The window's import of a wall map from a 24-bit BMP: the shared reader's sampling onto
// the view's cell array, and the window's own words when a file is refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lattice/bmp_reader.h"
#include "solver/lattice.h"

using veltrim::detail::BmpResult;
using veltrim::detail::BmpFacts;
using veltrim::detail::BmpCause;
using veltrim::detail::BmpCellSink;

// The sampled walls, indexed [column][row] like the view's m_cell; only the top-left
// side x side part is written.
struct WallMap {
    int side = 0;
    CellMap cell{};
};

// Reads the file from its current position (its start) and samples it onto a lattice of
// the given side (1 ... MAX_SIDE). The map is written only when the result is Ok; facts,
// when given, say what was found.
BmpResult ReadBmpWalls(std::FILE* fp, int nSide, WallMap& walls, BmpFacts* facts = nullptr);
BmpResult ReadBmpWalls(const std::uint8_t* data, std::size_t size, int nSide, WallMap& walls,
                       BmpFacts* facts = nullptr);
// The same from the file at path, opened here (OpenFailed when it cannot be).
BmpResult LoadBmpWalls(const std::string& path, int nSide, WallMap& walls, BmpFacts* facts = nullptr);

// The window's message for a failed import of the file at path (empty for Ok). The path
// is put in as plain text.
std::string BmpErrorMessage(BmpResult result, const std::string& path);
// Shown when the chooser gives an empty path.
extern const char* const kBmpNoFileName;

// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a wall map from a 24-bit BMP file: the headers, the pixel rows and the sampling
// of the nearest pixel for each lattice cell. Pure standard C++, so the fuzz target can
// drive it alone.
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

// Why a file is not a picture to import, for a message that names the real cause. The
// window reports the step that failed (BmpResult) as it always has, while a script is
// told this: a file the window would read (one without the "BM" signature, say) may be
// refused here.
enum class BmpCause {
    None,          // a 24-bit bottom-up BMP, read whole
    OpenFailed,    // err: not found, no permission, ...
    ReadFailed,    // err: a folder (EISDIR), an input error
    Empty,         // no byte at all
    NotBmp,        // it does not start with "BM"
    HeadersCut,    // fewer than the 54 bytes of the two headers
    NotTwentyFour, // bitCount bits per pixel
    TopDown,       // a negative height: rows stored from the top
    NoPixels,      // a width or height of 0, or a negative width
    RowsCut,       // the rows the header gives go past the end of the file
    TooLarge,      // the rows cannot be held in memory
    NoLattice,     // the side asked for is out of range
};

// What the reader found out about a file; filled as far as it got.
struct BmpFacts {
    BmpCause cause = BmpCause::None; // the first problem found
    int err = 0;                     // errno of a failed open or read
    long long fileSize = -1;         // bytes in the file; -1 when it cannot tell (a pipe)
    long long bytesRead = 0;         // of the headers, when they were cut off
    int bitCount = 0;
    long long width = 0, height = 0;
    unsigned long long rowsAt = 0;   // where the pixel rows start, by the file header
    unsigned long long rowsSize = 0; // their bytes, by the information header
};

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

// The same rule onto a lattice of any side (at least 1), for the exact solver: walls[row *
// side + column] is 1 for a wall cell, rows counted from the top. Written only when Ok.
BmpResult ReadBmpWallGrid(std::FILE* fp, int nSide, std::vector<std::uint8_t>& walls, BmpFacts* facts = nullptr);

// The same from the file at path, opened here (OpenFailed when it cannot be).
BmpResult LoadBmpWalls(const std::string& path, int nSide, WallMap& walls, BmpFacts* facts = nullptr);
BmpResult LoadBmpWallGrid(const std::string& path, int nSide, std::vector<std::uint8_t>& walls,
                          BmpFacts* facts = nullptr);

// The window's message for a failed import of the file at path (empty for Ok). The path
// is put in as plain text.
std::string BmpErrorMessage(BmpResult result, const std::string& path);
// Shown when the chooser gives an empty path.
extern const char* const kBmpNoFileName;

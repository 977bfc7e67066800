// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a wall map from a 24-bit BMP file: the headers, the pixel rows and the sampling
// of the nearest pixel for each lattice cell. Pure standard C++, so the fuzz target can
// drive it alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace veltrim::detail {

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
    HeadersCut,    // fewer than the bytes of the two headers (54, or more as the second says)
    RowsInHeaders, // the file header's offset of the rows points inside a larger information header
    Os2Header,     // OS/2's 12-byte information header, whose fields lie elsewhere
    NotTwentyFour, // bitCount bits per pixel
    Compressed,    // 24 bits per pixel, but the rows stored otherwise than plain (compression)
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
    long long headersSize = 54;      // the two headers' bytes (26 for OS/2's)
    int bitCount = 0;
    std::uint32_t compression = 0;   // the information header's, 0 for plain rows
    long long width = 0, height = 0;
    unsigned long long rowsAt = 0;   // where the pixel rows start, by the file header
    unsigned long long rowsSize = 0; // their bytes, by the information header
};

// Takes each sampled cell: its column, its row (0 at the top) and whether it is a wall.
using BmpCellSink = std::function<void(int column, int row, bool wall)>;

// Reads the file from its current position (its start) and samples it onto a lattice of
// the given side (at least 1): the cell in column c and row r (from the top) takes the
// pixel under its bottom-left corner, a wall where that pixel is dark. Nothing is handed
// to put unless the file was read whole; facts, when given, say what was found.
BmpResult ReadBmpCells(std::FILE* fp, int nSide, const BmpCellSink& put, BmpFacts* facts = nullptr);
BmpResult ReadBmpCells(const std::uint8_t* data, std::size_t size, int nSide, const BmpCellSink& put,
                       BmpFacts* facts = nullptr);
// The same from the file at path, opened here (OpenFailed when it cannot be).
BmpResult LoadBmpCells(const std::string& path, int nSide, const BmpCellSink& put, BmpFacts* facts = nullptr);

// For a picture read by another decoder (Qt's, of any bit count and compression): whether
// the file starts as a BMP whose headers, or the rows they give, go past the end of the
// file. True with facts saying so (HeadersCut, RowsCut); false for a whole BMP, a file
// that is no BMP, or one whose length cannot be told (a pipe). Reads from the current
// position (the start) and leaves the position where it was.
bool BmpCutOff(std::FILE* fp, BmpFacts& facts);

// The same rule onto a lattice of any side (at least 1), for the exact solver: walls[row *
// side + column] is 1 for a wall cell, rows counted from the top. Written only when Ok.
BmpResult ReadBmpWallGrid(std::FILE* fp, int nSide, std::vector<std::uint8_t>& walls, BmpFacts* facts = nullptr);

// The same from the file at path, opened here (OpenFailed when it cannot be).
BmpResult LoadBmpWallGrid(const std::string& path, int nSide, std::vector<std::uint8_t>& walls,
                          BmpFacts* facts = nullptr);

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/bmp_walls.h"

namespace {

// The window's lattice holds at most MAX_SIDE cells a side; nothing is read for more.
bool Fits(int nSide, BmpFacts* facts)
{
    if (nSide <= MAX_SIDE)
        return true;
    // The record is reset first, so no finding of an earlier call stays beside the new cause.
    if (facts) {
        *facts = BmpFacts();
        facts->cause = BmpCause::NoLattice;
    }
    return false;
}

// The sink checks no bounds and keeps a reference to walls: the side must have passed Fits, and
// the map must outlive the sink.
BmpCellSink Into(WallMap& walls)
{
    return [&walls](int c, int r, bool wall) { walls.cell[c][r] = wall ? CELL_WALL : CELL_FREE; };
}

// The read is an argument, so it has finished by the time side is set; after a failure side keeps
// its old value.
BmpResult Taken(BmpResult result, int nSide, WallMap& walls)
{
    if (result == BmpResult::Ok)
        walls.side = nSide;
    return result;
}

} // namespace

BmpResult ReadBmpWalls(std::FILE* fp, int nSide, WallMap& walls, BmpFacts* facts)
{
    if (!Fits(nSide, facts))
        return BmpResult::DataShort;
    return Taken(ReadBmpCells(fp, nSide, Into(walls), facts), nSide, walls);
}

BmpResult ReadBmpWalls(const std::uint8_t* data, std::size_t size, int nSide, WallMap& walls, BmpFacts* facts)
{
    if (!Fits(nSide, facts))
        return BmpResult::DataShort;
    return Taken(ReadBmpCells(data, size, nSide, Into(walls), facts), nSide, walls);
}

BmpResult LoadBmpWalls(const std::string& path, int nSide, WallMap& walls, BmpFacts* facts)
{
    // Tested before the path is used, so too large a side gives DataShort even when the file does
    // not exist.
    if (!Fits(nSide, facts))
        return BmpResult::DataShort;
    return Taken(LoadBmpCells(path, nSide, Into(walls), facts), nSide, walls);
}

const char* const kBmpNoFileName = "ファイル名がありません。";

std::string BmpErrorMessage(BmpResult result, const std::string& path)
{
    switch (result) {
    case BmpResult::Ok:
        return std::string();
    case BmpResult::OpenFailed:
        return path + " の\nオープンに失敗しました。";
    case BmpResult::FileHeaderShort:
        return path + " の\nBITMAPFILEHEADER 読み込みに失敗しました。";
    case BmpResult::InfoHeaderShort:
        return path + " の\nBITMAPINFOHEADER 読み込みに失敗しました。";
    case BmpResult::NotTwentyFour:
        return path + " は\n24 bit でありません。";
    // A side refused by Fits ends here too, with the same text as cut-off data.
    case BmpResult::DataShort:
        break;
    }
    return path + " は\nデータがきれています。";
}

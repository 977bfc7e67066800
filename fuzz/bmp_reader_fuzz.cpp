// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the BMP reader in both its uses. The window's (ReadBmpWalls): any
// bytes, read from memory and through a FILE*, give the same answer. The command line's
// (Region::FromBmp for --potential, BmpCutOff before Qt decodes a --field picture, and
// the words of a refusal): a file it takes whole is one the window takes too, with the
// same walls, and is not cut off. Nothing may touch memory outside the file's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "memory_file.h"
#include "io/bmp_causes.h"
#include "veltrim/error.h"
#include "veltrim/region.h"
#include "view/bmp_walls.h"

namespace {

using veltrim::detail::BmpCauseWords;
using veltrim::detail::BmpCutOff;

WallMap g_fromMemory;
WallMap g_fromFile;

std::FILE* Open(const std::uint8_t* data, std::size_t size)
{
    std::FILE* fp = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!fp)
        std::abort();
    return fp;
}

void Window(const std::uint8_t* data, std::size_t size, int side)
{
    const BmpResult result = ReadBmpWalls(data, size, side, g_fromMemory);
    std::FILE* fp = Open(data, size);
    const BmpResult fromFile = ReadBmpWalls(fp, side, g_fromFile);
    std::fclose(fp);
    if (fromFile != result)
        std::abort();
    if (result == BmpResult::Ok && std::memcmp(&g_fromMemory.cell, &g_fromFile.cell, sizeof g_fromFile.cell) != 0)
        std::abort();
}

// --potential: the region from the file at a path, refused with a cause for anything cut
// off or malformed; then --field's check before Qt decodes a picture.
void CommandLine(const std::uint8_t* data, std::size_t size, int side)
{
    static MemoryFile file("bmp");
    file.Hold(data, size);
    std::optional<veltrim::Region> region;
    try {
        region = veltrim::Region::FromBmp(file.Path(), side);
    } catch (const veltrim::Error& e) {
        if (e.WhatCause() != veltrim::Cause::BmpRefused || std::strlen(e.what()) == 0)
            std::abort();
    }
    BmpFacts cut;
    std::FILE* fp = Open(data, size);
    const bool bCut = BmpCutOff(fp, cut);
    std::fclose(fp);
    (void)BmpCauseWords(cut);
    if (!region)
        return;
    if (bCut || region->Side() != side || region->Walls().size() != std::size_t(side) * side)
        std::abort();
    // What the command line takes whole, the window takes with the same walls.
    if (side > MAX_SIDE)
        return;
    if (ReadBmpWalls(data, size, side, g_fromMemory) != BmpResult::Ok)
        std::abort();
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            if ((g_fromMemory.cell[c][r] == CELL_WALL) != region->IsWall(r, c))
                std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0; // an empty stream cannot be opened in memory
    for (int side : {71, 31, 1})
        Window(data, size, side);
    for (int side : {3, 31, 200})
        CommandLine(data, size, side);
    return 0;
}

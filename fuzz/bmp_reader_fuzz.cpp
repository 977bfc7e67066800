// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the BMP reader: any bytes, read from memory and through a FILE*,
// must give the same answer without touching memory outside the file's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "view/bmp_walls.h"

namespace {

WallMap g_fromMemory;
WallMap g_fromFile;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (int side : {71, 31, 1}) {
        const BmpResult result = ReadBmpWalls(data, size, side, g_fromMemory);
        if (size == 0)
            continue; // an empty stream cannot be opened in memory
        std::FILE* fp = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
        if (!fp)
            std::abort();
        const BmpResult fromFile = ReadBmpWalls(fp, side, g_fromFile);
        std::fclose(fp);
        if (fromFile != result)
            std::abort();
        if (result == BmpResult::Ok && std::memcmp(&g_fromMemory.cell, &g_fromFile.cell, sizeof g_fromFile.cell) != 0)
            std::abort();
    }
    return 0;
}

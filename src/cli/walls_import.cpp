// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/walls_import.h"

#include "io/bmp_causes.h"

using namespace veltrim::detail;

std::string BmpCauseText(const BmpFacts& facts, const std::string& path)
{
    if (facts.cause == BmpCause::None)
        return std::string();
    return "cannot import " + path + ": " + BmpCauseWords(facts);
}

bool ImportRefused(BmpResult result, const BmpFacts& facts, const std::string& path, std::string& message)
{
    if (result == BmpResult::Ok && facts.cause == BmpCause::None)
        return false;
    message = facts.cause != BmpCause::None ? BmpCauseText(facts, path) : "cannot import " + path + ": it cannot be read";
    return true;
}

bool LoadLatticeWalls(const std::string& potential, int nSide, LatticeWalls& walls, std::string& message)
{
    walls.side = nSide;
    walls.wall.assign(std::size_t(nSide) * std::size_t(nSide), 0);
    if (potential.empty())
        return true;
    BmpFacts facts;
    const BmpResult result = LoadBmpWallGrid(potential, nSide, walls.wall, &facts);
    return !ImportRefused(result, facts, potential, message);
}

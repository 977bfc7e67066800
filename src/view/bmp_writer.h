// SPDX-License-Identifier: GPL-3.0-or-later
// The walls of the lattice as a 24-bit BMP file that the import reads back to the same
// cells: one pixel per cell, walls black and free cells white, rows bottom-up. Pure
// standard C++.
#pragma once
#include <string>

#include "solver/lattice.h"

// The file's bytes for the top-left side x side cells of the map (side 1 ... MAX_SIDE),
// indexed [column][row] as the view's m_cell.
std::string EncodeBmpWalls(const CellMap& cell, int nSide);

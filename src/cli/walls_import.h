// SPDX-License-Identifier: GPL-3.0-or-later
// The walls of --potential as a run reads them, and what veltrim-batch says when the file
// cannot be imported: one English line that names the file and its real cause, from the
// facts the window's own reader found (the window says the same things its own way, in
// its message boxes).
#pragma once
#include <string>

#include "lattice/bmp_reader.h"
#include "lattice/lattice_matrix.h"

using veltrim::detail::BmpFacts;
using veltrim::detail::BmpResult;
using veltrim::detail::LatticeWalls;

// The potential sampled onto any side by the window's import rule (no walls when path is
// empty); on failure returns false with the line that names the file and the cause.
bool LoadLatticeWalls(const std::string& potential, int nSide, LatticeWalls& walls, std::string& message);

// "cannot import PATH: CAUSE" (empty when the facts name no problem).
std::string BmpCauseText(const BmpFacts& facts, const std::string& path);

// Whether the batch refuses what the reader said of path (the window's step failed, or
// the facts name a cause the window overlooks), with the line that says why.
bool ImportRefused(BmpResult result, const BmpFacts& facts, const std::string& path, std::string& message);

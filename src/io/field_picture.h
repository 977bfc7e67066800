// SPDX-License-Identifier: GPL-3.0-or-later
// A potential from a picture's grey levels: V = vMax (1 - luminance), white 0 and black
// vMax, in any format Qt reads, laid over the lattice as the wall import lays a BMP
// (nearest pixel, anchored at the bottom-left corner).
#pragma once
#include <string>
#include <vector>

#include "lattice/lattice_matrix.h"

namespace veltrim::detail {

// The luminance of a pixel from its 16-bit channels: Rec. 601's weights, 0.299 R +
// 0.587 G + 0.114 B, over 65535; exactly 0 for black and 1 for white, and the grey
// level itself for a grey pixel.
double PixelLuminance(unsigned red, unsigned green, unsigned blue);

// Adds the picture's V at every free cell to field (side * side values, row 0 at the
// top). False with the reason (the file named) when the picture cannot be read.
bool AddFieldPicture(const std::string& path, double vMax, const LatticeWalls& walls, std::vector<double>& field,
                     std::string& error);

} // namespace veltrim::detail

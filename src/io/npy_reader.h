// SPDX-License-Identifier: GPL-3.0-or-later
// The header of a .npy file: as this program writes them (float64, little-endian, C
// order), or of any element type.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace veltrim::detail {

// Reads the header from the start of fp, leaving fp at the first value. False with the
// cause when it is not such a file.
bool ReadNpyHeader(std::FILE* fp, std::vector<long long>& shape, std::string& error);

// The header of any .npy file: its element type as NumPy writes it ("<c16", "<f8", ...),
// its order and its shape.
struct NpyArrayHeader {
    std::string descr;
    bool bFortranOrder = false;
    std::vector<long long> shape;
};
bool ReadNpyArrayHeader(std::FILE* fp, NpyArrayHeader& header, std::string& error);

} // namespace veltrim::detail

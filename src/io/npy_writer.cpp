// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/npy_writer.h"

#include <bit>
#include <cstdint>

namespace veltrim::detail {

// Builds the header of a .npy file and gives the values as raw bytes to follow it. The two go
// together: the header declares a little-endian type, and NpyData hands out memory unconverted, so
// a big-endian build has to fail here.
static_assert(std::endian::native == std::endian::little, "the .npy data are written as stored in memory");

std::string NpyHeader(const std::vector<long long>& shape)
{
    return NpyHeader(shape, "<f8");
}

std::string NpyHeader(const std::vector<long long>& shape, const char* descr)
{
    std::string dict = "{'descr': '";
    dict += descr;
    dict += "', 'fortran_order': False, 'shape': (";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        dict += std::to_string(shape[i]);
        // A single axis needs its trailing comma, "(5,)", to be a tuple in Python.
        dict += shape.size() == 1 || i + 1 < shape.size() ? "," : "";
        dict += i + 1 < shape.size() ? " " : "";
    }
    dict += "), }";
    // Magic (6), version (2), header length (2), then the dictionary padded with spaces
    // and ended by a newline so the data start on a multiple of 64 bytes.
    const std::size_t prefix = 10;
    std::size_t total = prefix + dict.size() + 1;
    // Rounds up to a multiple of 64: a dictionary of 65 characters makes 76, so the total is 128
    // and 52 spaces are added.
    total = (total + 63) / 64 * 64;
    dict.append(total - prefix - dict.size() - 1, ' ');
    dict += '\n';

    std::string out;
    out.append("\x93NUMPY", 6);
    out.push_back('\x01');
    out.push_back('\x00');
    const std::uint16_t len = std::uint16_t(dict.size());
    out.push_back(char(len & 0xff));
    out.push_back(char(len >> 8));
    out += dict;
    return out;
}

std::string_view NpyData(const double* data, std::size_t count)
{
    // A view, not a copy: data must outlive it.
    return std::string_view(reinterpret_cast<const char*>(data), count * sizeof(double));
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// NumPy's .npy format, version 1.0: a little-endian array in C order, float64 unless said.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace veltrim::detail {

// The header for an array of float64 of the given shape; the values follow it as they
// lie in memory (see NpyData).
std::string NpyHeader(const std::vector<long long>& shape);
// The same for another element type: its NumPy descr, "<c16" for complex128 (each value
// a float64 pair, real part first).
std::string NpyHeader(const std::vector<long long>& shape, const char* descr);
std::string_view NpyData(const double* data, std::size_t count);

} // namespace veltrim::detail

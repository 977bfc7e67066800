// SPDX-License-Identifier: GPL-3.0-or-later
// NumPy's .npy format, version 1.0: a little-endian float64 array in C order.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The header for an array of float64 of the given shape; the values follow it as they
// lie in memory (see NpyData).
std::string NpyHeader(const std::vector<long long>& shape);
std::string_view NpyData(const double* data, std::size_t count);

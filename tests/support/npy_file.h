// SPDX-License-Identifier: GPL-3.0-or-later
// The values of a .npy file as veltrim-batch writes them (version 1.0, float64 or
// complex128 as pairs of doubles), for tests that read its outputs back.
#pragma once
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/batch_run.h"

// The doubles after the header, and the header's text in header.
inline std::vector<double> NpyDoubles(const std::filesystem::path& p, std::string& header)
{
    const std::string bytes = ReadAll(p);
    if (bytes.size() < 10)
        return {};
    const std::size_t length = std::size_t(std::uint8_t(bytes[8])) + 256 * std::size_t(std::uint8_t(bytes[9]));
    header = bytes.substr(10, length);
    std::vector<double> v((bytes.size() - 10 - length) / sizeof(double));
    std::memcpy(v.data(), bytes.data() + 10 + length, v.size() * sizeof(double));
    return v;
}

inline std::vector<double> NpyDoubles(const std::filesystem::path& p)
{
    std::string header;
    return NpyDoubles(p, header);
}

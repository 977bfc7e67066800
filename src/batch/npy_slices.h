// SPDX-License-Identifier: GPL-3.0-or-later
// A .npy file of many states written slice by slice: its size is known once the counts
// are, so the space is taken at once (or refused, when the folder has too little), the
// header goes first and each slice's states into their own place, in any order. The file
// is a temporary one beside the target until Commit renames it over the target.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

class NpySliceFile {
public:
    NpySliceFile() = default;
    NpySliceFile(const NpySliceFile&) = delete;
    NpySliceFile& operator=(const NpySliceFile&) = delete;
    ~NpySliceFile() { Abandon(); }

    // An array of float64 of shape (states, side, side). False with a one-line reason.
    bool Open(const std::string& path, int states, int side, std::string& error);
    // An array of any shape whose last two axes are (side, side), of float64 or (descr
    // "<c16") complex128, which Append then takes as pairs of doubles; items names what the
    // first axis counts, for the message when the folder has too little room.
    bool OpenArray(const std::string& path, const std::vector<long long>& shape, const char* descr,
                   const char* items, std::string& error);
    // states first ... first + count - 1, side * side values each.
    bool Write(int first, int count, const double* values, std::string& error);
    // The whole array, from a stream of doubles: appends count values after the last.
    bool Append(const double* values, std::size_t count, std::string& error);
    bool Commit(std::string& error);
    void Abandon();

private:
    bool Put(std::size_t offset, const char* bytes, std::size_t size, std::string& error);
    std::string m_path, m_temp;
    int m_fd = -1;
    std::size_t m_data = 0;   // offset of the first value
    std::size_t m_cells = 0;  // doubles per state (or frame)
    std::size_t m_end = 0;    // bytes in all
    std::size_t m_append = 0; // where Append goes on
};

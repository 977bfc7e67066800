// SPDX-License-Identifier: GPL-3.0-or-later
// A .npy file of many states written slice by slice. Its size is known once the counts
// are, so for a file the space is taken at once (or refused, when the folder has too
// little), the header goes first and each slice's states into their own place, in any
// order, in a temporary file beside the target that Commit renames over it (through a
// link, over the file it names). A pipe, a device or standard output ("-") cannot be
// written out of order: there the bytes go straight through in order, and the states of
// a slice that comes before its turn wait in an unlinked temporary file (in TMPDIR)
// until the slices before it have been written, so memory stays small whatever the size.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "io/atomic_file.h"

namespace veltrim::detail {

class NpySliceFile {
public:
    NpySliceFile() = default;
    NpySliceFile(const NpySliceFile&) = delete;
    NpySliceFile& operator=(const NpySliceFile&) = delete;
    ~NpySliceFile() { Abandon(); }

    // An array of float64 of shape (states, side, side). Every call returns false on
    // failure with its cause in `cause` (the system's words, or what went wrong), which
    // the caller puts after the file's name.
    bool Open(const std::string& path, int states, int side, std::string& cause);
    // An array of any shape whose last two axes are (side, side), of float64 or (descr
    // "<c16") complex128, which Append then takes as pairs of doubles; items names what the
    // first axis counts, for the message when the folder has too little room.
    bool OpenArray(const std::string& path, const std::vector<long long>& shape, const char* descr,
                   const char* items, std::string& cause);
    // states first ... first + count - 1, side * side values each; each state once.
    bool Write(int first, int count, const double* values, std::string& cause);
    // The whole array, from a stream of doubles: appends count values after the last.
    bool Append(const double* values, std::size_t count, std::string& cause);
    bool Commit(std::string& cause);
    void Abandon();

private:
    bool Put(std::size_t offset, const char* bytes, std::size_t size, std::string& error);
    bool Stream(std::size_t offset, const char* bytes, std::size_t size, std::string& error);
    bool Drain(std::string& error);
    bool Fail(int err, std::string& error);

    std::string m_path;
    ReplacingFile m_file;      // a file's bytes, in place
    int m_stream = -1;         // else the stream's descriptor
    bool m_bOwnStream = false; // opened here (not standard output)
    std::size_t m_data = 0;    // offset of the first value
    std::size_t m_cells = 0;   // doubles per state (or frame)
    std::size_t m_end = 0;     // bytes in all
    std::size_t m_append = 0;  // where Append goes on
    // The stream: bytes written so far, and the ranges [offset, offset + size) that wait
    // in the spill file at their own offsets.
    std::size_t m_streamed = 0;
    int m_spill = -1;
    std::map<std::size_t, std::size_t> m_waiting;
};

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// Files that carry results: NumPy's .npy (version 1.0, little-endian, C order), as
// veltrim-batch --vectors and --frames-npy write them.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "veltrim/exact.h"
#include "veltrim/motion.h"

namespace veltrim {

// The spectrum's states as float64 (K, N, N), [state][row][column]; the file is replaced
// only once complete. Throws Error (BadState without states; NoMemory) or a
// std::system_error with the system's error for a file that cannot be written.
void WriteStatesNpy(const std::string& path, const Spectrum& spectrum);
// Frames as complex128 (F, N, N).
void WriteFramesNpy(const std::string& path, const std::vector<WaveFunction>& frames, int side);

// Outputs as veltrim-batch writes them. "-" is standard output; a device, pipe or
// terminal is written straight through; a regular file (through its links) is replaced
// only once complete, so a reader never sees half of it.
bool IsStandardOutput(const std::string& path);
// When an output goes to standard output, the lines a program prints go to standard
// error instead, so that standard output carries the file alone. Call once, before
// anything is printed.
void SetStandardOutputAside();
// The pieces one after the other. Throws Error (CannotWrite).
void WriteOutput(const std::string& path, std::initializer_list<std::string_view> pieces);
// Before a long run: empty when path can be expected to be written, else the line that
// says why not ("cannot write PATH: its folder F does not exist", ...). Nothing is
// created or opened.
std::string OutputPathProblem(const std::string& path);

// How a report names the files beside it: relative to its own folder, so that a folder
// of reports can move and still be read. file as seen from the report's folder (both as
// given to the program), and a path a report named as seen from here.
std::string PathFrom(const std::string& report, const std::string& file);
std::string PathBeside(const std::string& report, const std::string& named);

} // namespace veltrim

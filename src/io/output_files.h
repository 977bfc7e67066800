// SPDX-License-Identifier: GPL-3.0-or-later
// Outputs as the library writes them (veltrim::WriteOutput): "-" is standard output,
// anything else goes through the project's writer (io/atomic_file.h), and a failure is
// one line that names the path and the cause in English.
#pragma once
#include <string>

namespace veltrim::detail {

// "-" as an output's path.
bool IsStandardOutput(const std::string& path);

// When an output goes to standard output, the lines the run prints (the energies) go to
// standard error instead, so that standard output carries the file alone. Call once,
// before anything is printed; the file's bytes then go to StandardOutputFd().
void SetStandardOutputAside();
int StandardOutputFd();

// "cannot write PATH: CAUSE", the cause in the C library's English words.
std::string CannotWrite(const std::string& path, int err);

// Before the run: "" when path can be expected to be written, else the line that says
// why not (its folder missing, not a folder or not writable; the path a folder).
std::string OutputPathProblem(const std::string& path);

} // namespace veltrim::detail

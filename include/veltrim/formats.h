// SPDX-License-Identifier: GPL-3.0-or-later
// Files that carry results: NumPy's .npy (version 1.0, little-endian, C order), as
// veltrim-batch --vectors and --frames-npy write them.
#pragma once
#include <string>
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

} // namespace veltrim

// SPDX-License-Identifier: GPL-3.0-or-later
// A picture the run drew, written as a PNG file (or to standard output) the way every
// output of the run is written (io/output_files.h).
#pragma once
#include <string>

#include "platform/dc.h"

// False with the line that names path and the cause in error.
bool WritePngFile(const CSurface& picture, const std::string& path, std::string& error);

// SPDX-License-Identifier: GPL-3.0-or-later
// How a report names the files beside it: relative to its own folder, so a folder of
// slices can move (to another machine, say) and still be merged.
#pragma once
#include <string>

namespace veltrim::detail {

// file as seen from the report's folder (both as given on the command line).
std::string PathFrom(const std::string& report, const std::string& file);

// A path a report named, as seen from here.
std::string PathBeside(const std::string& report, const std::string& named);

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// The system's words for an error number in English, whatever the environment's language:
// the batch tool's messages are read by scripts.
#pragma once
#include <string>

namespace veltrim::detail {

std::string EnglishErrorText(int err);

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// Why a BMP cannot be imported, in English words from the facts the reader found: what
// veltrim-batch and the library's errors say after "cannot import PATH: ".
#pragma once
#include <string>

#include "lattice/bmp_reader.h"

namespace veltrim::detail {

// Empty when the facts name no problem.
std::string BmpCauseWords(const BmpFacts& facts);

} // namespace veltrim::detail

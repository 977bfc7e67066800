// SPDX-License-Identifier: GPL-3.0-or-later
// What Join and Verify ask of slices before they trust them: each slice proves itself
// (its certificate holds, its levels are one ordered list inside its range with its
// counts, its proofs agree), all are of one region, and they meet end to end. The causes
// and facts are in veltrim/exact.h (Join).
#pragma once
#include <vector>

#include "veltrim/exact.h"

namespace veltrim::detail {

// Throws Error with the index of the slice at fault (or of the first of two).
void CheckSlices(const std::vector<Spectrum>& slices);

} // namespace veltrim::detail

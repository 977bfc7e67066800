// SPDX-License-Identifier: GPL-3.0-or-later
// --merge --verify: the slices' reports proved again on the lattice of the options, the
// counts at their ends by factorisations of the library's own and their levels by the
// states of their .npy files.
#pragma once
#include <vector>

#include "cli/merge_parts.h"
#include "cli/options.h"
#include "veltrim/exact.h"

// parts in order, already joined. The exit status: 0 with what was found in out, else 1
// (or 2 for a formula that is none) with its line printed.
int VerifyParts(const BatchOptions& opt, const std::vector<Part>& parts, veltrim::Verification& out);

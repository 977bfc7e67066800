// SPDX-License-Identifier: GPL-3.0-or-later
// What veltrim-batch says when a potential cannot be imported: one English line that
// names the file and its real cause, from the facts the window's own reader found (the
// window says the same things its own way, in its message boxes).
#pragma once
#include <string>

#include "lattice/bmp_reader.h"

using veltrim::detail::BmpFacts;
using veltrim::detail::BmpResult;

// "cannot import PATH: CAUSE" (empty when the facts name no problem).
std::string BmpCauseText(const BmpFacts& facts, const std::string& path);

// Whether the batch refuses what the reader said of path (the window's step failed, or
// the facts name a cause the window overlooks), with the line that says why.
bool ImportRefused(BmpResult result, const BmpFacts& facts, const std::string& path, std::string& message);

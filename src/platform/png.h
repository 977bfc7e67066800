// SPDX-License-Identifier: GPL-3.0-or-later
// A surface as the bytes of a PNG file, 24-bit colour, the same bytes for the same pixels.
#pragma once
#include <string>

#include "platform/dc.h"

// False only when the picture cannot be encoded (no memory for it, or an empty surface).
bool EncodePng(const CSurface& surface, std::string& bytes);

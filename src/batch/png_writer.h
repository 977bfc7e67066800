// SPDX-License-Identifier: GPL-3.0-or-later
// A surface as a PNG file.
#pragma once
#include <string>

#include "platform/dc.h"

bool SavePng(const CSurface& surface, const std::string& path);

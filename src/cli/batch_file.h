// SPDX-License-Identifier: GPL-3.0-or-later
// An output of the run written as the library writes outputs (veltrim/formats.h), its
// failure as the line the run prints.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

// False with "cannot write PATH: CAUSE" in error.
bool WriteBatchFile(const std::string& path, std::initializer_list<std::string_view> pieces, std::string& error);

// SPDX-License-Identifier: GPL-3.0-or-later
// An output of the run written as the library writes outputs (veltrim/formats.h), its
// failure as the line the run prints.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

#include "veltrim/error.h"

// Runs a step that may throw veltrim::Error (a write, a stream's piece); false with the
// error's line in error.
template <class Step>
bool Attempt(Step step, std::string& error)
{
    try {
        step();
        return true;
    } catch (const veltrim::Error& e) {
        error = veltrim::Describe(e);
        return false;
    }
}

// False with "cannot write PATH: CAUSE" in error.
bool WriteBatchFile(const std::string& path, std::initializer_list<std::string_view> pieces, std::string& error);

// SPDX-License-Identifier: GPL-3.0-or-later
// Writing an output file so that a reader never sees half of it: the bytes go to a
// temporary file beside it, which replaces the file only once it is complete.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

// Writes the pieces one after the other. False with a one-line reason (naming the path)
// when any step fails; the target is then left as it was and the temporary file removed.
bool WriteFileAtomically(const std::string& path, std::initializer_list<std::string_view> pieces,
                         std::string& error);

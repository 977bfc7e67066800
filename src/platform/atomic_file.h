// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a file so that a reader never sees half of it: the bytes go to a temporary file
// beside it, which replaces the file only once it is complete.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

// Writes the pieces one after the other. False with the reason (the system's words for
// the failed step, without the path) when any step fails; the target is then left as it
// was and the temporary file removed. A symbolic link is followed, so the link stays and
// the file it names is replaced; an existing file keeps its permissions; anything that is
// not a regular file (a folder, a device, a pipe) is never replaced.
bool WriteFileAtomically(const std::string& path, std::initializer_list<std::string_view> pieces,
                         std::string& reason);

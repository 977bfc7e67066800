// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/batch_file.h"

#include "veltrim/formats.h"

// Only veltrim::Error becomes false with a line; any other exception passes through Attempt.
bool WriteBatchFile(const std::string& path, std::initializer_list<std::string_view> pieces, std::string& error)
{
    return Attempt([&] { veltrim::WriteOutput(path, pieces); }, error);
}

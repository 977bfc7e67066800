// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the report reader of --merge (ReadReport): any bytes give a
// Report or an Error. Only the reader is driven, so the checks --merge makes of what it
// read may change without this target.
#include <cstdint>

#include "memory_file.h"
#include "veltrim/error.h"
#include "veltrim/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static MemoryFile file("slice.json");
    file.Hold(data, size);
    try {
        (void)veltrim::ReadReport(file.Path());
    } catch (const veltrim::Error&) {
    }
    return 0;
}

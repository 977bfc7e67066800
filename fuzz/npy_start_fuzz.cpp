// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the .npy readers: the state a motion starts from (--start) and the
// shape --merge reads of a slice's states. Any bytes give a state of the side asked for
// or an Error, never a read outside the file's bytes nor an allocation the header alone
// asks for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "io/npy_reader.h"
#include "memory_file.h"
#include "veltrim/error.h"
#include "veltrim/formats.h"

namespace {

// The side the file claims when it is a small square, so that its values are read too.
int SideOf(const std::uint8_t* data, std::size_t size)
{
    std::FILE* fp = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!fp)
        std::abort();
    veltrim::detail::NpyArrayHeader header;
    std::string why;
    const bool bRead = veltrim::detail::ReadNpyArrayHeader(fp, header, why);
    std::fclose(fp);
    if (bRead && header.shape.size() == 2 && header.shape[0] == header.shape[1] && header.shape[0] >= 1 &&
        header.shape[0] <= 64)
        return int(header.shape[0]);
    return 4;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0; // an empty stream cannot be opened in memory
    std::FILE* fp = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!fp)
        std::abort();
    try {
        (void)veltrim::ReadNpyShape(fp, "states.npy");
    } catch (const veltrim::Error&) {
    }
    std::fclose(fp);

    static MemoryFile file("start.npy");
    file.Hold(data, size);
    const int side = SideOf(data, size);
    try {
        const veltrim::WaveFunction psi = veltrim::ReadStartState(file.Path(), side);
        if (psi.size() != std::size_t(side) * side)
            std::abort();
    } catch (const veltrim::Error&) {
    }
    return 0;
}

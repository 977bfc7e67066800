// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/gif_writer.h"
#include "io/start_state.h"
#include "veltrim/error.h"
#include "veltrim/formats.h"

namespace veltrim {

// Reads a start state and writes GIF movies through the io code, turning a movie's reasons for
// failing into Errors that name its path. A movie is used in the order Start, Add for each frame,
// Write. The path is only remembered at Start; the output is made in Write, from the whole movie
// at once.
WaveFunction ReadStartState(const std::string& path, int side)
{
    return detail::ReadStartState(path, side);
}

struct GifMovie::Impl {
    std::string path;
    detail::GifMovie gif;
};

GifMovie::GifMovie() : m_impl(std::make_unique<Impl>()) {}

GifMovie::~GifMovie() = default;

void GifMovie::Start(const std::string& path, int width, int height, const std::vector<std::uint32_t>& palette,
                     int delay)
{
    m_impl->path = path;
    if (std::string why; !m_impl->gif.Start(width, height, palette, delay, why))
        throw Error(Cause::CannotWrite, why, path);
}

void GifMovie::Add(const std::vector<std::uint8_t>& pixels)
{
    if (std::string why; !m_impl->gif.Add(pixels, why))
        throw Error(Cause::CannotWrite, why, m_impl->path);
}

void GifMovie::Write()
{
    // Finish has to succeed before Bytes is taken, so a movie that cannot be finished throws
    // without writing anything.
    if (std::string why; !m_impl->gif.Finish(why))
        throw Error(Cause::CannotWrite, why, m_impl->path);
    WriteOutput(m_impl->path, {m_impl->gif.Bytes()});
}

} // namespace veltrim

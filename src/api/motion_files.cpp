// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/gif_writer.h"
#include "io/start_state.h"
#include "veltrim/error.h"
#include "veltrim/formats.h"

namespace veltrim {

WaveFunction ReadStartState(const std::string& path, int side)
{
    detail::Wave psi;
    std::string line;
    if (!detail::ReadStartState(path, side, psi, line)) {
        // The reader's lines name the file first: "cannot read PATH: CAUSE" or "PATH is ...".
        const std::string read = "cannot read " + path + ": ";
        if (line.compare(0, read.size(), read) == 0)
            throw Error(Cause::CannotRead, line.substr(read.size()), path);
        const std::string named = path + " ";
        throw Error(Cause::BadFile, line.compare(0, named.size(), named) == 0 ? line.substr(named.size()) : line, path);
    }
    WaveFunction out(psi.Cells());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = psi.At(i);
    return out;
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
    if (std::string why; !m_impl->gif.Finish(why))
        throw Error(Cause::CannotWrite, why, m_impl->path);
    WriteOutput(m_impl->path, {m_impl->gif.Bytes()});
}

} // namespace veltrim

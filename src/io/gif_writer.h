// SPDX-License-Identifier: GPL-3.0-or-later
// An animated GIF made frame by frame with giflib: one global palette, frames that loop
// for ever. The bytes are kept in memory (the frames of a motion are mostly dark and
// compress well) and written whole, or not at all, when the animation is complete.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace veltrim::detail {

class GifMovie {
public:
    GifMovie() = default;
    GifMovie(const GifMovie&) = delete;
    GifMovie& operator=(const GifMovie&) = delete;
    ~GifMovie();

    // palette: 256 colours as 0xRRGGBB; delay: between frames, in hundredths of a second.
    // False with the reason.
    bool Start(int width, int height, const std::vector<std::uint32_t>& palette, int delay, std::string& error);
    // width * height palette indices, row 0 at the top.
    bool Add(const std::vector<std::uint8_t>& pixels, std::string& error);
    // Ends the file; its bytes are then in Bytes().
    bool Finish(std::string& error);
    const std::string& Bytes() const { return m_bytes; }

private:
    void* m_gif = nullptr; // GifFileType
    int m_width = 0, m_height = 0, m_delay = 0;
    std::string m_bytes;
};

} // namespace veltrim::detail

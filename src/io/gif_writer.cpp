// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/gif_writer.h"

#include <gif_lib.h>

#include <cstring>

namespace veltrim::detail {

namespace {

// Encodes frames into a GIF held in a string, through giflib's write callback. Start opens the
// encoder and writes the palette and the loop extension, Add then writes one whole frame per call,
// and Finish closes the encoder, after which the bytes are complete. giflib holds a pointer to
// m_bytes from Start on, so the object must stay where it is while the encoder is open. The first
// failure in a step ends it with false and a reason.
int Append(GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), std::size_t(length));
    return length;
}

std::string Reason(int code)
{
    const char* text = GifErrorString(code);
    return text ? std::string("giflib: ") + text : std::string("giflib failed");
}

} // namespace

// Closing can still write through Append into m_bytes, which lives until this body has ended.
GifMovie::~GifMovie()
{
    if (m_gif) {
        int code = 0;
        EGifCloseFile(static_cast<GifFileType*>(m_gif), &code);
    }
}

bool GifMovie::Start(int width, int height, const std::vector<std::uint32_t>& palette, int delay, std::string& error)
{
    m_bytes.clear();
    m_width = width;
    m_height = height;
    m_delay = delay;
    int code = 0;
    GifFileType* gif = EGifOpen(&m_bytes, Append, &code);
    if (!gif) {
        error = Reason(code);
        return false;
    }
    // Stored before the steps that can fail, so that the destructor closes the encoder if one
    // does.
    m_gif = gif;
    EGifSetGifVersion(gif, true); // GIF89a: delays and the loop
    GifColorType colors[256];
    for (int i = 0; i < 256; ++i) {
        // A short palette is filled up with black, and entries past 256 are ignored.
        const std::uint32_t c = i < int(palette.size()) ? palette[std::size_t(i)] : 0;
        colors[i].Red = GifByteType(c >> 16);
        colors[i].Green = GifByteType(c >> 8);
        colors[i].Blue = GifByteType(c);
    }
    ColorMapObject* map = GifMakeMapObject(256, colors);
    if (!map) {
        error = "giflib: no memory for the palette";
        return false;
    }
    const int put = EGifPutScreenDesc(gif, width, height, 8, 0, map); // copies the map
    GifFreeMapObject(map);
    // The loop for ever: the application extension browsers look for.
    static const GifByteType kNetscape[] = "NETSCAPE2.0";
    static const GifByteType kLoop[] = {1, 0, 0};
    if (put == GIF_ERROR || EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 11, kNetscape) == GIF_ERROR || EGifPutExtensionBlock(gif, 3, kLoop) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif) == GIF_ERROR) {
        error = Reason(gif->Error);
        return false;
    }
    return true;
}

bool GifMovie::Add(const std::vector<std::uint8_t>& pixels, std::string& error)
{
    GifFileType* gif = static_cast<GifFileType*>(m_gif);
    if (!gif || pixels.size() != std::size_t(m_width) * std::size_t(m_height)) {
        error = "giflib: a frame of the wrong size";
        return false;
    }
    GraphicsControlBlock gcb;
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = m_delay;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&gcb, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_ERROR ||
        EGifPutImageDesc(gif, 0, 0, m_width, m_height, false, nullptr) == GIF_ERROR) {
        error = Reason(gif->Error);
        return false;
    }
    // EGifPutLine takes a pointer it may write through, so each row goes by way of a copy and the
    // caller's pixels stay untouched.
    std::vector<GifPixelType> row(static_cast<std::size_t>(m_width));
    for (int y = 0; y < m_height; ++y) {
        std::memcpy(row.data(), pixels.data() + std::size_t(y) * m_width, row.size());
        if (EGifPutLine(gif, row.data(), m_width) == GIF_ERROR) {
            error = Reason(gif->Error);
            return false;
        }
    }
    return true;
}

bool GifMovie::Finish(std::string& error)
{
    GifFileType* gif = static_cast<GifFileType*>(m_gif);
    // Cleared before the close, so that the destructor cannot close the same encoder again and a
    // later Add is refused.
    m_gif = nullptr;
    int code = 0;
    if (!gif || EGifCloseFile(gif, &code) == GIF_ERROR) {
        error = Reason(code);
        return false;
    }
    return true;
}

} // namespace veltrim::detail

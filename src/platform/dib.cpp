// SPDX-License-Identifier: GPL-3.0-or-later
// The unscaled copy of a 24-bit device-independent bitmap onto a device context's surface.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/dc.h"

namespace {

// Blue, green, red of a picture pixel become the low three bytes of a surface pixel
// (0xFFRRGGBB, little-endian), the top byte set.
typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));
constexpr Bytes16 OPAQUE = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF};

} // namespace

int CDC::StretchDIBits(int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc,
                       int nSrcWidth, int nSrcHeight, const void* pBits, const BITMAPINFOHEADER* pHeader,
                       UINT, DWORD)
{
    // Only what the program draws: an unscaled copy of an uncompressed 24-bit picture.
    if (!m_pSurface || !pBits || !pHeader || pHeader->biBitCount != 24 || pHeader->biCompression != BI_RGB)
        return 0;
    if (nDestWidth != nSrcWidth || nDestHeight != nSrcHeight || nSrcWidth <= 0 || nSrcHeight <= 0)
        return 0;
    const int width = pHeader->biWidth;
    const bool bottomUp = pHeader->biHeight > 0;
    const int height = bottomUp ? pHeader->biHeight : -pHeader->biHeight;
    if (width <= 0 || height <= 0)
        return 0;
    const std::size_t stride = (std::size_t(width) * 24 + 31) / 32 * 4;
    const auto* bits = static_cast<const std::uint8_t*>(pBits);

    // The source rectangle in upright picture lines, top = 0. As on the original platform,
    // ySrc of a bottom-up picture counts from its bottom line.
    const int srcTop = bottomUp ? height - ySrc - nSrcHeight : ySrc;
    CRect area{xDest, yDest, xDest + nSrcWidth, yDest + nSrcHeight};
    // Keep to the picture: cut the destination where the source rectangle leaves it.
    area.left += std::max(0, -xSrc);
    area.right -= std::max(0, xSrc + nSrcWidth - width);
    area.top += std::max(0, -srcTop);
    area.bottom -= std::max(0, srcTop + nSrcHeight - height);
    // And to the surface.
    area.left = std::max(area.left, 0);
    area.top = std::max(area.top, 0);
    area.right = std::min(area.right, m_pSurface->Width());
    area.bottom = std::min(area.bottom, m_pSurface->Height());
    if (area.IsRectEmpty())
        return nSrcHeight;

    const CRect whole{0, 0, m_pSurface->Width(), m_pSurface->Height()};
    const CRect* clips = m_clip.empty() ? &whole : m_clip.data();
    const std::size_t nClips = m_clip.empty() ? 1 : m_clip.size();
    const std::uint8_t* bitsEnd = bits + stride * std::size_t(height);
    for (const CRect& c : std::span(clips, nClips)) {
        const int left = std::max(area.left, c.left);
        const int right = std::min(area.right, c.right);
        const int top = std::max(area.top, c.top);
        const int bottom = std::min(area.bottom, c.bottom);
        if (left >= right)
            continue;
        for (int y = top; y < bottom; ++y) {
            const int line = srcTop + (y - yDest);                 // upright line of the picture
            const int stored = bottomUp ? height - 1 - line : line; // its row in memory
            const std::uint8_t* s = bits + std::size_t(stored) * stride + std::size_t(3 * (xSrc + (left - xDest)));
            std::uint32_t* d = m_pSurface->Row(y) + left;
            int x = left;
            // Four pixels from 16 bytes read (12 used) while the read stays in the picture.
            for (; x + 4 <= right && s + 16 <= bitsEnd; x += 4, s += 12, d += 4) {
                Bytes16 in;
                std::memcpy(&in, s, sizeof in);
                const Bytes16 out = __builtin_shufflevector(in, in, 0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0) |
                                    OPAQUE;
                std::memcpy(d, &out, sizeof out);
            }
            for (; x < right; ++x, s += 3)
                *d++ = 0xFF000000u | (std::uint32_t(s[2]) << 16) | (std::uint32_t(s[1]) << 8) | std::uint32_t(s[0]);
        }
    }
    Notify(area);
    return nSrcHeight;
}

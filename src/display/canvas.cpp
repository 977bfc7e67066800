// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/canvas.h"

#include <cstring>

// Clears, paints, reads and copies out a 24-bit picture, with CanvasOffset turning top-down
// coordinates into places in the bottom-up rows. ClearCanvas has to run before CopyCanvasTo, since
// it fills the header that describes the pixels to StretchDIBits.
void ClearCanvas(BITMAPINFOHEADER& header, CanvasBits& bits)
{
    // The whole block gray; the header's 40 bytes are then zeroed and filled in.
    std::memset(bits, 128, sizeof bits);
    std::memset(&header, 0, sizeof header);
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = CANVAS_WIDTH;
    header.biHeight = CANVAS_HEIGHT; // positive: bottom-up rows
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
}

COLORREF CanvasPixel(const CanvasBits& bits, int x, int y)
{
    const std::uint8_t* p = &bits[0][0] + CanvasOffset(x, y);
    return RGB(p[2], p[1], p[0]);
}

void FillCanvasSquare(CanvasBits& bits, int x, int y, int nSize, std::uint8_t red, std::uint8_t green,
                      std::uint8_t blue)
{
    std::uint8_t* base = &bits[0][0];
    // For nSize = 3 at (10, 20) this paints columns 10 to 12 and rows 20 to 22; a size of 0 or
    // less paints nothing.
    for (int a = 0; a < nSize; ++a) {
        for (int b = 0; b < nSize; ++b) {
            std::uint8_t* p = base + CanvasOffset(x + a, y + b);
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
    }
}

void CopyCanvasTo(CDC* pDC, const BITMAPINFOHEADER& header, const CanvasBits& bits)
{
    pDC->StretchDIBits(0, 0, CANVAS_WIDTH, CANVAS_HEIGHT, 0, 0, CANVAS_WIDTH, CANVAS_HEIGHT, bits, &header,
                       DIB_RGB_COLORS, SRCCOPY);
}

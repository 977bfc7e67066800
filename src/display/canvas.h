// SPDX-License-Identifier: GPL-3.0-or-later
// The result canvas: a fixed 900 x 600 picture stored as a packed 24-bit bottom-up DIB
// (a 40-byte header directly followed by the pixel rows), painted byte by byte and copied
// unscaled to the top-left corner of a device context.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/dc.h"
#include "platform/types.h"

constexpr int CANVAS_WIDTH = 900;
constexpr int CANVAS_HEIGHT = 600;
constexpr int CANVAS_STRIDE = 2700; // 3 x 900, already a multiple of 4: no row padding
constexpr std::size_t CANVAS_BLOCK_BYTES = sizeof(BITMAPINFOHEADER) + std::size_t(CANVAS_HEIGHT) * CANVAS_STRIDE;

using CanvasBits = std::uint8_t[CANVAS_HEIGHT][CANVAS_STRIDE];

// Every byte of the block set to 128 (a gray picture), then the header zeroed and filled in.
void ClearCanvas(BITMAPINFOHEADER& header, CanvasBits& bits);

// Byte offset of pixel (x, y), y counted from the top: rows are stored bottom-up, and each
// pixel as blue, green, red.
constexpr std::size_t CanvasOffset(int x, int y)
{
    return std::size_t(CANVAS_HEIGHT - 1 - y) * CANVAS_STRIDE + std::size_t(3 * x);
}

COLORREF CanvasPixel(const CanvasBits& bits, int x, int y);

// Pixels (x + a, y + b), 0 <= a, b < nSize, columns outer and rows inner. Not clipped:
// the callers keep every square inside the canvas.
void FillCanvasSquare(CanvasBits& bits, int x, int y, int nSize, std::uint8_t red, std::uint8_t green,
                      std::uint8_t blue);

// The whole canvas, unscaled, to (0, 0) of pDC.
void CopyCanvasTo(CDC* pDC, const BITMAPINFOHEADER& header, const CanvasBits& bits);

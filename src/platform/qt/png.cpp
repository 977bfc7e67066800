// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/png.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstring>

// Copies the surface row by row into a QImage and has Qt write it as PNG into memory; bytes
// changes only on success.
bool EncodePng(const CSurface& surface, std::string& bytes)
{
    if (surface.Width() <= 0 || surface.Height() <= 0)
        return false;
    QImage image(surface.Width(), surface.Height(), QImage::Format_RGB32);
    if (image.isNull())
        return false;
    // The surface already holds 0xFFRRGGBB pixels, as Format_RGB32 does.
    for (int y = 0; y < surface.Height(); ++y)
        std::memcpy(image.scanLine(y), surface.Row(y), std::size_t(surface.Width()) * 4);
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return false;
    // The length is passed because PNG data contains zero bytes, where a C-string assignment would
    // stop.
    bytes.assign(data.constData(), std::size_t(data.size()));
    return true;
}

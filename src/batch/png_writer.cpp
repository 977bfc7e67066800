// SPDX-License-Identifier: GPL-3.0-or-later
#include "png_writer.h"

#include <QFile>
#include <QImage>

#include <cstring>

bool SavePng(const CSurface& surface, const std::string& path)
{
    QImage image(surface.Width(), surface.Height(), QImage::Format_RGB32);
    if (image.isNull())
        return false;
    // The surface already holds 0xFFRRGGBB pixels, as Format_RGB32 does.
    for (int y = 0; y < surface.Height(); ++y)
        std::memcpy(image.scanLine(y), surface.Row(y), std::size_t(surface.Width()) * 4);
    return image.save(QFile::decodeName(path.c_str()), "PNG");
}

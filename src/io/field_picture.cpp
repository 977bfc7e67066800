// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/field_picture.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cstdint>
#include <cstdio>

#include "io/bmp_causes.h"
#include "lattice/bmp_reader.h"

namespace veltrim::detail {

double PixelLuminance(unsigned red, unsigned green, unsigned blue)
{
    // In whole numbers, so that the weights' sum is exactly one.
    const std::uint64_t weighted = 299ull * red + 587ull * green + 114ull * blue;
    return double(weighted) / (1000.0 * 65535.0);
}

bool AddFieldPicture(const std::string& path, double vMax, const LatticeWalls& walls, std::vector<double>& field,
                     std::string& error)
{
    // Qt's BMP decoder reads on past the end of a cut-off file (what it shows then changes
    // from run to run), so a BMP's sizes are held against the file's length first, as
    // the wall import holds them.
    if (std::FILE* fp = std::fopen(path.c_str(), "rb")) {
        BmpFacts facts;
        const bool bCut = BmpCutOff(fp, facts);
        std::fclose(fp);
        if (bCut) {
            error = "cannot read " + path + " as a picture: " + BmpCauseWords(facts);
            return false;
        }
    }
    QImageReader reader(QFile::decodeName(path.c_str()));
    // The picture as stored: a rotation noted in its metadata would turn the lattice.
    reader.setAutoTransform(false);
    QImage picture = reader.read();
    if (picture.isNull()) {
        error = "cannot read " + path + " as a picture: " + reader.errorString().toStdString();
        return false;
    }
    // Sixteen bits a channel: eight-bit pictures widen exactly (v * 257), and deeper
    // ones keep their grey levels. Alpha is left out.
    picture = picture.convertToFormat(QImage::Format_RGBX64);
    const long long w = picture.width(), h = picture.height();
    const int side = walls.side;
    for (int r = 0; r < side; ++r) {
        // Lattice row r (from the top) is row side-1-r from the bottom, which takes the
        // picture's row floor((side-1-r) H / side) from its bottom.
        const long long fromBottom = (side - 1 - r) * h / side;
        const QRgba64* line = reinterpret_cast<const QRgba64*>(picture.constScanLine(int(h - 1 - fromBottom)));
        for (int c = 0; c < side; ++c) {
            const std::size_t cell = std::size_t(r) * side + c;
            if (walls.wall[cell])
                continue;
            const QRgba64 p = line[c * w / side];
            field[cell] += vMax * (1.0 - PixelLuminance(p.red(), p.green(), p.blue()));
        }
    }
    return true;
}

} // namespace veltrim::detail

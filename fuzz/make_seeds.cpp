// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seeds that are made rather than kept, a folder for each fuzz target that
// takes them: DIR/bmp, small BMPs of every shape the reader tells apart (row paddings,
// header sizes, gaps, refusals); DIR/npy, states of each kind --start reads or refuses;
// DIR/picture, the BMPs again and small pictures in the other formats Qt writes.
#include <QBuffer>
#include <QImage>

#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bmp_file.h"

using bmpfile::Rgb;

namespace {

// Two of every three pixels are white and the rest take a colour from their position: (1, 1) gives
// 3 % 3 = 0, so {40, 128, 30}. The coloured column shifts from row to row, so rows read in the
// wrong order or at the wrong offset show. The casts wrap past 255: x = 7 gives 280, stored as 24.
Rgb Stripes(int x, int y)
{
    return (x + 2 * y) % 3 ? bmpfile::kWhite : Rgb{std::uint8_t(40 * x), 128, std::uint8_t(30 * y)};
}

using Bytes = std::vector<std::uint8_t>;
using Seeds = std::vector<std::pair<std::string, Bytes>>;

Seeds BmpSeeds()
{
    Seeds seeds;
    // At three bytes a pixel, with rows filled up to a multiple of four, widths 1 to 5 need 1, 2,
    // 3, 0 and 1 bytes of padding, so each possible padding occurs.
    for (int w = 1; w <= 5; ++w)
        seeds.emplace_back("w" + std::to_string(w) + ".bmp", bmpfile::Picture(w, 3, Stripes));
    seeds.emplace_back("square30.bmp", bmpfile::Picture(30, 30, Stripes));
    seeds.emplace_back("tall.bmp", bmpfile::Picture(2, 40, Stripes));
    bmpfile::Layout v5;
    v5.infoSize = 124;
    seeds.emplace_back("v5.bmp", bmpfile::Picture(7, 5, Stripes, v5));
    bmpfile::Layout gap;
    gap.gap = 16;
    gap.gapByte = 0xAA;
    seeds.emplace_back("gap.bmp", bmpfile::Picture(6, 6, Stripes, gap));
    bmpfile::Layout eight;
    eight.bitCount = 8;
    seeds.emplace_back("eight.bmp", bmpfile::Picture(4, 4, Stripes, eight));
    auto cut = bmpfile::Picture(9, 9, Stripes);
    // A row of nine pixels takes 28 bytes with its padding, so losing 7 leaves only the last
    // stored row incomplete while the headers still promise all of it.
    cut.resize(cut.size() - 7);
    seeds.emplace_back("cut.bmp", cut);
    auto topDown = bmpfile::Picture(3, 3, Stripes);
    // Byte 22 is the height in the info header (14 bytes of file header, then 8); a negative
    // height marks rows stored from the top down.
    bmpfile::Put32(topDown, 22, std::uint32_t(-3));
    seeds.emplace_back("topdown.bmp", topDown);
    seeds.emplace_back("zero.bmp", bmpfile::Headers(0, 5));
    // 54 bytes are the two headers (14 + 40) without a pixel; the 20 of the next seed end inside
    // the info header.
    seeds.emplace_back("headers.bmp", Bytes(cut.begin(), cut.begin() + 54));
    seeds.emplace_back("short.bmp", Bytes(cut.begin(), cut.begin() + 20));
    return seeds;
}

// A .npy of version 1.0 with this header's dictionary, padded as NumPy pads it, and the
// values' bytes.
Bytes Npy(const std::string& dict, const Bytes& values)
{
    std::string header = dict;
    // The 10 bytes before the dictionary and the closing newline count towards the multiple of 64.
    // A dictionary of 60 characters gets 57 spaces, so the header is 118 long and the values start
    // at byte 128.
    while ((10 + header.size() + 1) % 64)
        header += ' ';
    header += '\n';
    // The length is two bytes, low byte first, and must be taken after the padding and newline are
    // added.
    Bytes out = {0x93, 'N', 'U', 'M', 'P', 'Y', 1, 0, std::uint8_t(header.size() & 0xFF), std::uint8_t(header.size() >> 8)};
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), values.begin(), values.end());
    return out;
}

// The i-th value is 0.1 i - 0.05 i times the imaginary unit, copied as it lies in memory: real
// part, then imaginary, in the machine's byte order.
template <class T>
Bytes Values(int count)
{
    Bytes out;
    for (int i = 0; i < count; ++i) {
        const std::complex<T> v(T(0.1) * T(i), T(-0.05) * T(i));
        const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
        out.insert(out.end(), p, p + sizeof v);
    }
    return out;
}

Seeds NpySeeds()
{
    auto dict = [](const char* descr, bool bFortran, const std::string& shape) {
        return std::string("{'descr': '") + descr + "', 'fortran_order': " + (bFortran ? "True" : "False") +
               ", 'shape': (" + shape + "), }";
    };
    Seeds seeds;
    seeds.emplace_back("c16.npy", Npy(dict("<c16", false, "4, 4"), Values<double>(16)));
    seeds.emplace_back("c8.npy", Npy(dict("<c8", false, "3, 3"), Values<float>(9)));
    seeds.emplace_back("fortran.npy", Npy(dict("<c16", true, "5, 5"), Values<double>(25)));
    seeds.emplace_back("native.npy", Npy(dict("=c16", false, "2, 2"), Values<double>(4)));
    // The zero bytes match the shape: 3 x 4 x 4 = 48 real values of 8 bytes each.
    seeds.emplace_back("f8.npy", Npy(dict("<f8", false, "3, 4, 4"), Bytes(48 * 8, 0)));
    seeds.emplace_back("flat.npy", Npy(dict("<c16", false, "16,"), Values<double>(16)));
    seeds.emplace_back("wide.npy", Npy(dict("<c16", false, "4, 5"), Values<double>(20)));
    Bytes cut = Npy(dict("<c16", false, "6, 6"), Values<double>(36));
    // 24 bytes are one and a half complex values, so the data ends in the middle of the 35th of
    // 36.
    cut.resize(cut.size() - 24);
    seeds.emplace_back("cut.npy", cut);
    Bytes nan = Npy(dict("<c16", false, "2, 2"), Values<double>(4));
    // The last 8 bytes are the imaginary part of the last value; a double with every bit set is a
    // NaN.
    std::memset(nan.data() + nan.size() - 8, 0xFF, 8);
    seeds.emplace_back("nan.npy", nan);
    Bytes two = Npy(dict("<c16", false, "2, 2"), Values<double>(4));
    two[6] = 2;
    // Version 2 holds the header's length in four bytes, low byte first, so two zeros after the
    // old two leave its value unchanged.
    two.insert(two.begin() + 10, {0, 0});
    seeds.emplace_back("version2.npy", two);
    return seeds;
}

Seeds PictureSeeds()
{
    Seeds seeds = BmpSeeds();
    QImage ramp(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixel(x, y, qRgb(36 * x, 50 * y, 128));
    for (const char* format : {"png", "ppm", "pgm", "pbm", "xpm", "xbm", "jpg"}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // A format that this Qt cannot write makes save return false and is left out, so the set
        // of seeds can differ between installations.
        if (ramp.save(&buffer, format))
            seeds.emplace_back(std::string("ramp.") + format, Bytes(bytes.begin(), bytes.end()));
    }
    // Gives the decoders a picture with 16 bits a sample, where the ramp above has 8.
    QImage gray = ramp.convertToFormat(QImage::Format_Grayscale16);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (gray.save(&buffer, "png"))
        seeds.emplace_back("gray16.png", Bytes(bytes.begin(), bytes.end()));
    return seeds;
}

// Stops at the first file that cannot be written; those written before it stay.
bool Write(const std::string& dir, const Seeds& seeds)
{
    std::filesystem::create_directories(dir);
    for (const auto& [name, bytes] : seeds) {
        if (!bmpfile::WriteFile(dir + "/seed_" + name, bytes)) {
            std::fprintf(stderr, "cannot write %s/seed_%s\n", dir.c_str(), name.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    // The && runs the folders in order and skips the rest after a failure; that exits with 1,
    // wrong usage with 2.
    return Write(dir + "/bmp", BmpSeeds()) && Write(dir + "/npy", NpySeeds()) &&
                   Write(dir + "/picture", PictureSeeds())
               ? 0
               : 1;
}

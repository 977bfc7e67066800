// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/bmp_causes.h"

#include <cerrno>

#include "io/error_text.h"

namespace veltrim::detail {

namespace {

// Turns the facts gathered about a BMP into the phrase that ends an import error. BmpCauseWords
// picks the phrase by the cause and, for a file that failed to open or read, by the system's error
// number. Number and Bytes spell out the figures, so that a message can show which sizes clash.
// Nothing is read from the file here: the wording rests wholly on the facts passed in.
std::string Number(long long v)
{
    return std::to_string(v);
}

// Unsigned: a header may give rows of up to 2^64 bytes, which a file never holds.
std::string Bytes(unsigned long long v)
{
    return v == 1 ? std::string("1 byte") : std::to_string(v) + " bytes";
}

} // namespace

// The outer switch has no default: a cause without a case of its own would leave the text empty,
// which means no problem, so a new BmpCause needs its words here.
std::string BmpCauseWords(const BmpFacts& f)
{
    std::string cause;
    switch (f.cause) {
    case BmpCause::None:
        return std::string();
    case BmpCause::OpenFailed:
    case BmpCause::ReadFailed:
        switch (f.err) {
        case ENOENT:
            cause = "no such file";
            break;
        case EACCES:
        case EPERM:
            cause = "no permission to read it";
            break;
        case EISDIR:
            cause = "it is a folder, not a BMP file";
            break;
        case ENOTDIR:
            cause = "a part of its path is not a folder";
            break;
        default:
            // Other numbers get the system's English words; an err of 0 comes back as the text of
            // EIO, so the cause is not left blank.
            cause = EnglishErrorText(f.err);
        }
        break;
    case BmpCause::Empty:
        cause = "not a BMP file: it is empty";
        break;
    case BmpCause::NotBmp:
        cause = "not a BMP file: it does not start with \"BM\"";
        break;
    case BmpCause::HeadersCut:
        cause = "cut off: a BMP's two headers take " + Bytes((unsigned long long)f.headersSize) + ", the file has " +
                Bytes((unsigned long long)f.bytesRead);
        break;
    case BmpCause::RowsInHeaders:
        cause = "its rows would start at byte " + std::to_string(f.rowsAt) + ", inside its headers, which take " +
                Bytes((unsigned long long)f.headersSize);
        break;
    case BmpCause::Os2Header:
        cause = "an OS/2 BMP (its information header takes 12 bytes); only Windows BMPs of 24 bits per pixel are "
                "read: save it as a Windows BMP";
        break;
    case BmpCause::NotTwentyFour:
        cause = "a BMP of " + Number(f.bitCount) + " bits per pixel; only 24-bit BMPs are read";
        break;
    case BmpCause::Compressed:
        cause = "a compressed BMP (compression " + std::to_string(f.compression) +
                "); only uncompressed 24-bit BMPs are read: save it without compression";
        break;
    case BmpCause::TopDown:
        cause = "a top-down BMP (height " + Number(f.height) +
                ", rows stored from the top); only bottom-up BMPs are read: save it bottom-up";
        break;
    case BmpCause::NoPixels:
        cause = "a BMP of " + Number(f.width) + " x " + Number(f.height) + " pixels, which has none to sample";
        break;
    case BmpCause::RowsCut: {
        // The end is the first byte after the rows: 16 bytes of rows from byte 54 end at 70, so a
        // whole file has at least 70 bytes.
        const unsigned long long end = f.rowsAt + f.rowsSize;
        // A negative fileSize gives no length to quote, so the message then says only that the
        // stream ended too early.
        cause = "cut off: its header gives " + Number(f.width) + " x " + Number(f.height) + " pixels, " +
                Bytes(f.rowsSize) + " of rows from byte " + std::to_string(f.rowsAt) + " to byte " +
                std::to_string(end) + ", " +
                (f.fileSize >= 0 ? "the file has " + Bytes((unsigned long long)f.fileSize)
                                 : std::string("the stream ended before"));
        break;
    }
    case BmpCause::TooLarge:
        cause = "its " + Number(f.width) + " x " + Number(f.height) + " pixels are too many to hold in memory";
        break;
    case BmpCause::NoLattice:
        cause = "no lattice of that side to sample onto";
        break;
    }
    return cause;
}

} // namespace veltrim::detail

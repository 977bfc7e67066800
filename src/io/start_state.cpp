// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/start_state.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "io/npy_reader.h"
#include "io/error_text.h"
#include "veltrim/error.h"

namespace veltrim::detail {

namespace {

// Loads a square complex wave function from a .npy file, with the header checked before any value
// is used: it must parse, then have a supported element type, then the expected shape. Only after
// that is the grid allocated and filled one file line at a time. Failures throw, so a partly
// filled state is never returned, and the unique_ptr with FileCloser closes the file on those
// paths too.
struct FileCloser {
    void operator()(std::FILE* fp) const { std::fclose(fp); }
};

// Written as a Python tuple: {3, 4} gives "(3, 4)", {5} gives "(5,)" and no dimensions give "()".
std::string Shape(const std::vector<long long>& shape)
{
    std::string text = "(";
    for (std::size_t i = 0; i < shape.size(); ++i)
        text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + (shape.size() == 1 ? ",)" : ")");
}

} // namespace

WaveFunction ReadStartState(const std::string& path, int side)
{
    std::unique_ptr<std::FILE, FileCloser> fp(std::fopen(path.c_str(), "rb"));
    if (!fp)
        throw Error(Cause::CannotRead, EnglishErrorText(errno), path);
    NpyArrayHeader header;
    std::string why;
    if (!ReadNpyArrayHeader(fp.get(), header, why)) {
        const std::string what = why == "not a .npy file" ? why : "not a .npy file this program reads: " + why;
        throw Error(Cause::BadFile, "is " + what, path);
    }
    const bool bDouble = header.descr == "<c16", bSingle = header.descr == "<c8";
    if (!bDouble && !bSingle)
        throw Error(Cause::BadFile,
                    "is not a complex array: its values are '" + header.descr +
                        "' (save it as complex128, e.g. with astype(complex))",
                    path);
    // The count of dimensions is tested first, so shape[0] and shape[1] are read only when they
    // exist.
    if (header.shape.size() != 2 || header.shape[0] != side || header.shape[1] != side)
        throw Error(Cause::BadShape, Shape(header.shape), path, side);
    WaveFunction psi(std::size_t(side) * side);
    const std::size_t width = bDouble ? sizeof(double) : sizeof(float);
    // One line of the file, two parts per value: for side 4 that is 64 bytes of complex128 or 32
    // of complex64.
    std::vector<unsigned char> row(2 * width * std::size_t(side));
    for (int line = 0; line < side; ++line) {
        if (std::fread(row.data(), 1, row.size(), fp.get()) != row.size())
            throw Error(Cause::BadFile, "is cut off: it holds fewer values than its shape says", path);
        for (int i = 0; i < side; ++i) {
            double re = 0.0, im = 0.0;
            if (bDouble) {
                // Copied without swapping bytes, so the host must be little-endian like the "<"
                // types accepted above.
                std::memcpy(&re, row.data() + 16 * std::size_t(i), 8);
                std::memcpy(&im, row.data() + 16 * std::size_t(i) + 8, 8);
            } else {
                float fre = 0.0f, fim = 0.0f;
                std::memcpy(&fre, row.data() + 8 * std::size_t(i), 4);
                std::memcpy(&fim, row.data() + 8 * std::size_t(i) + 4, 4);
                re = fre;
                im = fim;
            }
            if (!std::isfinite(re) || !std::isfinite(im))
                throw Error(Cause::BadFile, "holds a value that is not a finite number", path);
            // In Fortran order the file runs down the columns.
            const std::size_t cell = header.bFortranOrder ? std::size_t(i) * side + line : std::size_t(line) * side + i;
            psi[cell] = {re, im};
        }
    }
    return psi;
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include <string_view>

#include "io/npy_reader.h"
#include "io/npy_slices.h"
#include "io/npy_writer.h"
#include "veltrim/error.h"
#include "veltrim/formats.h"

namespace veltrim {

namespace {

// The stream says why it failed; the error names the file (or standard output) with it.
[[noreturn]] void Refuse(const std::string& path, const std::string& cause)
{
    // Standard output is named in words because its path is not the name of a file a reader could
    // look for.
    throw Error(Cause::CannotWrite, cause, IsStandardOutput(path) ? std::string("standard output") : path);
}

} // namespace

void WriteNpy(const std::string& path, const std::vector<long long>& shape, const double* values, std::size_t count)
{
    WriteOutput(path, {detail::NpyHeader(shape), detail::NpyData(values, count)});
}

struct NpyStream::Impl {
    // Kept from opening, because Write, Append and Commit are not given the path and need it for
    // their errors.
    std::string path;
    detail::NpySliceFile file;
};

NpyStream::NpyStream() : m_impl(std::make_unique<Impl>()) {}

NpyStream::~NpyStream() = default;

void NpyStream::OpenStates(const std::string& path, int states, int side, bool bComplex)
{
    m_impl->path = path;
    // The full shape is fixed here, so the number of states must be known before the first is
    // written. bComplex decides whether an element is one double or a pair.
    if (std::string error; !m_impl->file.OpenArray(path, {states, side, side}, bComplex ? "<c16" : "<f8", "states", error))
        Refuse(path, error);
}

void NpyStream::OpenFrames(const std::string& path, int frames, int side)
{
    m_impl->path = path;
    if (std::string error; !m_impl->file.OpenArray(path, {frames, side, side}, "<c16", "frames", error))
        Refuse(path, error);
}

// No length comes with the pointer, unlike in Append, so values must hold count whole slices of
// the shape given at opening.
void NpyStream::Write(int first, int count, const double* values)
{
    if (std::string error; !m_impl->file.Write(first, count, values, error))
        Refuse(m_impl->path, error);
}

void NpyStream::Append(const double* values, std::size_t count)
{
    if (std::string error; !m_impl->file.Append(values, count, error))
        Refuse(m_impl->path, error);
}

// A failure to finish the output is thrown from here; the destructor is defaulted and reports
// nothing, so Commit has to be called before the stream goes away.
void NpyStream::Commit()
{
    if (std::string error; !m_impl->file.Commit(error))
        Refuse(m_impl->path, error);
}

// Reads from a file the caller has opened and still owns; name serves only the error's words.
std::vector<long long> ReadNpyShape(std::FILE* fp, const std::string& name)
{
    std::vector<long long> shape;
    if (std::string why; !detail::ReadNpyHeader(fp, shape, why))
        throw Error(Cause::CannotRead, why, name);
    return shape;
}

std::vector<long long> ReadNpyShape(std::FILE* fp, const std::string& name, bool bComplex)
{
    if (!bComplex)
        return ReadNpyShape(fp, name);
    detail::NpyArrayHeader header;
    if (std::string why; !detail::ReadNpyArrayHeader(fp, header, why))
        throw Error(Cause::CannotRead, why, name);
    // The type must match exactly, so a big-endian ">c16" is refused too. Fortran order would have
    // the same shape but its values column by column, and a caller given only the shape could not
    // tell.
    if (header.descr != "<c16" || header.bFortranOrder)
        throw Error(Cause::CannotRead, "not a complex128 array in C order", name);
    return header.shape;
}

} // namespace veltrim

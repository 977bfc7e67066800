// SPDX-License-Identifier: GPL-3.0-or-later
#include "npy_slices.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "npy_writer.h"

namespace {

// Writes a large .npy array into a temporary file beside its target and renames it into place at
// the end. Opening works out the whole layout from the shape, checks the folder's free space,
// reserves the bytes and writes the header. Values then go in by position or as a stream, both
// through one positioned write loop, and commit publishes the file. An open descriptor and a
// non-empty temporary name mark what a failure or the destructor still has to clean up.
std::string Gigabytes(double bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f GB", bytes / 1e9);
    return text;
}

std::string Folder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

bool NpySliceFile::Open(const std::string& path, int states, int side, std::string& error)
{
    return OpenArray(path, {states, side, side}, "<f8", "states", error);
}

// The shape needs at least two axes. For {10, 50, 50} of "<f8", m_cells is 2500 and count is 10,
// so m_end is the header plus 200000 bytes; "<c16" doubles that.
bool NpySliceFile::OpenArray(const std::string& path, const std::vector<long long>& shape, const char* descr,
                             const char* items, std::string& error)
{
    Abandon();
    m_path = path;
    const std::string header = NpyHeader(shape, descr);
    const std::size_t pair = std::string_view(descr) == "<c16" ? 2 : 1;
    const std::size_t rank = shape.size();
    m_cells = pair * std::size_t(shape[rank - 1]) * std::size_t(shape[rank - 2]);
    std::size_t count = 1;
    for (std::size_t i = 0; i + 2 < rank; ++i)
        count *= std::size_t(shape[i]);
    m_data = header.size();
    m_end = m_data + count * m_cells * sizeof(double);
    m_append = m_data;
    // Refused before anything is solved when it cannot fit.
    struct statvfs fs;
    // If statvfs fails the estimate is skipped and the reservation below decides.
    if (::statvfs(Folder(path).c_str(), &fs) == 0) {
        const double room = double(fs.f_bavail) * double(fs.f_frsize);
        if (double(m_end) > room) {
            error = "cannot write " + path + ": " + std::to_string(count) + " " + items + " need " +
                    Gigabytes(double(m_end)) + ", its folder has " + Gigabytes(room) + " free";
            return false;
        }
    }
    // The same folder means the same file system, which rename needs. mkstemp replaces the X's in
    // place, so m_temp then holds the real name.
    m_temp = path + ".XXXXXX";
    m_fd = ::mkstemp(m_temp.data());
    if (m_fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        m_temp.clear();
        return false;
    }
    // The space is taken now, so a full disk shows before the solve rather than after.
    const int taken = ::posix_fallocate(m_fd, 0, off_t(m_end));
    // posix_fallocate returns its error instead of setting errno. These two codes can mean that
    // the file system cannot reserve space; ftruncate then sets just the length.
    if (taken != 0 && taken != EOPNOTSUPP && taken != EINVAL) {
        error = "cannot write " + path + ": " + std::strerror(taken);
        Abandon();
        return false;
    }
    if (taken != 0 && ::ftruncate(m_fd, off_t(m_end)) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        Abandon();
        return false;
    }
    return Put(0, header.data(), header.size(), error);
}

bool NpySliceFile::Put(std::size_t offset, const char* bytes, std::size_t size, std::string& error)
{
    while (size > 0) {
        // pwrite takes its own offset and moves no file position, so slices may come in any order.
        const ssize_t n = ::pwrite(m_fd, bytes, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as an I/O error, or the loop would not end.
        if (n <= 0) {
            error = "cannot write " + m_path + ": " + std::strerror(n < 0 ? errno : EIO);
            return false;
        }
        bytes += n;
        offset += std::size_t(n);
        size -= std::size_t(n);
    }
    return true;
}

bool NpySliceFile::Write(int first, int count, const double* values, std::string& error)
{
    const std::size_t at = m_data + std::size_t(first) * m_cells * sizeof(double);
    const std::size_t size = std::size_t(count) * m_cells * sizeof(double);
    if (m_fd < 0 || at + size > m_end) {
        error = "cannot write " + m_path + ": states beyond the array";
        return false;
    }
    return Put(at, reinterpret_cast<const char*>(values), size, error);
}

bool NpySliceFile::Append(const double* values, std::size_t count, std::string& error)
{
    const std::size_t size = count * sizeof(double);
    if (m_fd < 0 || m_append + size > m_end) {
        error = "cannot write " + m_path + ": values beyond the array";
        return false;
    }
    if (!Put(m_append, reinterpret_cast<const char*>(values), size, error))
        return false;
    // Moves on after a complete write, so a failed append leaves the position where it was.
    m_append += size;
    return true;
}

// The caller must have filled the array first: ranges not written read as zeros.
bool NpySliceFile::Commit(std::string& error)
{
    if (m_fd < 0) {
        error = "cannot write " + m_path + ": not open";
        return false;
    }
    // mkstemp makes the file private; the result gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 this gives 0644.
    bool ok = ::fchmod(m_fd, 0666 & ~mask) == 0;
    int saved = ok ? 0 : errno;
    // close can report a delayed write error, so it is checked before the rename; the first errno
    // is kept.
    if (::close(m_fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    m_fd = -1;
    if (ok && std::rename(m_temp.c_str(), m_path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        error = "cannot write " + m_path + ": " + std::strerror(saved ? saved : EIO);
        Abandon();
        return false;
    }
    m_temp.clear();
    return true;
}

// Can be called repeatedly, since both marks are reset.
void NpySliceFile::Abandon()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    m_temp.clear();
}

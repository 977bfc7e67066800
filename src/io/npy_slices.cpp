// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/npy_slices.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "io/npy_writer.h"
#include "io/output_files.h"
#include "io/atomic_file.h"
#include "io/error_text.h"
#include "io/temp_files.h"

namespace veltrim::detail {

namespace {

// Writes one .npy array piece by piece, to a file in place or to a stream in order. OpenArray
// fixes the layout, picks the kind of output and sends the header; Write and Append turn their
// positions into byte offsets and pass them to Put. Put writes straight into the file, or hands
// over to Stream, which sends what is next and parks what is early, and Drain releases parked
// pieces. Offsets count from the start of the output, header included, so m_streamed, m_append and
// m_end can be compared directly. Commit ends the work, and Abandon drops it.
std::string Gigabytes(double bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f GB", bytes / 1e9);
    return text;
}

// An unlinked file in TMPDIR (or /tmp): it vanishes with the descriptor.
int SpillFile()
{
    // An empty TMPDIR counts as unset.
    const char* dir = std::getenv("TMPDIR");
    const std::string name = std::string(dir && *dir ? dir : "/tmp") + "/veltrim-batch.XXXXXX";
    TempFile spill; // its name is known to the table for the moment it exists
    const int fd = spill.Make(name);
    spill.Remove();
    return fd;
}

// Returns 0 or an errno value. pwrite may take fewer bytes than asked, so the loop goes on from
// where it stopped; a return of zero becomes EIO, since retrying it could loop forever.
int PutAt(int fd, std::size_t offset, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        bytes += n;
        offset += std::size_t(n);
        size -= std::size_t(n);
    }
    return 0;
}

} // namespace

// The result is false in every case, so a caller can set the cause and leave in one statement.
bool NpySliceFile::Fail(int err, std::string& error)
{
    error = EnglishErrorText(err);
    return false;
}

bool NpySliceFile::Open(const std::string& path, int states, int side, std::string& error)
{
    return OpenArray(path, {states, side, side}, "<f8", "states", error);
}

// The shape needs at least two axes, as the last two are indexed directly. For {10, 64, 64} of
// "<f8" the header takes 128 bytes, m_cells is 4096 and m_end is 128 + 10 * 4096 * 8 = 327808.
bool NpySliceFile::OpenArray(const std::string& path, const std::vector<long long>& shape, const char* descr,
                             const char* items, std::string& error)
{
    // Whatever an earlier call left open is given up before the new layout is set.
    Abandon();
    m_path = path;
    const std::string header = NpyHeader(shape, descr);
    // A complex value counts as two doubles, so every size below is in doubles.
    const std::size_t pair = std::string_view(descr) == "<c16" ? 2 : 1;
    const std::size_t rank = shape.size();
    m_cells = pair * std::size_t(shape[rank - 1]) * std::size_t(shape[rank - 2]);
    std::size_t count = 1;
    // All axes but the last two are multiplied; with just two axes the count stays 1.
    for (std::size_t i = 0; i + 2 < rank; ++i)
        count *= std::size_t(shape[i]);
    m_data = header.size();
    m_end = m_data + count * m_cells * sizeof(double);
    m_append = m_data;
    m_streamed = 0;

    OutputTarget target;
    if (IsStandardOutput(path)) {
        target.kind = OutputTarget::Through;
    } else if (const int err = FindOutputTarget(path, target)) {
        return Fail(err, error);
    }
    if (target.kind == OutputTarget::Folder)
        return Fail(EISDIR, error);
    if (target.kind == OutputTarget::Through) {
        if (IsStandardOutput(path)) {
            m_stream = StandardOutputFd();
        } else {
            // Opening a pipe waits for its reader, as a shell's redirection does.
            m_stream = ::open(target.path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
            if (m_stream < 0)
                return Fail(errno, error);
            // Marks the descriptor as ours to close; standard output is left open.
            m_bOwnStream = true;
        }
        // Sending the header as offset 0 moves m_streamed to m_data, which makes the first value
        // the next in turn.
        return Stream(0, header.data(), header.size(), error);
    }

    // Refused before anything is solved when it cannot fit.
    struct statvfs fs;
    // When statvfs fails the check is skipped, and the allocation below decides. The room is
    // worked out in double so that the product cannot overflow.
    if (::statvfs(FolderOf(target.path).c_str(), &fs) == 0) {
        const double room = double(fs.f_bavail) * double(fs.f_frsize);
        if (double(m_end) > room) {
            error = std::to_string(count) + " " + items + " need " +
                    Gigabytes(double(m_end)) + ", its folder has " + Gigabytes(room) + " free";
            return false;
        }
    }
    if (const int err = m_file.Open(target))
        return Fail(err, error);
    // The space is taken now, so a full disk shows before the solve rather than after.
    const int taken = ::posix_fallocate(m_file.Fd(), 0, off_t(m_end));
    // posix_fallocate returns its error instead of setting errno. EOPNOTSUPP and EINVAL are taken
    // as a file system that cannot reserve space, and ftruncate then sets the length without
    // reserving it.
    if (taken != 0 && taken != EOPNOTSUPP && taken != EINVAL) {
        Abandon();
        return Fail(taken, error);
    }
    if (taken != 0 && ::ftruncate(m_file.Fd(), off_t(m_end)) != 0) {
        // Saved first, because the calls inside Abandon may change errno.
        const int err = errno;
        Abandon();
        return Fail(err, error);
    }
    return Put(0, header.data(), header.size(), error);
}

bool NpySliceFile::Put(std::size_t offset, const char* bytes, std::size_t size, std::string& error)
{
    if (m_stream >= 0)
        return Stream(offset, bytes, size, error);
    if (const int err = PutAt(m_file.Fd(), offset, bytes, size))
        return Fail(err, error);
    return true;
}

bool NpySliceFile::Stream(std::size_t offset, const char* bytes, std::size_t size, std::string& error)
{
    // An offset below m_streamed has already gone out, and one in m_waiting is already parked.
    if (offset < m_streamed || m_waiting.count(offset)) {
        error = "states written twice";
        return false;
    }
    // With 128 bytes sent, a piece of 1000 at offset 1128 waits here. Once the piece at 128 has
    // gone, m_streamed is 1128 and Drain sends the parked one, reaching 2128.
    if (offset > m_streamed) {
        // Before its turn: kept aside at its own offset until the bytes before it are out.
        if (m_spill < 0 && (m_spill = SpillFile()) < 0)
            return Fail(errno, error);
        if (const int err = PutAt(m_spill, offset, bytes, size))
            return Fail(err, error);
        m_waiting[offset] = size;
        return true;
    }
    if (const int err = WriteAllTo(m_stream, std::string_view(bytes, size)))
        return Fail(err, error);
    m_streamed += size;
    return Drain(error);
}

// What waits and is next goes out, read back in pieces of a few megabytes; its room in
// the spill file is given back to the disk.
bool NpySliceFile::Drain(std::string& error)
{
    std::vector<char> buffer;
    // The map is sorted by offset, so its first entry is the lowest one waiting; the loop ends at
    // the first gap.
    while (!m_waiting.empty() && m_waiting.begin()->first == m_streamed) {
        const std::size_t offset = m_waiting.begin()->first;
        const std::size_t size = m_waiting.begin()->second;
        m_waiting.erase(m_waiting.begin());
        buffer.resize(std::min<std::size_t>(size, std::size_t(8) << 20));
        for (std::size_t done = 0; done < size;) {
            const std::size_t n = std::min(buffer.size(), size - done);
            // A short read is fine: done moves by what was read, and the next round asks for the
            // rest.
            const ssize_t got = ::pread(m_spill, buffer.data(), n, off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return Fail(got < 0 ? errno : EIO, error);
            if (const int err = WriteAllTo(m_stream, std::string_view(buffer.data(), std::size_t(got))))
                return Fail(err, error);
            done += std::size_t(got);
        }
        (void)::fallocate(m_spill, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(offset), off_t(size));
        m_streamed += size;
    }
    return true;
}

// first and count are in units of m_cells doubles. With side 64 and a 128-byte header, first = 2
// lands at 128 + 2 * 32768 = 65664. A negative argument is refused before the offset is used.
bool NpySliceFile::Write(int first, int count, const double* values, std::string& error)
{
    const std::size_t at = m_data + std::size_t(first) * m_cells * sizeof(double);
    const std::size_t size = std::size_t(count) * m_cells * sizeof(double);
    if ((m_stream < 0 && m_file.Fd() < 0) || first < 0 || count < 0 || at + size > m_end) {
        error = "states beyond the array";
        return false;
    }
    return Put(at, reinterpret_cast<const char*>(values), size, error);
}

// count is in doubles, so a complex value takes two. m_append moves only after a successful Put,
// so a failed call does not shift the position.
bool NpySliceFile::Append(const double* values, std::size_t count, std::string& error)
{
    const std::size_t size = count * sizeof(double);
    if ((m_stream < 0 && m_file.Fd() < 0) || m_append + size > m_end) {
        error = "values beyond the array";
        return false;
    }
    if (!Put(m_append, reinterpret_cast<const char*>(values), size, error))
        return false;
    m_append += size;
    return true;
}

bool NpySliceFile::Commit(std::string& error)
{
    if (m_stream >= 0) {
        bool ok = Drain(error);
        // Bytes still parked behind a gap leave m_streamed short of m_end, which is how a slice
        // that was never written shows up.
        if (ok && m_streamed != m_end) {
            error = "states missing";
            ok = false;
        }
        // close runs before ok is looked at, so the descriptor is closed either way, but its error
        // does not replace an earlier cause.
        if (m_bOwnStream && ::close(m_stream) != 0 && ok)
            ok = Fail(errno, error);
        // Cleared before Abandon, which would otherwise close the same descriptor again; Abandon
        // still has the spill file to drop.
        m_stream = -1;
        m_bOwnStream = false;
        Abandon();
        return ok;
    }
    if (m_file.Fd() < 0) {
        error = "not open";
        return false;
    }
    if (const int err = m_file.Commit())
        return Fail(err, error);
    return true;
}

// Can be called again at no cost: each descriptor is set to -1 once it has been dealt with. The
// destructor, OpenArray and Commit rely on this.
void NpySliceFile::Abandon()
{
    m_file.Abandon();
    if (m_bOwnStream && m_stream >= 0)
        ::close(m_stream);
    m_stream = -1;
    m_bOwnStream = false;
    if (m_spill >= 0)
        ::close(m_spill);
    m_spill = -1;
    m_waiting.clear();
}

} // namespace veltrim::detail

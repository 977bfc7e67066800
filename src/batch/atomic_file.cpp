// SPDX-License-Identifier: GPL-3.0-or-later
#include "atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Output goes to a temporary sibling of the target, which is then renamed over it, so each step up
// to the rename can fail with the target untouched. WriteAll feeds write the remaining bytes until
// none are left, since one call may take only part, and it retries when a signal interrupts.
bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

} // namespace

bool WriteFileAtomically(const std::string& path, std::initializer_list<std::string_view> pieces,
                         std::string& error)
{
    // In the same folder, so the rename stays on one file system and is atomic.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    for (std::string_view bytes : pieces)
        ok = ok && WriteAll(fd, bytes);
    // Taken before later calls can change errno. If write returned 0, errno may hold no reason,
    // and EIO stands in below.
    int saved = errno;
    // mkstemp makes the file private; the result gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ok && ::fchmod(fd, 0666 & ~mask) == 0;
    if (!ok)
        saved = errno;
    // The descriptor is closed on failure too, but the first error is the one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        error = "cannot write " + path + ": " + std::strerror(saved ? saved : EIO);
    }
    return ok;
}

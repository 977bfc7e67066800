// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

bool Fail(int err, std::string& reason)
{
    reason = std::strerror(err ? err : EIO);
    return false;
}

} // namespace

bool WriteFileAtomically(const std::string& path, std::initializer_list<std::string_view> pieces,
                         std::string& reason)
{
    // Through a link to the file it names: renaming onto the link would replace the link.
    std::string target = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
        if (!resolved)
            return Fail(errno, reason);
        target = resolved.get();
    }
    const bool bExists = ::stat(target.c_str(), &st) == 0;
    if (bExists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            return Fail(EISDIR, reason);
        reason = "not a regular file";
        return false;
    }
    // A new file gets the usual permissions (mkstemp makes it private), a replaced one keeps its own.
    mode_t mode = 0;
    if (bExists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    // In the same folder, so the rename stays on one file system and is atomic.
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return Fail(errno, reason);
    bool ok = true;
    int saved = 0;
    for (std::string_view bytes : pieces)
        ok = ok && WriteAll(fd, bytes);
    if (!ok)
        saved = errno;
    if (ok && ::fchmod(fd, mode) != 0) {
        ok = false;
        saved = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return Fail(saved, reason);
    }
    return true;
}

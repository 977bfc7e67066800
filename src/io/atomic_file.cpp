// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrim::detail {

namespace {

// The files of /proc (where /dev/stdout and /dev/fd lead) are the kernel's: their links
// name open files rather than paths, and nothing there can be renamed.
bool InProc(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> folder(::realpath(FolderOf(path).c_str(), nullptr), &std::free);
    if (!folder)
        return false;
    const std::string_view f = folder.get();
    return f == "/proc" || f.substr(0, 6) == "/proc/";
}

bool Writable(const std::string& path)
{
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

} // namespace

int WriteAllTo(int fd, std::string_view bytes)
{
    // A pipe whose reader has gone is a failed write (EPIPE), not the end of the program:
    // SIGPIPE is held back on this thread meanwhile, and the one it raised taken away.
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, &old);
    int err = 0;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        bytes.remove_prefix(std::size_t(n));
    }
    if (err == EPIPE && !sigismember(&old, SIGPIPE)) {
        const timespec now{0, 0};
        while (::sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return err;
}

int FindOutputTarget(const std::string& path, OutputTarget& target)
{
    // Link by link (a link to a file not yet there is fine: the file is made there).
    std::string at = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return errno;
            target = {OutputTarget::Missing, at};
            return 0;
        }
        if (InProc(at)) {
            if (::stat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                return EISDIR;
            target = {OutputTarget::Through, at};
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            target.path = at;
            target.kind = S_ISREG(st.st_mode)   ? OutputTarget::Regular
                          : S_ISDIR(st.st_mode) ? OutputTarget::Folder
                                                : OutputTarget::Through;
            return 0;
        }
        if (hops == 40)
            return ELOOP;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), buf, sizeof buf);
        if (n < 0)
            return errno;
        if (std::size_t(n) == sizeof buf)
            return ENAMETOOLONG;
        const std::string to(buf, std::size_t(n));
        at = !to.empty() && to[0] == '/' ? to : FolderOf(at) + "/" + to;
    }
}

int CheckOutputPath(const std::string& path, std::string& folder)
{
    folder.clear();
    OutputTarget t;
    if (const int err = FindOutputTarget(path, t)) {
        if (err == ENOTDIR) // a file where a folder of the path should be
            folder = FolderOf(path);
        return err;
    }
    switch (t.kind) {
    case OutputTarget::Folder:
        return EISDIR;
    case OutputTarget::Through:
        return Writable(t.path) ? 0 : errno;
    case OutputTarget::Regular:
        if (!Writable(t.path))
            return errno;
        break;
    case OutputTarget::Missing:
        break;
    }
    // The temporary file is made in the folder and renamed there.
    const std::string f = FolderOf(t.path);
    struct stat st {};
    int err = 0;
    if (::stat(f.c_str(), &st) != 0)
        err = errno;
    else if (!S_ISDIR(st.st_mode))
        err = ENOTDIR;
    else if (::faccessat(AT_FDCWD, f.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        err = errno;
    if (err)
        folder = f;
    return err;
}

int ReplacingFile::Open(const OutputTarget& target)
{
    Abandon();
    m_target = target.path;
    struct stat st {};
    if (::stat(m_target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        // Replacing a file one could not write would get round its permissions.
        if (!Writable(m_target))
            return errno;
        m_mode = st.st_mode & 07777;
        m_owner = long(st.st_uid);
        m_group = long(st.st_gid);
    } else {
        // A new file gets the usual permissions (mkstemp makes it private).
        const mode_t mask = ::umask(0);
        ::umask(mask);
        m_mode = 0666 & ~mask;
        m_owner = m_group = -1;
    }
    // In the same folder, so the rename stays on one file system and is atomic.
    m_fd = m_temp.Make(m_target + ".XXXXXX");
    return m_fd < 0 ? errno : 0;
}

int ReplacingFile::Commit()
{
    if (m_fd < 0)
        return EBADF;
    int err = 0;
    // The owner first: changing it clears the set-id bits the mode then restores. Only
    // the superuser may give a file away, so a failure here is no failure.
    if (m_owner >= 0 && (uid_t(m_owner) != ::geteuid() || gid_t(m_group) != ::getegid()))
        (void)!::fchown(m_fd, uid_t(m_owner), gid_t(m_group));
    if (::fchmod(m_fd, mode_t(m_mode)) != 0)
        err = errno;
    if (!err && ::fsync(m_fd) != 0)
        err = errno;
    if (::close(m_fd) != 0 && !err)
        err = errno;
    m_fd = -1;
    if (!err)
        err = m_temp.RenameTo(m_target);
    if (err)
        Abandon();
    return err;
}

void ReplacingFile::Abandon()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_temp.Remove();
}

int WriteOutputFile(const std::string& path, std::initializer_list<std::string_view> pieces)
{
    OutputTarget t;
    if (const int err = FindOutputTarget(path, t))
        return err;
    if (t.kind == OutputTarget::Folder)
        return EISDIR;
    if (t.kind == OutputTarget::Through) {
        // Appending: a file reached through /dev/stdout keeps what was printed before.
        const int fd = ::open(t.path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return errno;
        int err = 0;
        for (std::string_view bytes : pieces)
            if (!err)
                err = WriteAllTo(fd, bytes);
        if (::close(fd) != 0 && !err)
            err = errno;
        return err;
    }
    ReplacingFile file;
    if (const int err = file.Open(t))
        return err;
    for (std::string_view bytes : pieces)
        if (const int err = WriteAllTo(file.Fd(), bytes))
            return err; // the temporary file goes with file
    return file.Commit();
}

bool WriteFileAtomically(const std::string& path, std::initializer_list<std::string_view> pieces,
                         std::string& reason)
{
    const int err = WriteOutputFile(path, pieces);
    if (err)
        reason = std::strerror(err);
    return err == 0;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace veltrim::detail

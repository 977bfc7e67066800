// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/output_files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "io/atomic_file.h"
#include "io/error_text.h"

namespace veltrim::detail {

namespace {

// Settles where the output named "-" goes, and words the lines that report a failed or hopeless
// output. This descriptor is the shared state: SetStandardOutputAside replaces it and
// StandardOutputFd hands it out, so a caller that fetched it earlier would hold the old one.
int g_stdoutFd = STDOUT_FILENO;

std::string Named(const std::string& path)
{
    return IsStandardOutput(path) ? std::string("standard output") : path;
}

} // namespace

bool IsStandardOutput(const std::string& path)
{
    return path == "-";
}

void SetStandardOutputAside()
{
    // Buffered text must leave before descriptor 1 changes, or it would come out on standard
    // error.
    std::fflush(stdout);
    // The copy is numbered 3 or higher, clear of the standard descriptors, and is closed on exec.
    const int data = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (data < 0)
        return; // no descriptor left: the lines and the file share standard output
    // After the dup2 below, descriptor 1 is standard error, and this copy still leads to the
    // original output.
    g_stdoutFd = data;
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

int StandardOutputFd()
{
    return g_stdoutFd;
}

std::string CannotWrite(const std::string& path, int err)
{
    return "cannot write " + Named(path) + ": " + EnglishErrorText(err);
}

std::string OutputPathProblem(const std::string& path)
{
    if (IsStandardOutput(path))
        return std::string();
    std::string folder;
    const int err = CheckOutputPath(path, folder);
    if (err == 0)
        return std::string();
    std::string cause;
    // A folder filled in by CheckOutputPath is taken to mean that err concerns the folder;
    // otherwise it concerns the path itself.
    if (!folder.empty()) {
        switch (err) {
        case ENOENT:
            cause = "its folder " + folder + " does not exist";
            break;
        case ENOTDIR:
            cause = "its folder " + folder + " is not a folder";
            break;
        case EACCES:
        case EPERM:
            cause = "no permission to write in its folder " + folder;
            break;
        case EROFS:
            cause = "its folder " + folder + " is on a read-only file system";
            break;
        default:
            cause = "its folder " + folder + ": " + EnglishErrorText(err);
        }
    } else {
        switch (err) {
        case EISDIR:
            cause = "it is a folder";
            break;
        case EACCES:
        case EPERM:
            cause = "no permission to write it";
            break;
        case EROFS:
            cause = "it is on a read-only file system";
            break;
        default:
            cause = EnglishErrorText(err);
        }
    }
    return "cannot write " + path + ": " + cause;
}

} // namespace veltrim::detail

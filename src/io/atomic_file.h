// SPDX-License-Identifier: GPL-3.0-or-later
// Writing an output file as careful tools do. A regular file (or a new one) is written
// to a temporary file beside it, which replaces it only once complete, so a reader never
// sees half of it; a symbolic link is followed and the file it names replaced that way,
// the link left as it is; anything else (a device, a pipe, a terminal, the files of
// /proc such as /dev/stdout) is written straight through and never replaced.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

#include "io/temp_files.h"

namespace veltrim::detail {

// Where the bytes written to a path go.
struct OutputTarget {
    enum Kind { Missing, Regular, Folder, Through };
    Kind kind = Missing;
    std::string path; // with its links followed (the path itself when written through)
};

// 0, or the errno of the step that failed (ELOOP for links that never end).
int FindOutputTarget(const std::string& path, OutputTarget& target);

// Before a long run: 0 when writing path can be expected to succeed (its folder exists,
// is a folder and can be written in; the path is not a folder; a file there can be
// written), else the errno, with folder naming the folder at fault (empty when the fault
// is the path's own). Nothing is created, and nothing is opened (a pipe would wait).
int CheckOutputPath(const std::string& path, std::string& folder);

// Writes the pieces one after the other: 0, or the errno of the step that failed. A file
// that is replaced is left as it was on failure and no temporary file remains; what is
// written through may have been written in part.
int WriteOutputFile(const std::string& path, std::initializer_list<std::string_view> pieces);

// The same, with the reason in the system's words (in the environment's language).
bool WriteFileAtomically(const std::string& path, std::initializer_list<std::string_view> pieces,
                         std::string& reason);

// A temporary file beside a regular target, renamed over it by Commit: for writers that
// put their bytes in place by themselves (at offsets, say). Until then it is one of the
// files RemoveTemporaryFiles removes when the program is stopped.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile() { Abandon(); }

    // target: Missing or Regular, as FindOutputTarget gave it. 0 or the errno.
    int Open(const OutputTarget& target);
    int Fd() const { return m_fd; }
    // Gives the file the target's permissions (a new one the usual ones), flushes it to
    // the disk and renames it over the target. 0 or the errno; on failure it is removed.
    int Commit();
    // Closes and removes the temporary file.
    void Abandon();

private:
    std::string m_target;
    TempFile m_temp;
    unsigned m_mode = 0;
    long m_owner = -1, m_group = -1; // of the file replaced, which the new one keeps where it may
    int m_fd = -1;
};

// Every byte to fd, through short writes and interruptions. 0 or the errno.
int WriteAllTo(int fd, std::string_view bytes);

// The folder a path names its file in: "." for a bare name, "/" for one at the root.
std::string FolderOf(const std::string& path);

} // namespace veltrim::detail

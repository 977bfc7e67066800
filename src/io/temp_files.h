// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary files of unfinished outputs, known by name from the moment each exists
// until it is renamed into place or removed, so that a program stopped by a signal can
// remove them from its handler (RemoveTemporaryFiles) and leave nothing behind.
//
// The names live in a fixed table, written only in short sections (making a file,
// renaming it, removing it) during which the calling thread holds back every
// asynchronous signal, so a handler never interrupts one on that thread; a handler on
// another thread waits for such a section to end. A file renamed into place has left the
// table before the handler could see it, and a handler's unlink that races the rename
// finds the temporary name gone: a finished file is never removed.
#pragma once
#include <string>

namespace veltrim::detail {

class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() { Remove(); }

    // A new file from pattern, which ends in XXXXXX as for mkostemp (O_CLOEXEC): its
    // descriptor, or -1 with errno set. When the table is full (many outputs open at
    // once, in a program of its own) the file is made all the same, unknown to it.
    int Make(const std::string& pattern);
    const std::string& Name() const { return m_name; }
    // rename(2) over target: 0 or the errno, the file still there and known on failure.
    int RenameTo(const std::string& target);
    // Unlinks the file, if there is one.
    void Remove();

private:
    std::string m_name;
    int m_slot = -1;
};

// Unlinks every temporary file in the table, and from then on every new one is refused
// (Make waits a while for the program to end, then fails with ECANCELED). Safe in a
// signal handler: no allocation, no lock, only unlink(2).
void RemoveTemporaryFiles() noexcept;

} // namespace veltrim::detail

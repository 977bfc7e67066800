// SPDX-License-Identifier: GPL-3.0-or-later
// Named pipes made in a test: a reader thread waits for the writer under test, and is
// let go if that writer never comes, so a failing test ends rather than hangs.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

// A reader still waiting for a writer is let go (it sees the end of the file).
inline void ReleaseReader(const std::filesystem::path& pipe)
{
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
}

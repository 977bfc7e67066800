// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/exit_status.h"

#include <cstdio>

// Prints one line on standard error and hands back the exit status, so a caller can return the
// call itself.
int Fail(const std::string& text)
{
    std::fprintf(stderr, "veltrim-batch: %s\n", text.c_str());
    return 1;
}

int UsageError(const std::string& text)
{
    std::fprintf(stderr, "veltrim-batch: %s; see veltrim-batch --help\n", text.c_str());
    return 2;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// How a run of veltrim-batch ends badly: one line on standard error that starts with the
// program's name, so that a script's log says who spoke, and the exit status that tells
// a fault of the run (1) from a line the program cannot take (2).
#pragma once
#include <string>

// "veltrim-batch: TEXT"; returns 1.
int Fail(const std::string& text);

// "veltrim-batch: TEXT; see veltrim-batch --help": still one line, which a script's log
// keeps whole, and the options are where they are explained; returns 2.
int UsageError(const std::string& text);

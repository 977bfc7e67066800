// SPDX-License-Identifier: GPL-3.0-or-later
// The library's version, as the programs' --version and the About box show it.
#pragma once

#define VELTRIM_VERSION_MAJOR 1
// The whole version, as the packages carry it; the build checks it against the project's.
#define VELTRIM_VERSION_STRING "1.0.0.1"
// The version as the program names itself to people: "Veltrim Version 1.0".
#define VELTRIM_VERSION_SHORT "1.0"
#define VELTRIM_VERSION_LINE "Veltrim Version " VELTRIM_VERSION_SHORT

namespace veltrim {

// "1.0.0.1": the version of the library the program runs with, which may be newer than the
// headers it was built against (VELTRIM_VERSION_STRING).
const char* Version();

} // namespace veltrim

// SPDX-License-Identifier: GPL-3.0-or-later
// The program's version: the About box's line and the version data's number. The batch
// front end prints the same with --version; the package carries the number.
#pragma once

inline constexpr char kAboutVersionLine[] = "Veltrim Version 1.0";
inline constexpr char kFileVersion[] = "1.0.0.1";

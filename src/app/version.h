// SPDX-License-Identifier: GPL-3.0-or-later
// The program's version: the About box's line and the version data's number, the
// library's own (veltrim/version.h), which veltrim-batch --version prints too.
#pragma once
#include "veltrim/version.h"

inline constexpr char kAboutVersionLine[] = VELTRIM_VERSION_LINE;
inline constexpr char kFileVersion[] = VELTRIM_VERSION_STRING;

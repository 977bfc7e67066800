// SPDX-License-Identifier: GPL-3.0-or-later
#include "veltrim/version.h"

namespace veltrim {

const char* Version()
{
    return VELTRIM_VERSION_STRING;
}

} // namespace veltrim

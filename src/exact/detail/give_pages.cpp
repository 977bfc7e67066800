// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/give_pages.h"

#include <cstdlib> // names the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace veltrim::detail {

void GivePages()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// Pages of freed storage given back to the kernel. The C library keeps what is freed in
// the middle of its heap (arrays below its threshold for a mapping of their own, such as
// a matrix's column starts) for later allocations; before a long phase that needs no
// such allocations but much memory of its own, that storage is better returned.
#pragma once

namespace veltrim::detail {

// Returns the free pages of the allocator's heaps to the kernel, where the C library can
// (glibc's malloc_trim); elsewhere nothing.
void GivePages();

} // namespace veltrim::detail

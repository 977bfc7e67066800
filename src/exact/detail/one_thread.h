// SPDX-License-Identifier: GPL-3.0-or-later
// Dense BLAS work of the exact solver runs on the calling thread: the program shares its
// work out over its own pool, so the BLAS library must not open threads of its own.
#pragma once

namespace veltrim::detail {

// Tells OpenBLAS (and CHOLMOD's OpenMP) to use one thread; harmless where neither is there.
void OneThread();

} // namespace veltrim::detail

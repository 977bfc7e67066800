// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/one_thread.h"

#include <dlfcn.h>

#include <utility>

namespace veltrim::detail {

// The supernodes are dense BLAS work, and CHOLMOD opens an OpenMP team of its own for
// every supernode. Their threads only fight with each other, with the program's pool and
// with other programs on a shared machine (and OpenMP's spin while they wait), so both
// run on this thread: OpenBLAS told so, OpenMP told to open no parallel level at all
// (CHOLMOD names its team size, which a thread count alone would not override). Looked
// up at run time: the reference BLAS has no such call, a CHOLMOD built without OpenMP
// none of the others.
void OneThread()
{
    using SetInt = void (*)(int);
    const std::pair<const char*, int> calls[] = {
        {"openblas_set_num_threads", 1}, {"omp_set_num_threads", 1}, {"omp_set_max_active_levels", 0}};
    for (const auto& [name, value] : calls)
        if (auto set = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, name)))
            set(value);
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// The Python module veltrim._veltrim, on the library's public headers alone: its parts
// added in the order its attributes have always had, and the worker pool it shares
// with the library, taken through fork.
#include <mutex>
#include <optional>
#include <string>

#include "types.h"

namespace pyveltrim {

std::mutex g_computing;

void CheckThreads(const std::optional<int>& threads)
{
    if (!threads)
        return;
    if (*threads < 0 || *threads > veltrim::kMaxThreads)
        throw py::value_error("threads must be from 0 (one for each hardware thread) to " +
                              std::to_string(veltrim::kMaxThreads) + ", not " + std::to_string(*threads));
}

namespace {

// The pool veltrim-batch runs on: VELTRIM_THREADS, else one thread per hardware thread
// (a VELTRIM_THREADS that is no count is passed over, as an import cannot refuse it).
void StartPool()
{
    const int n = veltrim::ThreadsFromEnvironment();
    veltrim::UseThreads(n > 0 ? n : veltrim::HardwareThreads());
}

// A forked child has none of the pool's threads: fork waits for a computation to end,
// takes the pool down to the calling thread and starts it again on both sides.
int g_threadsAtFork = 1;

void BeforeFork()
{
    py::gil_scoped_release free; // a computation may want the GIL for its progress
    g_computing.lock();
    g_threadsAtFork = veltrim::Threads();
    veltrim::UseThreads(1);
}

void AfterFork()
{
    veltrim::UseThreads(g_threadsAtFork);
    g_computing.unlock();
}

} // namespace
} // namespace pyveltrim

PYBIND11_MODULE(_veltrim, m)
{
    using namespace pyveltrim;
    m.doc() = "Certified stationary states and moving wave packets of a particle on an N x N lattice.";
    m.attr("__version__") = VELTRIM_VERSION_STRING;
    AddErrors(m);
    // The classes before the functions, whose signatures name them.
    AddRegion(m);
    AddResult(m);
    AddSolves(m);
    AddMotion(m);
    AddStatistics(m);
    AddPickles(m);
    m.def("_before_fork", &BeforeFork, "Called by os.fork before it forks (veltrim/__init__.py registers it).");
    m.def("_after_fork", &AfterFork, "Called by os.fork after it forked, in the parent and in the child.");
    StartPool();
}

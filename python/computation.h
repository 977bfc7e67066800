// SPDX-License-Identifier: GPL-3.0-or-later
// How the module runs a computation: on a thread of its own, with the interpreter free
// meanwhile, Ctrl-C and an exception in a progress callable stopping it.
#pragma once
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace py = pybind11;

// One computation, run on a thread of its own while the calling thread waits without the
// GIL and, on Python's main thread (the only one that runs signal handlers), takes it
// every kSignalLook to let Python run them. The engine then needs no hook of Python's:
// Ctrl-C is seen within that time whatever the engine is doing (one long factorisation
// included), and the stop flag it sets ends the computation in a fraction of a second
// more.
// The progress callable is called from the computing thread, with the GIL taken for that
// call alone. A KeyboardInterrupt, or an exception raised by progress, sets the stop flag;
// once the computation has ended, that exception is raised again as it was, with its
// traceback, and nothing of the computation is kept.
class Computation {
public:
    // turn: held while the computation runs, so that computations take turns.
    Computation(py::object progress, std::mutex& turn) : m_progress(std::move(progress)), m_turn(turn)
    {
        if (!m_progress.is_none() && !PyCallable_Check(m_progress.ptr()))
            throw py::type_error("progress must be None or a callable progress(done, total)");
        const py::module_ threading = py::module_::import("threading");
        m_bMain = threading.attr("current_thread")().is(threading.attr("main_thread")());
    }

    const std::atomic<bool>* Stop() const { return &m_stop; }

    // progress(done, total), on the computing thread: done never goes back, and a pair
    // told already is not told again.
    void Tell(int done, int total)
    {
        if (m_progress.is_none() || m_stop.load())
            return;
        done = std::max(done, m_done);
        if (done == m_done && total == m_total)
            return;
        m_done = done;
        m_total = total;
        py::gil_scoped_acquire held;
        try {
            m_progress(done, total);
        } catch (...) {
            Keep(std::current_exception());
        }
    }

    // work() on the computing thread; called with the GIL held.
    template <class Work>
    void Perform(Work&& work)
    {
        std::exception_ptr failed;
        {
            py::gil_scoped_release free;
            // Another thread's computation may hold the turn for long: Ctrl-C is seen
            // meanwhile too, and then this one never starts.
            std::unique_lock<std::mutex> turn(m_turn, std::try_to_lock);
            while (!turn.owns_lock()) {
                if (Interrupted())
                    break;
                std::this_thread::sleep_for(kSignalLook);
                turn.try_lock();
            }
            if (turn.owns_lock()) {
                std::mutex mutex;
                std::condition_variable ended;
                bool bEnded = false;
                std::thread computing([&] {
                    try {
                        work();
                    } catch (...) {
                        failed = std::current_exception();
                    }
                    std::lock_guard<std::mutex> lock(mutex);
                    bEnded = true;
                    ended.notify_one();
                });
                std::unique_lock<std::mutex> lock(mutex);
                while (!ended.wait_for(lock, kSignalLook, [&] { return bEnded; })) {
                    if (m_stop.load())
                        continue; // stopping already: only wait
                    lock.unlock();
                    Interrupted();
                    lock.lock();
                }
                lock.unlock();
                computing.join();
            }
        }
        // The Python exception first: the computation's own is then only its Stopped.
        if (m_raised)
            std::rethrow_exception(m_raised);
        if (failed)
            std::rethrow_exception(failed);
    }

private:
    // How often the interpreter's thread looks for a signal while the computation runs.
    static constexpr auto kSignalLook = std::chrono::milliseconds(50);

    // Takes the GIL to let Python run its signal handlers; true when one raised (Ctrl-C's
    // KeyboardInterrupt), which is then kept. Python runs them on its main thread alone, so
    // a computation called from another thread leaves the GIL to the others.
    bool Interrupted()
    {
        if (!m_bMain)
            return false;
        py::gil_scoped_acquire held;
        if (PyErr_CheckSignals() == 0)
            return false;
        Keep(std::make_exception_ptr(py::error_already_set()));
        return true;
    }

    // With the GIL held: the first exception is kept and the computation told to stop.
    void Keep(std::exception_ptr e)
    {
        if (!m_stop.exchange(true))
            m_raised = std::move(e);
    }

    py::object m_progress;
    std::mutex& m_turn;
    bool m_bMain = false; // called on Python's main thread
    std::atomic<bool> m_stop{false};
    // Set with the GIL held (from either thread), read after the computation has ended.
    std::exception_ptr m_raised;
    int m_done = -1, m_total = -1;
};

/*
 * Prepares a wall lattice, runs the exact solver on it and words the outcome for the user.
 * LoadExactWalls fills the lattice that RunExact hands to the solver, and ExactFailureText turns
 * the returned code into a message. During the solve, the progress callback only stores numbers in
 * atomics, and a second thread polls them and writes to standard error. That thread lives no
 * longer than one RunExact call.
 */
#include "exact_run.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "view/bmp_reader.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* fp) const { std::fclose(fp); }
};

// Shows the latest stage once a second has passed, redrawn whenever it changes. The
// solver only stores the stage; a ticker thread does the writing, so a long
// factorisation shows too.
class ProgressLine {
public:
    ProgressLine() : m_bTerminal(::isatty(2) == 1)
    {
        // Started in the constructor's body, when the mutex, condition and flags that Tick uses
        // already exist. Without a terminal no thread starts, so redirected output gets no control
        // sequences.
        if (m_bTerminal)
            m_ticker = std::thread([this] { Tick(); });
    }
    ~ProgressLine()
    {
        if (!m_bTerminal)
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the mutex because the ticker's wait reads it under the same lock.
            m_bDone = true;
        }
        m_wake.notify_one();
        // Joining first makes m_bShown safe to read and ensures that nothing is drawn after the
        // line is erased.
        m_ticker.join();
        if (m_bShown)
            std::fprintf(stderr, "\r\033[K");
    }

    void Set(const ExactProgress& p)
    {
        // One number carries the stage: -1 while factorising, otherwise the count of converged
        // states.
        m_code.store(p.stage == ExactProgress::Factorising ? -1 : p.converged);
        m_states.store(p.states);
    }

private:
    void Tick()
    {
        const auto start = std::chrono::steady_clock::now();
        // Matches no stored code, so the first stage seen is drawn, even -1.
        int shown = -2;
        std::unique_lock<std::mutex> lock(m_mutex);
        // A timeout returns false and runs the body, about ten times a second; m_bDone ends the
        // loop at once.
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_bDone; })) {
            if (std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
                continue;
            const int code = m_code.load();
            if (code == shown)
                continue;
            shown = code;
            if (code < 0)
                std::fprintf(stderr, "\r\033[Kveltrim-batch: factorising");
            else
                std::fprintf(stderr, "\r\033[Kveltrim-batch: states converged %d/%d", code, m_states.load());
            std::fflush(stderr);
            m_bShown = true;
        }
    }

    const bool m_bTerminal;
    std::atomic<int> m_code{-1};
    std::atomic<int> m_states{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_bDone = false;
    bool m_bShown = false;
    std::thread m_ticker;
};

} // namespace

bool LoadExactWalls(const std::string& potential, int nSide, LatticeWalls& walls, std::string& message)
{
    walls.side = nSide;
    // All cells start free, which is already the whole result when no picture is named.
    walls.wall.assign(std::size_t(nSide) * std::size_t(nSide), 0);
    if (potential.empty())
        return true;
    // Stays in force if fopen fails, so a file that can't be opened and one that can't be read
    // share the error path below.
    BmpResult result = BmpResult::OpenFailed;
    {
        std::unique_ptr<std::FILE, FileCloser> fp(std::fopen(potential.c_str(), "rb"));
        if (fp)
            result = ReadBmpWallGrid(fp.get(), nSide, walls.wall);
    }
    if (result != BmpResult::Ok) {
        message = BmpErrorMessage(result, potential);
        return false;
    }
    return true;
}

ExactResult RunExact(const LatticeWalls& walls, int nEigen, ExactStates& states)
{
    // Declared before the options whose callback refers to it, so it outlives that callback and
    // clears the terminal line on return.
    ProgressLine line;
    ExactOptions opt;
    opt.states = nEigen;
    opt.progress = [&](const ExactProgress& p) { line.Set(p); };
    return ComputeLowestStates(walls, opt, states);
}

std::string ExactFailureText(ExactResult result)
{
    switch (result) {
    case ExactResult::Ok:
        return std::string();
    case ExactResult::TooManyStates:
        return "more states asked for than the lattice has cells";
    case ExactResult::NoMemory:
        return "not enough memory for the exact solve";
    case ExactResult::NotConverged:
        // Leaves the switch for the final return, which also answers for a value outside the list.
        break;
    }
    return "the exact solve did not converge";
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/exact_solve.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Shows the latest stage once a second has passed, redrawn whenever it changes. The
// solver only stores the stage; a ticker thread does the writing, so a long
// factorisation shows too.
class ProgressLine {
public:
    // The thread starts in the body, when all the members it uses exist. Without a terminal there
    // is no thread, and Set merely stores.
    ProgressLine() : m_bTerminal(::isatty(2) == 1)
    {
        if (m_bTerminal)
            m_ticker = std::thread([this] { Tick(); });
    }
    // Also runs when the solve throws, so the line is cleared before the caller prints its error.
    ~ProgressLine()
    {
        if (!m_bTerminal)
            return;
        {
            // Set under the mutex, so the ticker cannot miss the wake-up between testing the flag
            // and going to sleep.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bDone = true;
        }
        m_wake.notify_one();
        m_ticker.join();
        // Read without the lock, which is fine only after the join.
        if (m_bShown)
            std::fprintf(stderr, "\r\033[K");
    }

    void Set(const veltrim::Progress& p)
    {
        using Stage = veltrim::Progress::Stage;
        // One number carries both stage and count: negative for the two named stages, otherwise
        // the states converged so far. The stores take no lock, so the solver never waits for the
        // terminal.
        m_code.store(p.stage == Stage::Factorising  ? kFactorising
                     : p.stage == Stage::Certifying ? kCertifying
                                                    : p.converged);
        m_states.store(p.states);
    }

    // A line of its own that stays, on a terminal only.
    void Say(const std::string& text)
    {
        if (!m_bTerminal)
            return;
        // The ticker prints while holding this mutex, so the two outputs cannot mix.
        std::lock_guard<std::mutex> lock(m_mutex);
        std::fprintf(stderr, "\r\033[Kveltrim-batch: %s\n", text.c_str());
        std::fflush(stderr);
        // The text has replaced the progress line and ended with a newline, so nothing is left for
        // the destructor to clear.
        m_bShown = false;
    }

private:
    void Tick()
    {
        const auto start = std::chrono::steady_clock::now();
        // Equal to no code, so the first stage is always drawn.
        int shown = -3;
        std::unique_lock<std::mutex> lock(m_mutex);
        // The wait gives up the mutex while asleep and holds it again in the body. It returns
        // false after each 100 ms, which runs the body, and true once m_bDone is set, which ends
        // the loop.
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_bDone; })) {
            if (std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
                continue;
            const int code = m_code.load();
            if (code == shown)
                continue;
            shown = code;
            if (code == kFactorising)
                std::fprintf(stderr, "\r\033[Kveltrim-batch: factorising");
            else if (code == kCertifying)
                std::fprintf(stderr, "\r\033[Kveltrim-batch: certifying: counting the levels below a shift by inertia");
            else
                std::fprintf(stderr, "\r\033[Kveltrim-batch: states converged %d/%d", code, m_states.load());
            std::fflush(stderr);
            m_bShown = true;
        }
    }

    static constexpr int kFactorising = -1;
    static constexpr int kCertifying = -2;
    const bool m_bTerminal;
    // Until the solver first reports, the line reads as factorising.
    std::atomic<int> m_code{kFactorising};
    std::atomic<int> m_states{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_bDone = false;
    bool m_bShown = false;
    std::thread m_ticker;
};

} // namespace

// Half of the machine's memory, and no more than three quarters of what is available now
// (a shared machine's other programs keep theirs).
std::size_t SliceMemory()
{
    const std::size_t physical = std::size_t(sysconf(_SC_PHYS_PAGES)) * std::size_t(sysconf(_SC_PAGE_SIZE));
    std::size_t budget = physical / 2;
    // If the file cannot be opened or has no such line, half of the physical memory stands.
    if (std::FILE* info = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kb = 0;
        while (std::fgets(line, sizeof line, info))
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                // From KiB to bytes, then three quarters: 8 GiB available gives 6 GiB, which wins
                // over the 8 GiB that is half of a 16 GiB machine.
                budget = std::min<std::size_t>(budget, std::size_t(kb) * 1024 / 4 * 3);
                break;
            }
        std::fclose(info);
    }
    return budget;
}

// The options are a copy, so the caller's own progress callback is replaced for this solve only.
// An error from the solver passes through to the caller, with neither certificate nor note
// printed.
veltrim::Spectrum SolveExact(const veltrim::Region& region, const veltrim::Question& question,
                             veltrim::SolveOptions options)
{
    ProgressLine line;
    options.progress = [&](const veltrim::Progress& p) { line.Set(p); };
    veltrim::Spectrum spectrum = veltrim::Solve(region, question, options);
    line.Say(CertificateText(spectrum));
    if (const std::string note = ClusterNote(spectrum); !note.empty())
        line.Say(note);
    return spectrum;
}

std::string CertificateText(const veltrim::Spectrum& spectrum)
{
    const veltrim::Certificate& c = spectrum.certificate;
    char text[200];
    std::snprintf(text, sizeof text, "certified: %d levels below the shift %.10g, as its inertia counts", c.levelsBelow,
                  c.shift);
    return text;
}

// For factorisations and solves the count comes first and the seconds after it.
std::string TimingText(const veltrim::Timing& t)
{
    char text[400];
    std::snprintf(text, sizeof text,
                  "exact timing: analysis %.3f factorisations %d %.3f solves %d %.3f orthogonalisation %.3f "
                  "certificate %.3f write %.3f slices %d peak %.3f",
                  t.analysis, t.factorisations, t.factorisationSeconds, t.solves, t.solveSeconds, t.orthogonalisation,
                  t.certificate, t.write, t.slices, t.peak);
    return text;
}

// The peak of the whole process since it started, so work done before the solve counts too;
// 3145728 KiB gives 3.
double PeakGiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / double(1 << 20); // ru_maxrss is in KiB
}

// Speaks up when the last level is shared by several states and the count asked for cuts through
// them. With 3 states given, 2 copies and 1 beyond, it says that level 3 has 2 copies, 1 of them
// beyond --eigen. Levels count from 1 here, unlike the panels' titles.
std::string ClusterNote(const veltrim::Spectrum& spectrum)
{
    const veltrim::Certificate& c = spectrum.certificate;
    if (c.copiesBeyond == 0)
        return std::string();
    return "note: level " + std::to_string(spectrum.energies.size()) + " has " + std::to_string(c.levelCopies) +
           " copies, " + std::to_string(c.copiesBeyond) +
           " of them beyond --eigen; the states given are some of them, and the certificate's shift lies above all";
}

// What Value() means depends on the cause: a number of states for TooManyStates, bytes for
// NoMemory.
std::string ExactFailureText(const veltrim::Error& error)
{
    if (error.WhatCause() == veltrim::Cause::TooManyStates)
        return "--eigen " + std::to_string(int(error.Value())) + " is more than the " + error.Detail() +
               " free cells of the lattice";
    // Only a positive value can be offered as a budget; without one the general description is
    // used. The shift turns bytes into MiB: 3221225472 becomes 3072M.
    if (error.WhatCause() == veltrim::Cause::NoMemory && error.Value() > 0)
        return "--memory cannot hold one slice (" + error.Detail() + "): the least that would do is --memory " +
               std::to_string(std::size_t(error.Value()) >> 20) + "M";
    return veltrim::Describe(error);
}

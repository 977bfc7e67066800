// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/exact_run.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/import_messages.h"
#include "lattice/bmp_reader.h"

using namespace veltrim::detail;

namespace {

// Shows the latest stage once a second has passed, redrawn whenever it changes. The
// solver only stores the stage; a ticker thread does the writing, so a long
// factorisation shows too.
class ProgressLine {
public:
    ProgressLine() : m_bTerminal(::isatty(2) == 1)
    {
        if (m_bTerminal)
            m_ticker = std::thread([this] { Tick(); });
    }
    ~ProgressLine()
    {
        if (!m_bTerminal)
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bDone = true;
        }
        m_wake.notify_one();
        m_ticker.join();
        if (m_bShown)
            std::fprintf(stderr, "\r\033[K");
    }

    void Set(const ExactProgress& p)
    {
        m_code.store(p.stage == ExactProgress::Factorising  ? kFactorising
                     : p.stage == ExactProgress::Certifying ? kCertifying
                                                            : p.converged);
        m_states.store(p.states);
    }

    // A line of its own that stays, on a terminal only.
    void Say(const std::string& text)
    {
        if (!m_bTerminal)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        std::fprintf(stderr, "\r\033[Kveltrim-batch: %s\n", text.c_str());
        std::fflush(stderr);
        m_bShown = false;
    }

private:
    void Tick()
    {
        const auto start = std::chrono::steady_clock::now();
        int shown = -3;
        std::unique_lock<std::mutex> lock(m_mutex);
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
    std::atomic<int> m_code{kFactorising};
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
    walls.wall.assign(std::size_t(nSide) * std::size_t(nSide), 0);
    if (potential.empty())
        return true;
    BmpFacts facts;
    const BmpResult result = LoadBmpWallGrid(potential, nSide, walls.wall, &facts);
    return !ImportRefused(result, facts, potential, message);
}

ExactResult RunExact(const LatticeWalls& walls, ExactOptions opt, ExactStates& states)
{
    ProgressLine line;
    opt.progress = [&](const ExactProgress& p) { line.Set(p); };
    const ExactResult result = ComputeLowestStates(walls, opt, states);
    if (result == ExactResult::Ok) {
        line.Say(CertificateText(states));
        if (const std::string note = ClusterNote(states); !note.empty())
            line.Say(note);
    }
    return result;
}

void PrintEnergies(const std::string& label, const double* energy, std::size_t count)
{
    std::printf("%s", label.c_str());
    for (std::size_t e = 0; e < count; ++e)
        std::printf(" %.17g", energy[e]);
    std::printf("\n");
}

void PrintExact(const std::vector<double>& energy)
{
    PrintEnergies("exact", energy.data(), energy.size());
}

std::string CertificateText(const ExactStates& states)
{
    const Certificate& c = states.certificate;
    char text[200];
    std::snprintf(text, sizeof text, "certified: %d levels below the shift %.10g, as its inertia counts", c.levelsBelow,
                  EnergyOfLambda(c.shift, states.side));
    return text;
}

std::string ClusterNote(const ExactStates& states)
{
    const Certificate& c = states.certificate;
    if (c.clusterBeyond == 0)
        return std::string();
    return "note: level " + std::to_string(states.states) + " has " + std::to_string(c.clusterCopies) +
           " copies, " + std::to_string(c.clusterBeyond) +
           " of them beyond --eigen; the states given are some of them, and the certificate's shift lies above all";
}

namespace {

std::string Energy(double lambda, int side)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", EnergyOfLambda(lambda, side));
    return text;
}

} // namespace

std::string ExactFailureText(ExactResult result, const ExactStates& states)
{
    switch (result) {
    case ExactResult::Ok:
        return std::string();
    case ExactResult::TooManyStates:
        return "--eigen " + std::to_string(states.states) + " is more than the " + std::to_string(states.freeCells) +
               " free cells of the lattice";
    case ExactResult::NoFreeCell:
        return "the lattice has no free cell: every cell is a wall";
    case ExactResult::NoMemory:
        return "not enough memory for the exact solve";
    case ExactResult::NotCertified: {
        const Certificate& c = states.certificate;
        if (std::isfinite(states.doubtfulEnd))
            return "no certified answer: a level lies too close to the end " + Energy(states.doubtfulEnd, states.side) +
                   " of the range for its count to be trusted; move that end a little";
        if (!states.slices.empty() || c.countBelow == 0)
            return "no certified answer: the slices' counts were not matched by the levels found";
        return "no certified answer: " + std::to_string(c.countBelow) +
               " levels lie below the shift by inertia, the solver found " + std::to_string(c.levelsBelow);
    }
    case ExactResult::NotConverged:
        break;
    case ExactResult::Stopped:
        return "the states could not be written";
    case ExactResult::BadField:
        return "the potential is not a finite number at every cell";
    }
    return "the exact solve did not converge";
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Stopping a computation from another thread: a solve in each of its stages, the slices
// of a spectrum, a factorisation on its own and the steps of a motion end with
// Cause::Stopped (or StopRequest inside the library) once the flag is set, and the next
// computation gives the same bits as one that was never stopped.
#include <veltrim/veltrim.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "exact/problem.h"
#include "exact/shift_solver.h"
#include "lattice/lattice_matrix.h"

namespace {

using Stage = veltrim::Progress::Stage;

// Sets its flag from a thread of its own when asked, and Ask returns once it is set: the
// stop then surely arrives while the computation runs, at the point that asked, and it
// comes from another thread than the one computing.
class Stopper {
public:
    Stopper()
        : m_thread([this] {
              std::unique_lock<std::mutex> lock(m_mutex);
              m_wake.wait(lock, [this] { return m_asked; });
              flag = true;
              m_set = true;
              m_wake.notify_all();
          })
    {
    }
    ~Stopper()
    {
        Ask();
        m_thread.join();
    }
    void Ask()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_asked = true;
        m_wake.notify_all();
        m_wake.wait(lock, [this] { return m_set; });
    }
    std::atomic<bool> flag{false};

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_asked = false, m_set = false;
    std::thread m_thread;
};

// Sets a flag from another thread after a while, for computations that tell nothing.
class LateStopper {
public:
    LateStopper(std::atomic<bool>& flag, std::chrono::milliseconds after)
        : m_thread([&flag, after] {
              std::this_thread::sleep_for(after);
              flag = true;
          })
    {
    }
    ~LateStopper() { m_thread.join(); }

private:
    std::thread m_thread;
};

template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

void ExpectSameBits(const veltrim::Spectrum& a, const veltrim::Spectrum& b)
{
    EXPECT_TRUE(SameBits(a.energies, b.energies));
    EXPECT_TRUE(SameBits(a.residuals, b.residuals));
    EXPECT_TRUE(SameBits(a.states, b.states));
    EXPECT_EQ(a.certificate.countBelow, b.certificate.countBelow);
    EXPECT_EQ(a.certificate.shift, b.certificate.shift);
}

// A square with a block of walls off its centre, so that no level is degenerate by symmetry.
veltrim::Region Holed(int side)
{
    std::vector<std::uint8_t> walls(std::size_t(side) * side, 0);
    for (int r = side / 3; r < side / 2; ++r)
        for (int c = side / 4; c < side / 2 + 3; ++c)
            walls[std::size_t(r) * side + c] = 1;
    return veltrim::Region(side, std::move(walls));
}

veltrim::Cause CauseOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const veltrim::Error& e) {
        return e.WhatCause();
    }
    ADD_FAILURE() << "not stopped";
    return veltrim::Cause::NotConverged;
}

class Stop : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_threads = veltrim::Threads();
        veltrim::UseThreads(4);
    }
    void TearDown() override { veltrim::UseThreads(m_threads); }
    int m_threads = 1;
};

TEST_F(Stop, EndsASolveInEachStageAndTheNextSolveHasTheSameBits)
{
    struct Case {
        const char* name;
        int side;
        veltrim::Question question;
        Stage stage; // the flag is set at the first report of this stage ...
        int after;   // ... with more than this many levels found
    };
    const double many = 250.0; // about 180 levels of the holed square: sliced
    const Case cases[] = {
        {"the first factorisation", 250, veltrim::Question::Lowest(8), Stage::Factorising, -1},
        {"the Lanczos iteration", 250, veltrim::Question::Lowest(8), Stage::Converging, -1},
        {"the certificate's factorisation", 250, veltrim::Question::Lowest(8), Stage::Certifying, -1},
        {"the counts at the ends", 160, veltrim::Question::Below(many), Stage::Factorising, -1},
        {"the slices before they start", 160, veltrim::Question::Below(many), Stage::Converging, -1},
        {"the slices once one is done", 160, veltrim::Question::Between(30.0, many), Stage::Converging, 0},
        {"the slices of many lowest levels", 160, veltrim::Question::Lowest(120), Stage::Converging, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const veltrim::Region region = Holed(c.side);
        const veltrim::Spectrum before = veltrim::Solve(region, c.question);
        {
            Stopper stopper;
            veltrim::SolveOptions options;
            options.stop = &stopper.flag;
            bool bAsked = false;
            options.progress = [&](const veltrim::Progress& p) {
                if (!bAsked && p.stage == c.stage && p.converged > c.after) {
                    bAsked = true;
                    stopper.Ask();
                }
            };
            EXPECT_EQ(CauseOf([&] { veltrim::Solve(region, c.question, options); }), veltrim::Cause::Stopped);
            EXPECT_TRUE(bAsked);
        }
        EXPECT_EQ(veltrim::Threads(), 4);
        ExpectSameBits(veltrim::Solve(region, c.question), before);
    }
}

TEST_F(Stop, AFlagNeverSetChangesNothingAndOneSetBeforeStopsAtOnce)
{
    const veltrim::Region region = Holed(300);
    const veltrim::Question q = veltrim::Question::Lowest(6);
    const veltrim::Spectrum plain = veltrim::Solve(region, q);
    std::atomic<bool> flag{false};
    veltrim::SolveOptions options;
    options.stop = &flag;
    ExpectSameBits(veltrim::Solve(region, q, options), plain);
    flag = true;
    EXPECT_EQ(CauseOf([&] { veltrim::Solve(region, q, options); }), veltrim::Cause::Stopped);
    flag = false;
    ExpectSameBits(veltrim::Solve(region, q, options), plain);
}

// One long factorisation is stopped between its fronts and panels, and the factor made
// afterwards is the one made before.
TEST_F(Stop, EndsOneFactorisationPartWay)
{
    const int side = 1000;
    const std::vector<std::uint8_t> open(std::size_t(side) * side, 0);
    const veltrim::detail::LatticeWalls walls{side, open};
    std::atomic<bool> flag{false};
    const veltrim::detail::PreparedProblem problem(walls, {}, true, &flag);
    std::unique_ptr<veltrim::detail::ShiftSolver> solver = problem.NewSolver<double>();
    std::vector<double> x(std::size_t(problem.Unknowns()), 1.0), before(x.size()), after(x.size());
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(solver->Factorize(0.01));
    const double once = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    solver->Solve(x.data(), before.data());
    // The flag comes during the first factorisation or, on a very slow machine, a later
    // one; either way one ends in a stop, long before all would.
    int made = 0;
    start = std::chrono::steady_clock::now();
    {
        LateStopper stopper(flag, std::chrono::milliseconds(20));
        try {
            for (; made < 100; ++made)
                solver->Factorize(0.01);
        } catch (const veltrim::detail::StopRequest&) {
        }
    }
    EXPECT_LT(made, 100);
    std::printf("a factorisation takes %.3f s; stopped after %d more, %.3f s\n", once, made,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    EXPECT_THROW(solver->Solve(x.data(), after.data()), veltrim::detail::StopRequest);
    flag = false;
    ASSERT_TRUE(solver->Factorize(0.01));
    solver->Solve(x.data(), after.data());
    EXPECT_TRUE(SameBits(before, after));
}

// A step of many substeps stopped part way leaves the state and the time as they were.
TEST_F(Stop, EndsAMotionStepAndLeavesTheStateAsItWas)
{
    const veltrim::Region region = Holed(200);
    const veltrim::Packet packet{0.7, 0.2, 8.0, 5.0, 0.08};
    veltrim::Motion motion(region, packet);
    motion.Advance(0.001);
    const veltrim::WaveFunction start = motion.State();
    const double time = motion.Time();
    const double dt = 2.0; // thousands of products
    {
        std::atomic<bool> flag{false};
        LateStopper stopper(flag, std::chrono::milliseconds(30));
        motion.StopOn(&flag);
        EXPECT_EQ(CauseOf([&] { motion.Advance(dt); }), veltrim::Cause::Stopped);
    }
    motion.StopOn(nullptr);
    EXPECT_TRUE(SameBits(motion.State(), start));
    EXPECT_EQ(motion.Time(), time);

    veltrim::Motion fresh(region, packet);
    fresh.Advance(0.001);
    fresh.Advance(dt);
    motion.Advance(dt);
    EXPECT_TRUE(SameBits(motion.State(), fresh.State()));
    EXPECT_EQ(motion.Time(), fresh.Time());
}

TEST_F(Stop, EvolveTellsItsFramesAndStopsBetweenThem)
{
    const veltrim::Region region = Holed(120);
    const veltrim::WaveFunction psi0 = veltrim::MakePacket(region, {0.3, 0.7, 4.0, -3.0, 0.07});
    const std::vector<double> times = {0.0, 0.01, 0.02, 0.03, 0.04, 0.05};
    std::vector<std::pair<int, int>> told;
    veltrim::MotionOptions options;
    options.progress = [&](int done, int total) { told.emplace_back(done, total); };
    const std::vector<veltrim::WaveFunction> frames = veltrim::Evolve(region, psi0, times, options);
    ASSERT_EQ(told.size(), times.size());
    for (std::size_t i = 0; i < told.size(); ++i)
        EXPECT_EQ(told[i], std::make_pair(int(i) + 1, int(times.size())));

    Stopper stopper;
    options.stop = &stopper.flag;
    options.progress = [&](int done, int) {
        if (done == 2)
            stopper.Ask();
    };
    EXPECT_EQ(CauseOf([&] { veltrim::Evolve(region, psi0, times, options); }), veltrim::Cause::Stopped);
    const std::vector<veltrim::WaveFunction> again = veltrim::Evolve(region, psi0, times);
    ASSERT_EQ(again.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_TRUE(SameBits(again[i], frames[i]));
}

} // namespace

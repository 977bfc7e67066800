// SPDX-License-Identifier: GPL-3.0-or-later
// The worker pool: every slot runs once per call, slot 0 on the caller, the workers on
// threads of their own; indices are handed out once each; sizes can change between
// computations; the thread count from the environment.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "parallel/pool.h"
#include "support/thread_counts.h"

using namespace veltrim::detail;

namespace {

TEST(WorkerPool, EverySlotOnceAndSlotZeroOnTheCaller)
{
    for (int threads : {1, 2, 5}) {
        PoolSize pool(threads);
        for (int width : {1, 2, threads, threads + 3}) {
            std::vector<std::atomic<int>> runs(MAX_THREADS);
            std::vector<std::thread::id> ids(MAX_THREADS);
            auto task = [&](int slot) {
                runs[slot].fetch_add(1);
                ids[slot] = std::this_thread::get_id();
            };
            Workers().Run(width, task);
            const int used = std::min(width, threads);
            std::set<std::thread::id> distinct;
            for (int s = 0; s < MAX_THREADS; ++s) {
                EXPECT_EQ(runs[s].load(), s < used ? 1 : 0) << threads << " threads, width " << width << ", slot " << s;
                if (s < used)
                    distinct.insert(ids[s]);
            }
            EXPECT_EQ(ids[0], std::this_thread::get_id());
            EXPECT_EQ(int(distinct.size()), used);
        }
    }
}

// Shared work: slot 0 always runs, a worker at most once and only while the call lasts.
// After a pause the workers sleep, so most of them come too late and must skip the call
// without touching its (by then finished) task.
TEST(WorkerPool, SharedWorkRunsSlotZeroAndLateWorkersSkip)
{
    PoolSize pool(5);
    for (int round = 0; round < 30; ++round) {
        std::vector<std::atomic<int>> runs(5);
        std::atomic<bool> bOver{false};
        std::atomic<int> afterwards{0};
        auto task = [&](int slot) {
            if (bOver.load())
                afterwards.fetch_add(1);
            runs[slot].fetch_add(1);
        };
        Workers().Share(5, task);
        bOver.store(true);
        EXPECT_EQ(runs[0].load(), 1);
        for (int s = 1; s < 5; ++s)
            EXPECT_LE(runs[s].load(), 1) << "round " << round << ", slot " << s;
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 == 0 ? 5 : 0));
        EXPECT_EQ(afterwards.load(), 0) << "round " << round;
    }
}

TEST(WorkerPool, ParallelForTakesEveryIndexOnceAndRepeatsWithoutLoss)
{
    PoolSize pool(4);
    for (int count : {0, 1, 3, 4, 5, 1000}) {
        for (int round = 0; round < 50; ++round) {
            std::vector<std::atomic<int>> seen(count);
            ParallelFor(count, 4, [&](int slot, int i) {
                ASSERT_GE(slot, 0);
                ASSERT_LT(slot, 4);
                seen[i].fetch_add(1);
            });
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(seen[i].load(), 1) << "count " << count << ", round " << round << ", index " << i;
        }
    }
}

// A task that asks the pool for more work gets it done on its own thread.
TEST(WorkerPool, ACallFromInsideATaskRunsInline)
{
    PoolSize pool(4);
    std::atomic<int> inner{0};
    std::atomic<int> foreign{0};
    auto task = [&](int) {
        const std::thread::id self = std::this_thread::get_id();
        ParallelFor(8, 4, [&](int slot, int) {
            inner.fetch_add(1);
            foreign += slot != 0 || std::this_thread::get_id() != self;
        });
    };
    Workers().Run(4, task);
    EXPECT_EQ(inner.load(), 4 * 8);
    EXPECT_EQ(foreign.load(), 0);
}

// Tasks side by side that each lead a team: the pool's threads are shared out among the
// slots, each task's kernels run on its own team (every index once, on threads of no other
// team), and a kernel inside a team's kernel runs inline. With a slot for every thread
// there are no teams: the tasks' kernels run inline. The program's pool is back after.
TEST(WorkerPool, TeamsShareOutThePoolsThreads)
{
    PoolSize pool(7);
    for (const int width : {1, 2, 3, 7}) {
        SCOPED_TRACE(width);
        std::atomic<int> indices{0}, nested{0};
        std::vector<std::atomic<int>> sizes(7);
        ParallelTeams(12, width, [&](int slot, int) {
            WorkerPool& team = Workers();
            sizes[std::size_t(slot)] = team.Threads();
            std::vector<std::atomic<int>> seen(64);
            ParallelFor(64, team.Threads(), [&](int, int i) {
                seen[std::size_t(i)].fetch_add(1);
                nested += &Workers() == &team ? 0 : 1;
                ParallelFor(4, 4, [&](int inner, int) { nested += inner; });
            });
            for (auto& s : seen)
                indices += s.load() == 1 ? 0 : 1;
        });
        EXPECT_EQ(indices.load(), 0);
        EXPECT_EQ(nested.load(), 0);
        // A slot that came late for the shared work has no task, and its team none to show.
        for (int s = 0; s < width; ++s) {
            const int size = sizes[std::size_t(s)].load();
            if (width == 1 || width == 7)
                EXPECT_TRUE(size == 0 || size == 7) << s;
            else
                EXPECT_TRUE(size == 0 || size == 7 / width || size == 7 / width + 1) << s << ": " << size;
        }
        EXPECT_EQ(Workers().Threads(), 7);
    }
}

// Kept awake, the workers spin between kernels instead of sleeping; the pool must still
// hand out all work, and must still stop and restart while a guard is held.
TEST(WorkerPool, AwakeWorkersRunEveryKernelAndStillStop)
{
    AwakeWorkers outer;
    for (int threads : {2, 5}) {
        PoolSize pool(threads);
        AwakeWorkers inner;
        for (int round = 0; round < 200; ++round) {
            std::vector<std::atomic<int>> seen(64);
            ParallelFor(64, threads, [&](int, int i) { seen[i].fetch_add(1); });
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(seen[i].load(), 1) << threads << " threads, round " << round << ", index " << i;
        }
    }
}

// A body that throws, on a worker or on the caller, ends the hand-out: its exception
// reaches the caller once every slot is back, and the pool runs the next call whole.
TEST(WorkerPool, ParallelForHandsABodysExceptionToTheCaller)
{
    struct Thrown {
        int index;
    };
    for (int threads : {1, 4}) {
        PoolSize pool(threads);
        for (const int bad : {0, 37, 199}) {
            std::atomic<int> ran{0};
            bool bCaught = false;
            try {
                ParallelFor(200, threads, [&](int, int i) {
                    if (i == bad)
                        throw Thrown{i};
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                    ran.fetch_add(1);
                });
            } catch (const Thrown& t) {
                bCaught = t.index == bad;
            }
            EXPECT_TRUE(bCaught) << threads << " threads, index " << bad;
            EXPECT_LE(ran.load(), 199);
            if (threads == 1) { // in order, and none after the throw
                EXPECT_EQ(ran.load(), bad);
            }
            std::vector<std::atomic<int>> seen(64);
            ParallelFor(64, threads, [&](int, int i) { seen[i].fetch_add(1); });
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(seen[i].load(), 1) << threads << " threads, index " << i;
        }
    }
}

TEST(WorkerPool, SlotsForKeepsSmallWorkOnFewThreads)
{
    PoolSize pool(8);
    EXPECT_EQ(SlotsFor(0, 100), 1);
    EXPECT_EQ(SlotsFor(99, 100), 1);
    EXPECT_EQ(SlotsFor(350, 100), 3);
    EXPECT_EQ(SlotsFor(100000, 100), 8);
}

class ThreadsVariable : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* v = std::getenv("VELTRIM_THREADS"))
            m_saved = v;
    }
    void TearDown() override
    {
        if (m_saved)
            setenv("VELTRIM_THREADS", m_saved->c_str(), 1);
        else
            unsetenv("VELTRIM_THREADS");
    }
    std::optional<std::string> m_saved;
};

TEST_F(ThreadsVariable, WholeNumbersInRangeOnly)
{
    const struct {
        const char* text;
        int threads;
    } cases[] = {{"1", 1}, {"7", 7}, {"64", 64}, {"0", 0}, {"65", 0}, {"-2", 0},
                 {"3x", 0}, {"", 0},  {" 4", 4}, {"abc", 0}, {"99999999999999999999", 0}};
    for (const auto& c : cases) {
        setenv("VELTRIM_THREADS", c.text, 1);
        EXPECT_EQ(ThreadsFromEnvironment(), c.threads) << "'" << c.text << "'";
    }
    unsetenv("VELTRIM_THREADS");
    const int hw = int(std::thread::hardware_concurrency());
    EXPECT_EQ(ThreadsFromEnvironment(), hw < 1 ? 1 : std::min(hw, MAX_THREADS));
}

} // namespace

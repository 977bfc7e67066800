// SPDX-License-Identifier: GPL-3.0-or-later
// The crew of worker threads that share the work inside one kernel call. The interface
// thread calls a kernel, the kernel hands slices of its work to the workers and takes
// slot 0 itself, and the call returns only when every slice is done: outside a kernel
// call every worker is idle (blocked on its condition variable, or spinning briefly while
// it waits for the next kernel), so nothing ever runs beside a handler or the message pump. Each output element is computed by one slot with the
// same operations as on one thread, so the results do not depend on the thread count.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace veltrim::detail {

// Threads a pool can have, the calling thread included. Kernels keep fixed work storage
// for each slot, so this bounds their memory; more hardware threads are left unused.
constexpr int MAX_THREADS = 64;

class WorkerPool {
public:
    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool() { Start(1); }

    // threads - 1 workers beside the calling thread (1: none, the plain single-thread
    // program). Creates or ends threads, so it is called only while no kernel runs:
    // at start-up, and by tests between computations.
    void Start(int threads);
    int Threads() const { return m_threads; }

    // While more Awake() than Asleep() calls were made, idle workers keep spinning for up
    // to 50 ms between kernels instead of 1 ms, so each kernel starts at once. For
    // computations that call many short kernels in a row with a little serial work
    // between them, where waking blocked workers would take longer than the kernels; they
    // burn the idle cores meanwhile.
    void Awake() { m_awake.fetch_add(1); }
    void Asleep() { m_awake.fetch_sub(1); }

    // Runs task(slot) for slot = 0 ... width - 1, slot 0 on the calling thread, the rest
    // on workers 1 ... width - 1, and returns when all have returned. width is capped
    // to the pool's size; 1 runs task(0) alone, and so does a call made from inside a
    // task (the workers are taken then). Nothing is allocated.
    template <class Task>
    void Run(int width, Task& task)
    {
        Call(width, task, false);
    }

    // The same for work that any number of slots can share, such as indices handed out
    // by a TaskCounter: slot 0 runs on the calling thread, and the workers that arrive
    // before it returns join in, while those that arrive later skip the call. A worker
    // that is slow to wake, or whose core the machine lends to another program for a
    // while, then never holds up a kernel whose work the others have done.
    template <class Task>
    void Share(int width, Task& task)
    {
        Call(width, task, true);
    }

private:
    using Job = void (*)(void*, int);

    template <class Task>
    void Call(int width, Task& task, bool bShared)
    {
        if (width > m_threads)
            width = m_threads;
        if (width <= 1 || m_running.load(std::memory_order_relaxed)) {
            task(0);
            return;
        }
        Dispatch(width, [](void* ctx, int slot) { (*static_cast<Task*>(ctx))(slot); }, &task, bShared);
    }

    void Dispatch(int width, Job job, void* ctx, bool bShared);
    bool Enter(unsigned ticket);
    void Serve(int slot, unsigned seen);

    // A thread that waits: it looks at its flag for a while, then sleeps on the condition
    // variable, saying so in `asleep`, so that a waker takes the mutex only when needed.
    struct alignas(64) Sleeper {
        std::atomic<bool> asleep{false};
        std::mutex mutex;
        std::condition_variable wake;
    };
    template <class Ready>
    void Await(Sleeper& s, Ready ready);
    static void Wake(Sleeper& s);

    // What a worker is told: a new ticket means "run the job in slot"; the job and its
    // context are written before the ticket is stored and read after it is seen.
    struct Mailbox {
        std::atomic<unsigned> ticket{0};
        Sleeper sleeper;
    };

    int m_threads = 1;
    // Slots of the job in hand. Atomic, as is m_stop: a worker that arrives late for shared
    // work reads them while the calling thread may already set up the next job.
    std::atomic<int> m_width{0};
    std::atomic<bool> m_running{false};
    std::atomic<int> m_awake{0};
    Job m_job = nullptr;
    void* m_ctx = nullptr;
    std::atomic<bool> m_stop{false};
    unsigned m_issued = 0;
    Mailbox m_mail[MAX_THREADS];
    // Who may still start the job in hand: its ticket (the high half), whether workers
    // may still join it (OPEN), and how many have (the bits below OPEN). The calling
    // thread closes it for shared work once its own slot is done.
    static constexpr std::uint64_t OPEN = 1u << 31;
    alignas(64) std::atomic<std::uint64_t> m_gate{0};
    alignas(64) std::atomic<unsigned> m_left{0}; // workers that have finished the job in hand
    Sleeper m_caller; // the calling thread, waiting for the last slice
    std::thread m_workers[MAX_THREADS];
};

// The program's one pool (a single-thread pool until Start is called), or on a thread
// that leads a team (TeamScope) and on that team's workers, the team's pool.
WorkerPool& Workers();

// Makes `team` the pool that Workers() gives this thread for a scope: tasks of a wider
// pool that each lead a few threads of their own.
class TeamScope {
public:
    explicit TeamScope(WorkerPool& team);
    ~TeamScope();
    TeamScope(const TeamScope&) = delete;
    TeamScope& operator=(const TeamScope&) = delete;

private:
    WorkerPool* m_outer;
};

// Keeps the program's pool awake for a scope.
class AwakeWorkers {
public:
    AwakeWorkers() { Workers().Awake(); }
    ~AwakeWorkers() { Workers().Asleep(); }
    AwakeWorkers(const AwakeWorkers&) = delete;
    AwakeWorkers& operator=(const AwakeWorkers&) = delete;
};

// The machine's hardware threads, at least 1 and at most MAX_THREADS.
int HardwareThreads();

// Threads asked for by VELTRIM_THREADS (a whole number from 1 to MAX_THREADS), else
// HardwareThreads(). 0 when VELTRIM_THREADS is set but not such a number.
int ThreadsFromEnvironment();

// Hands out the indices 0 ... count - 1 one at a time, in order, to whichever slot asks
// first: the slots that run fast take more, so a preempted core does not hold up the rest.
class TaskCounter {
public:
    explicit TaskCounter(int count) : m_count(count) {}
    // The next index, or -1 when all are taken.
    int Next()
    {
        const int i = m_next.fetch_add(1, std::memory_order_relaxed);
        return i < m_count ? i : -1;
    }

private:
    const int m_count;
    alignas(64) std::atomic<int> m_next{0};
};

// body(slot, i) for i = 0 ... count - 1 on up to `width` slots, each index once. An
// exception thrown by a body (a stop request, say) ends the hand-out: the indices not yet
// started are skipped, and once every slot has returned the first exception is thrown on
// the calling thread, so that no worker unwinds into the pool.
template <class Body>
void ParallelFor(int count, int width, Body&& body)
{
    TaskCounter tasks(count);
    std::atomic<bool> bFailed{false};
    std::exception_ptr failure;
    auto task = [&](int slot) {
        try {
            for (int i = tasks.Next(); i >= 0 && !bFailed.load(std::memory_order_relaxed); i = tasks.Next())
                body(slot, i);
        } catch (...) {
            if (!bFailed.exchange(true))
                failure = std::current_exception();
        }
    };
    Workers().Share(width < count ? width : count, task);
    if (failure)
        std::rethrow_exception(failure);
}

// ParallelFor for tasks that are themselves computations on the pool: body(slot, i) on up
// to `width` slots, the pool's threads beyond them shared out among the slots, so that
// the kernels a task calls run on its slot's team. The teams' sizes change no result
// where the kernels give the same bits for any thread count.
template <class Body>
void ParallelTeams(int count, int width, Body&& body)
{
    const int threads = Workers().Threads();
    if (width > count)
        width = count;
    if (width <= 1 || threads <= width) {
        ParallelFor(count, width, body);
        return;
    }
    std::vector<std::unique_ptr<WorkerPool>> teams;
    for (int t = 0; t < width; ++t) {
        teams.push_back(std::make_unique<WorkerPool>());
        // Not kept awake: spinning between a slice's kernels gained no time at N = 600 and
        // cost a fifth more processor time.
        teams.back()->Start(threads / width + (t < threads % width ? 1 : 0));
    }
    ParallelFor(count, width, [&](int slot, int i) {
        TeamScope scope(*teams[std::size_t(slot)]);
        body(slot, i);
    });
}

// How many slots a kernel gives `work` units when one slot should get at least `grain`:
// small problems stay on fewer threads, or on the calling thread alone, where waking
// workers would cost more than it saves.
inline int SlotsFor(long work, long grain)
{
    const long want = grain > 0 ? work / grain : work;
    const int threads = Workers().Threads();
    return want < 1 ? 1 : want < threads ? int(want) : threads;
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "parallel/pool.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace veltrim::detail {

namespace {

// A worker that has just finished keeps looking for its next slice this long before it
// blocks: the kernels of one pass follow each other within a millisecond or so, and a
// blocked worker takes a system call and a wake-up to start again. After a computation
// every worker is asleep within this time.
constexpr auto SPIN_TIME = std::chrono::microseconds(1000);

// The same while the pool is kept awake: long enough to bridge any serial step between
// the kernels of an exact solve, short enough that a long pause (a slow terminal, say)
// sends the workers to sleep.
constexpr auto AWAKE_SPIN = std::chrono::milliseconds(50);

// The team whose pool Workers() gives this thread; null: the program's pool.
thread_local WorkerPool* t_team = nullptr;

inline void Relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace

// Spins, then sleeps, until ready(). The sleeper announces itself before it looks at
// the flag once more, and the waker stores the flag before it looks for a sleeper (both
// sequentially consistent), so one of them always sees the other: no wake-up is lost.
template <class Ready>
void WorkerPool::Await(Sleeper& s, Ready ready)
{
    const auto start = std::chrono::steady_clock::now();
    for (int spin = 1;; ++spin) {
        if (ready())
            return;
        Relax();
        if (spin % 64 == 0) {
            const auto spun = std::chrono::steady_clock::now() - start;
            if (spun > SPIN_TIME && (m_awake.load(std::memory_order_relaxed) == 0 || spun > AWAKE_SPIN))
                break;
        }
    }
    std::unique_lock<std::mutex> lock(s.mutex);
    s.asleep.store(true);
    while (!ready())
        s.wake.wait(lock);
    s.asleep.store(false, std::memory_order_relaxed);
}

void WorkerPool::Wake(Sleeper& s)
{
    if (s.asleep.load()) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.wake.notify_one();
    }
}

void WorkerPool::Start(int threads)
{
    if (threads < 1)
        threads = 1;
    if (threads > MAX_THREADS)
        threads = MAX_THREADS;
    if (m_threads > 1) {
        m_stop = true;
        ++m_issued;
        for (int w = 1; w < m_threads; ++w) {
            m_mail[w].ticket.store(m_issued);
            Wake(m_mail[w].sleeper);
        }
        for (int w = 1; w < m_threads; ++w)
            m_workers[w].join();
        m_stop = false;
    }
    m_threads = threads;
    for (int w = 1; w < m_threads; ++w) {
        m_mail[w].ticket.store(m_issued); // a mailbox unused so far holds an older ticket
        m_workers[w] = std::thread(&WorkerPool::Serve, this, w, m_issued);
    }
}

// The sleeping workers are woken along a tree, slot w waking 2w and 2w + 1, so the
// calling thread makes one wake-up call instead of one per worker. The tickets go out
// from the last slot to the first: a worker's ticket is stored before its waker's.
void WorkerPool::Dispatch(int width, Job job, void* ctx, bool bShared)
{
    m_running.store(true, std::memory_order_relaxed);
    m_job = job;
    m_ctx = ctx;
    m_width.store(width, std::memory_order_relaxed);
    ++m_issued;
    m_left.store(0);
    m_gate.store(std::uint64_t(m_issued) << 32 | OPEN);
    for (int w = width - 1; w >= 1; --w)
        m_mail[w].ticket.store(m_issued);
    Wake(m_mail[1].sleeper);
    job(ctx, 0);
    // Every worker must run an unshared job; shared work waits only for those that
    // joined before the gate closed.
    unsigned joined = unsigned(width - 1);
    if (bShared)
        joined = unsigned(m_gate.fetch_and(~OPEN) & (OPEN - 1));
    Await(m_caller, [&] { return m_left.load() == joined; });
    m_running.store(false, std::memory_order_relaxed);
}

// A worker may start the job of `ticket` while that job is the one in hand and open. The
// job and its context stay valid until every worker that got in has left.
bool WorkerPool::Enter(unsigned ticket)
{
    std::uint64_t gate = m_gate.load();
    for (;;) {
        if (unsigned(gate >> 32) != ticket || !(gate & OPEN))
            return false;
        if (m_gate.compare_exchange_weak(gate, gate + 1))
            return true;
    }
}

// `seen` is the last ticket issued before the worker was made, so a job dispatched before
// the thread gets going is not taken for an old one.
void WorkerPool::Serve(int slot, unsigned seen)
{
    // A kernel called inside a job runs on this thread alone, as the pool is taken.
    t_team = this;
    Mailbox& mail = m_mail[slot];
    for (;;) {
        Await(mail.sleeper, [&] { return mail.ticket.load() != seen; });
        seen = mail.ticket.load();
        if (m_stop)
            return;
        for (int child = 2 * slot; child <= 2 * slot + 1 && child < m_width.load(std::memory_order_relaxed); ++child)
            Wake(m_mail[child].sleeper);
        if (!Enter(seen))
            continue; // shared work the others have finished already
        m_job(m_ctx, slot);
        m_left.fetch_add(1);
        Wake(m_caller);
    }
}

WorkerPool& Workers()
{
    static WorkerPool pool;
    return t_team ? *t_team : pool;
}

TeamScope::TeamScope(WorkerPool& team) : m_outer(t_team)
{
    t_team = &team;
}

TeamScope::~TeamScope()
{
    t_team = m_outer;
}

int HardwareThreads()
{
    const unsigned hw = std::thread::hardware_concurrency();
    return hw == 0 ? 1 : hw > unsigned(MAX_THREADS) ? MAX_THREADS : int(hw);
}

int ThreadsFromEnvironment()
{
    const char* text = std::getenv("VELTRIM_THREADS");
    if (!text)
        return HardwareThreads();
    char* end = nullptr;
    errno = 0;
    const long t = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || t < 1 || t > MAX_THREADS)
        return 0;
    return int(t);
}

} // namespace veltrim::detail

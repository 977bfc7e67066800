#include "solver/pool.h"

#include <cerrno>
#include <cstdlib>

namespace {

// A worker that has just finished keeps looking for its next slice this many times
// (some tens of microseconds) before it blocks: the kernels of one pass follow each other
// closely, and a blocked worker takes a system call and a wake-up to start again.
constexpr int SPINS = 2000;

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
    for (int spin = 0; spin < SPINS; ++spin) {
        if (ready())
            return;
        Relax();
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

void WorkerPool::Dispatch(int width, Job job, void* ctx)
{
    m_job = job;
    m_ctx = ctx;
    m_pending.store(width - 1);
    ++m_issued;
    for (int w = 1; w < width; ++w) {
        m_mail[w].ticket.store(m_issued);
        Wake(m_mail[w].sleeper);
    }
    job(ctx, 0);
    Await(m_caller, [this] { return m_pending.load() == 0; });
}

// `seen` is the last ticket issued before the worker was made, so a job dispatched before
// the thread gets going is not taken for an old one.
void WorkerPool::Serve(int slot, unsigned seen)
{
    Mailbox& mail = m_mail[slot];
    for (;;) {
        Await(mail.sleeper, [&] { return mail.ticket.load() != seen; });
        seen = mail.ticket.load();
        if (m_stop)
            return;
        m_job(m_ctx, slot);
        if (m_pending.fetch_sub(1) == 1)
            Wake(m_caller);
    }
}

WorkerPool& Workers()
{
    static WorkerPool pool;
    return pool;
}

int ThreadsFromEnvironment()
{
    if (const char* text = std::getenv("VELTRIM_THREADS")) {
        char* end = nullptr;
        errno = 0;
        const long t = std::strtol(text, &end, 10);
        if (errno != 0 || end == text || *end != '\0' || t < 1 || t > MAX_THREADS)
            return 0;
        return int(t);
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw == 0 ? 1 : hw > unsigned(MAX_THREADS) ? MAX_THREADS : int(hw);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/temp_files.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace veltrim::detail {

namespace {

// More than any run keeps open at once: the outputs of veltrim-batch are a handful.
constexpr int kSlots = 64;

enum SlotState : int {
    kFree, // no name
    kBusy, // its thread is in a section: making, renaming or removing the file
    kLive, // the file of that name exists (as far as this program knows)
};

struct Slot {
    std::atomic<int> state{kFree};
    char name[PATH_MAX];
};

Slot g_slots[kSlots];
std::atomic<bool> g_closing{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler may use only lock-free atomics");

// Every asynchronous signal held back on this thread while the table and the file
// system are out of step; those a fault raises on the spot cannot be held back.
class QuietSection {
public:
    QuietSection()
    {
        sigset_t all;
        sigfillset(&all);
        for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
            sigdelset(&all, s);
        ::pthread_sigmask(SIG_BLOCK, &all, &m_old);
    }
    ~QuietSection() { ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }
    QuietSection(const QuietSection&) = delete;
    QuietSection& operator=(const QuietSection&) = delete;

private:
    sigset_t m_old;
};

double Seconds(const timespec& from)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec - from.tv_sec) + 1e-9 * double(now.tv_nsec - from.tv_nsec);
}

// The program is ending by a signal whose handler runs on another thread: a moment for
// it to finish, as nothing new may be made meanwhile.
void AwaitTheEnd()
{
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const timespec pause{0, 10 * 1000 * 1000};
    while (Seconds(start) < 5.0)
        ::nanosleep(&pause, nullptr);
}

} // namespace

int TempFile::Make(const std::string& pattern)
{
    Remove();
    m_name = pattern;
    int fd = -1, err = 0;
    bool bClosing = false;
    {
        const QuietSection quiet;
        for (int i = 0; i < kSlots && m_name.size() < sizeof g_slots[i].name; ++i) {
            int expected = kFree;
            if (g_slots[i].state.compare_exchange_strong(expected, kBusy)) {
                m_slot = i;
                break;
            }
        }
        // After the slot is taken: a handler that began before sees it busy and waits,
        // one that begins after it has been looked at is seen here.
        bClosing = g_closing.load();
        if (!bClosing) {
            fd = ::mkostemp(m_name.data(), O_CLOEXEC);
            err = errno;
        }
        if (m_slot >= 0) {
            if (fd >= 0)
                std::memcpy(g_slots[m_slot].name, m_name.c_str(), m_name.size() + 1);
            g_slots[m_slot].state.store(fd >= 0 ? kLive : kFree);
        }
    }
    if (fd < 0) {
        m_name.clear();
        m_slot = -1;
        if (bClosing) {
            AwaitTheEnd();
            err = ECANCELED;
        }
        errno = err;
    }
    return fd;
}

int TempFile::RenameTo(const std::string& target)
{
    if (m_name.empty())
        return ENOENT;
    int err = 0;
    {
        const QuietSection quiet;
        if (m_slot >= 0)
            g_slots[m_slot].state.store(kBusy);
        if (std::rename(m_name.c_str(), target.c_str()) != 0)
            err = errno;
        if (m_slot >= 0)
            g_slots[m_slot].state.store(err ? kLive : kFree);
    }
    if (!err) {
        m_name.clear();
        m_slot = -1;
    }
    return err;
}

void TempFile::Remove()
{
    if (m_name.empty())
        return;
    {
        const QuietSection quiet;
        if (m_slot >= 0)
            g_slots[m_slot].state.store(kBusy);
        ::unlink(m_name.c_str());
        if (m_slot >= 0)
            g_slots[m_slot].state.store(kFree);
    }
    m_name.clear();
    m_slot = -1;
}

void RemoveTemporaryFiles() noexcept
{
    const int saved = errno;
    g_closing.store(true);
    for (Slot& slot : g_slots) {
        int state = slot.state.load();
        if (state == kBusy) {
            // Another thread's section: a system call or two, not waited for past a second.
            timespec start{};
            ::clock_gettime(CLOCK_MONOTONIC, &start);
            while ((state = slot.state.load()) == kBusy && Seconds(start) < 1.0) {
            }
        }
        if (state == kLive)
            ::unlink(slot.name);
    }
    errno = saved;
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "veltrim/formats.h"

namespace {

// Written whole by one write(2) from the handler, which may use nothing else of the
// program's; a terminal's progress line is cleared first.
struct Stop {
    int signal;
    const char* line;
};
constexpr Stop kStops[] = {
    {SIGINT, "veltrim-batch: stopped by SIGINT; unfinished outputs removed, finished ones kept\n"},
    {SIGTERM, "veltrim-batch: stopped by SIGTERM; unfinished outputs removed, finished ones kept\n"},
    {SIGHUP, "veltrim-batch: stopped by SIGHUP; unfinished outputs removed, finished ones kept\n"},
};
constexpr char kClearLine[] = "\r\033[K";
bool g_bTerminal = false;
std::atomic<bool> g_bStopping{false};

void Stopped(int sig)
{
    // Two signals at once on two threads: the first ends the run, the second waits for it.
    if (g_bStopping.exchange(true)) {
        for (;;)
            ::pause();
    }
    veltrim::RemoveUnfinishedOutputs();
    for (const Stop& stop : kStops)
        if (stop.signal == sig) {
            if (g_bTerminal)
                (void)!::write(STDERR_FILENO, kClearLine, sizeof kClearLine - 1);
            (void)!::write(STDERR_FILENO, stop.line, std::strlen(stop.line));
        }
    // Ended by the signal itself: its default action, no longer held back on this thread.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(sig, &plain, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
}

} // namespace

void HandleStopSignals()
{
    g_bTerminal = ::isatty(STDERR_FILENO) == 1;
    struct sigaction handler {};
    handler.sa_handler = Stopped;
    // One handler at a time on a thread: a second signal waits for the first's end.
    sigemptyset(&handler.sa_mask);
    for (const Stop& stop : kStops)
        sigaddset(&handler.sa_mask, stop.signal);
    for (const Stop& stop : kStops) {
        struct sigaction was {};
        if (::sigaction(stop.signal, nullptr, &was) == 0 && was.sa_handler == SIG_IGN)
            continue;
        ::sigaction(stop.signal, &handler, nullptr);
    }
}

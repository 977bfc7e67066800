// SPDX-License-Identifier: GPL-3.0-or-later
// veltrim-batch: one computation of the program without its window, chosen by the
// command line: the window's iteration through the very same view on the headless host,
// the exact states, the joining of slices' reports, a motion, or the butterfly. Each is a
// run of its own (iterate_run, exact_run, merge_run, evolve_run, butterfly_run); here the
// line is read and the run is chosen.
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "cli/butterfly_run.h"
#include "cli/evolve_run.h"
#include "cli/exact_run.h"
#include "cli/exit_status.h"
#include "cli/iterate_run.h"
#include "cli/merge_run.h"
#include "cli/options.h"
#include "cli/qt_messages.h"
#include "cli/qt_session.h"
#include "cli/run_outputs.h"
#include "cli/stop_signals.h"
#include "veltrim/exact.h"
#include "veltrim/version.h"

namespace {

int RunMode(const BatchOptions& opt, RunOutputs& outputs)
{
    // Joining reports draws nothing; every other run needs Qt for its text and pictures,
    // and proving them again for the lattice's potential.
    if (opt.mode == BatchMode::Merge && !opt.merge.bVerify)
        return RunMerge(opt, outputs);
    const QtSession qt;
    switch (opt.mode) {
    case BatchMode::Merge:
        return RunMerge(opt, outputs);
    case BatchMode::Evolve:
        return RunEvolve(opt, outputs);
    case BatchMode::Butterfly:
        return RunButterfly(opt, outputs);
    case BatchMode::Exact:
        return RunExact(opt, outputs);
    default:
        return RunIterate(opt, outputs);
    }
}

// Whether the reader of standard output's pipe (or socket) has gone.
bool ReaderGone()
{
    pollfd p{STDOUT_FILENO, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
}

// The lines the run printed, once it has ended. A reader that stopped early (head -1)
// ends the lines only. With nothing else asked for the run ends as a pipe's writer
// conventionally does, quietly by SIGPIPE; else that is a line of its own and exit 1, the
// other outputs having been written.
int LinesWritten(int status, bool bOtherOutputs)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    const bool bGone = ReaderGone();
    if (bGone && !bOtherOutputs) {
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    std::fprintf(stderr, "veltrim-batch: the lines on standard output were cut off: %s\n",
                 bGone ? "its reader has gone" : "it could not be written");
    return status == 0 ? 1 : status;
}

} // namespace

int main(int argc, char** argv)
{
    // A reader that stops early closes a pipe: that ends the output it reads, never the
    // run, whose other outputs are still to be written (EPIPE instead of SIGPIPE).
    std::signal(SIGPIPE, SIG_IGN);
    HandleStopSignals();
    CatchQtMessages();
    BatchOptions opt;
    std::string error;
    if (!ParseBatchOptions(argc, argv, opt, error))
        return UsageError(error);
    if (opt.mode == BatchMode::Help) {
        std::fputs(kBatchHelp, stdout);
        return LinesWritten(0, false);
    }
    if (opt.mode == BatchMode::Version) {
        std::printf("veltrim-batch %s (%s)\n", VELTRIM_VERSION_STRING, VELTRIM_VERSION_LINE);
        return 0;
    }
    int threads = opt.common.nThreads;
    if (threads == 0 && (threads = veltrim::ThreadsFromEnvironment()) == 0)
        return UsageError("VELTRIM_THREADS must be a whole number from 1 to " + std::to_string(veltrim::kMaxThreads));
    // Every output is checked before anything is computed, so a mistyped folder fails
    // at once; once the run has ended each is written.
    RunOutputs outputs(RunOutputsOf(opt.common.outputs));
    if (!outputs.Check())
        return 1;
    outputs.SetStandardOutputAside();
    veltrim::UseThreads(threads);
    return LinesWritten(RunMode(opt, outputs), !RunOutputsOf(opt.common.outputs).empty());
}

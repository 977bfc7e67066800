// SPDX-License-Identifier: GPL-3.0-or-later
// veltrim-batch: one computation of the program without its window, chosen by the
// command line: the window's iteration through the very same view on the headless host,
// the exact states, the joining of slices' reports, or a motion. Each is a run of its own
// (iterate_run, exact_run, merge_run, evolve_run); here the line is read and the run is
// chosen.
#include <cstdio>
#include <string>

#include "cli/evolve_run.h"
#include "cli/exact_run.h"
#include "cli/exit_status.h"
#include "cli/iterate_run.h"
#include "cli/merge_run.h"
#include "cli/options.h"
#include "cli/qt_session.h"
#include "cli/run_outputs.h"
#include "veltrim/exact.h"
#include "veltrim/version.h"

int main(int argc, char** argv)
{
    BatchOptions opt;
    std::string error;
    if (!ParseBatchOptions(argc, argv, opt, error))
        return UsageError(error);
    if (opt.mode == BatchMode::Help) {
        std::fputs(kBatchHelp, stdout);
        return 0;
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
    // Joining reports draws nothing; every other run needs Qt for its text and pictures.
    if (opt.mode == BatchMode::Merge)
        return RunMerge(opt.merge, outputs);
    const QtSession qt;
    switch (opt.mode) {
    case BatchMode::Evolve:
        return RunEvolve(opt, outputs);
    case BatchMode::Exact:
        return RunExact(opt, outputs);
    default:
        return RunIterate(opt, outputs);
    }
}

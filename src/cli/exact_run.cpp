// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/exact_run.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "cli/batch_file.h"
#include "cli/batch_window.h"
#include "cli/energy_lines.h"
#include "cli/exact_picture.h"
#include "cli/exact_solve.h"
#include "cli/exit_status.h"
#include "cli/iterate_run.h"
#include "cli/magnetic_field.h"
#include "cli/potential_field.h"
#include "cli/png_file.h"
#include "cli/run_outputs.h"
#include "cli/run_report.h"
#include "cli/run_results.h"
#include "cli/statistics_plot.h"
#include "cli/walls_import.h"
#include "veltrim/formats.h"

namespace {

using Clock = std::chrono::steady_clock;

// The question as the library asks it.
veltrim::Question QuestionOf(const ExactRequest& request)
{
    switch (request.question) {
    case ExactQuestion::Slice:
        return veltrim::Question::Between(request.from, request.below);
    case ExactQuestion::Below:
        return veltrim::Question::Below(request.below);
    case ExactQuestion::Lowest:
        break;
    }
    return veltrim::Question::Lowest(request.nStates);
}

// The solve on run.region, its lines on stdout (and with --timing on stderr), and the
// level statistics when they are asked for. The exit status.
int Solve(const BatchOptions& opt, const RunOutputs& outputs, veltrim::NpyStream& npy, ExactRunResult& run)
{
    const CommonOptions& common = opt.common;
    veltrim::SolveOptions so;
    so.memoryBytes = opt.exact.memoryBytes ? opt.exact.memoryBytes : SliceMemory();
    // The picture draws the states; the .npy takes them slice by slice as they come.
    so.vectors = !common.outputs.png.empty();
    // A file that cannot be made stops the solve at once; a write that fails later ends
    // the .npy alone (a reader that stops early closes the pipe): the solve goes on for the
    // lines and the other outputs, and the failure is told with theirs at the end.
    // In a magnetic field the sink hands each value as a pair (re, im), as <c16 stores it.
    const bool bComplex = run.region.IsMagnetic();
    if (outputs.Wanted("--vectors")) {
        so.start = [&](int states) {
            return Attempt([&] { npy.OpenStates(common.outputs.vectors, states, common.nSide, bComplex); }, run.vectorsError);
        };
        so.sink = [&](int first, int count, const double* v) {
            if (run.vectorsError.empty())
                Attempt([&] { npy.Write(first, count, v); }, run.vectorsError);
            return true;
        };
    }
    const Clock::time_point start = Clock::now();
    try {
        try {
            run.spectrum = SolveExact(run.region, QuestionOf(opt.exact), so);
        } catch (const veltrim::Error& e) {
            // The default budget is only a guide: where it cannot hold one slice, the
            // slices run one at a time as they always did. The refusal comes before any
            // factorisation, so little is done twice.
            if (opt.exact.memoryBytes || e.WhatCause() != veltrim::Cause::NoMemory || !(e.Value() > 0))
                throw;
            so.memoryBytes = std::size_t(e.Value());
            run.spectrum = SolveExact(run.region, QuestionOf(opt.exact), so);
        }
    } catch (const veltrim::Error& e) {
        if (e.WhatCause() == veltrim::Cause::Stopped)
            return Fail(run.vectorsError);
        // Wall cells carry no state: K is bounded by the free cells, known only now.
        if (e.WhatCause() == veltrim::Cause::TooManyStates)
            return UsageError(ExactFailureText(e));
        return Fail(ExactFailureText(e));
    }
    const veltrim::Spectrum& exact = run.spectrum;
    if (common.bTiming)
        std::fprintf(stderr, "exact solve: %.3f ms, %d solves, %d factorisations\n",
                     std::chrono::duration<double, std::milli>(Clock::now() - start).count(), exact.solves,
                     exact.factorisations);
    PrintExact(exact.energies);
    if (opt.field.length > 0.0)
        PrintExactMilliElectronVolts(exact.energies,
                                     veltrim::UnitInMilliElectronVolts(opt.field.length, opt.field.mass));
    std::fflush(stdout);
    if (outputs.Wanted("--statistics"))
        run.statistics = veltrim::LevelStatisticsOf(exact, run.region);
    return 0;
}

bool WriteStatistics(const ExactRunResult& run, const std::string& path, std::string& error)
{
    std::string png;
    QString why;
    if (!DrawStatisticsPng(*run.statistics, run.region.Side(), png, &why)) {
        error = "cannot write " + path + ": " + why.toStdString();
        return false;
    }
    return WriteBatchFile(path, {png}, error);
}

// On a window's lattice and without a field the states are shown as the window shows
// the iteration's; the window's picture knows walls and real states only, so a field is
// drawn beneath a grid's panels and complex states in the grid's colours of phase.
bool WriteStatesPng(const BatchOptions& opt, BatchWindow& window, const ExactRunResult& run, const std::string& path,
                    std::string& error)
{
    if (!FitsTheView(opt.common.nSide, opt.exact.nStates) || !run.region.Field().empty() || run.spectrum.IsComplex()) {
        CSurface grid;
        DrawExactGrid(run.region, run.spectrum, opt.common.bGray, grid);
        return WritePngFile(grid, path, error);
    }
    PutExactStatesInView(window.View(), run.region, run.spectrum);
    return window.WritePng(path, error);
}

} // namespace

int RunExact(const BatchOptions& opt, RunOutputs& outputs)
{
    const CommonOptions& common = opt.common;
    BatchWindow window(common, opt.iteration);
    IterationResult iteration;
    ExactRunResult run;
    // After the iteration the lattice is the view's, read from the file once by its import.
    if (opt.iteration.nPasses > 0) {
        if (const int status = RunPasses(common, opt.iteration, window, iteration); status != 0)
            return status;
        run.region = window.Walls();
    } else if (std::string message; const std::optional<veltrim::Region> region =
                                        LoadRegion(common.potential, common.nSide, message)) {
        run.region = *region;
    } else {
        return Fail(message);
    }
    if (const int status = PrepareField(opt.field, run.region); status != 0)
        return status;
    PrepareMagnetic(opt.magnetic, run.region);
    veltrim::NpyStream npy;
    if (const int status = Solve(opt, outputs, npy, run); status != 0)
        return status;

    outputs.SetWriter("--potential-out", [&](const std::string& path, std::string& error) {
        return WritePotentialNpy(path, run.region, error);
    });
    outputs.SetWriter("--vectors", [&](const std::string&, std::string& error) {
        if (!run.vectorsError.empty()) {
            error = run.vectorsError;
            return false;
        }
        return Attempt([&] { npy.Commit(); }, error);
    });
    outputs.SetWriter("--statistics", [&](const std::string& path, std::string& error) {
        return WriteStatistics(run, path, error);
    });
    outputs.SetWriter("--png", [&](const std::string& path, std::string& error) {
        return WriteStatesPng(opt, window, run, path, error);
    });
    // With --timing the writing is timed as a whole; the report, which cannot time itself,
    // tells the writing of the outputs before it.
    const Clock::time_point writing = Clock::now();
    auto timingNow = [&] {
        veltrim::Timing t = run.spectrum.timing;
        t.write += std::chrono::duration<double>(Clock::now() - writing).count();
        t.peak = PeakGiB();
        return t;
    };
    // The states are written before the report, which names them when they went to a file.
    outputs.SetWriter("--json", [&](const std::string& path, std::string& error) {
        veltrim::Report report = ReportOfRun(opt, iteration, &run);
        report.vectorsPath = outputs.NamedFrom(path, "--vectors");
        if (common.bTiming)
            report.timing = timingNow();
        return WriteRunReport(path, report, error);
    });
    const int status = outputs.WriteAll();
    if (common.bTiming)
        std::fprintf(stderr, "%s\n", TimingText(timingNow()).c_str());
    return status;
}

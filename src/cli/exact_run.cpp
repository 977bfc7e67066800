// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/exact_run.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "cli/batch_window.h"
#include "cli/energy_lines.h"
#include "cli/exact_picture.h"
#include "cli/exact_solve.h"
#include "cli/exit_status.h"
#include "cli/potential_field.h"
#include "cli/iterate_run.h"
#include "cli/png_file.h"
#include "cli/run_outputs.h"
#include "cli/run_report.h"
#include "cli/statistics_plot.h"
#include "cli/walls_import.h"
#include "io/npy_slices.h"
#include "io/output_files.h"
#include "io/statistics_json.h"
#include "lattice/physical_units.h"

using namespace veltrim::detail;

namespace {

using Clock = std::chrono::steady_clock;

// The question in the solver's terms: its ends as eigenvalues of H, not energies.
ExactOptions SolverOptions(const ExactRequest& request, int side)
{
    ExactOptions eo;
    switch (request.question) {
    case ExactQuestion::Lowest:
        eo.states = request.nStates;
        break;
    case ExactQuestion::Slice:
        eo.from = LambdaOfEnergy(request.from, side);
        [[fallthrough]];
    case ExactQuestion::Below:
        eo.states = 0; // the solver's sign for a range
        eo.below = LambdaOfEnergy(request.below, side);
        break;
    }
    eo.memoryBytes = SliceMemory();
    return eo;
}

// The solve on run.walls, its lines on stdout (and with --timing on stderr), and the
// level statistics when they are asked for. The exit status.
int Solve(const BatchOptions& opt, const RunOutputs& outputs, NpySliceFile& npy, ExactRunResult& run)
{
    const CommonOptions& common = opt.common;
    ExactOptions eo = SolverOptions(opt.exact, common.nSide);
    eo.field = run.field;
    // The picture draws the states; the .npy takes them slice by slice as they come.
    eo.bVectors = !common.outputs.png.empty();
    std::string npyError;
    if (outputs.Wanted("--vectors")) {
        eo.start = [&](int states) { return npy.Open(common.outputs.vectors, states, common.nSide, npyError); };
        eo.sink = [&](int first, int count, const double* v) { return npy.Write(first, count, v, npyError); };
    }
    ExactStates& exact = run.states;
    const Clock::time_point start = Clock::now();
    const ExactResult result = SolveExact(run.walls, eo, exact);
    if (result == ExactResult::Stopped)
        return Fail(npyError);
    // Wall cells carry no state: K is bounded by the free cells, known only now.
    if (result == ExactResult::TooManyStates)
        return UsageError(ExactFailureText(result, exact));
    if (result != ExactResult::Ok)
        return Fail(ExactFailureText(result, exact));
    if (common.bTiming)
        std::fprintf(stderr, "exact solve: %.3f ms, %d solves, %d factorisations\n",
                     std::chrono::duration<double, std::milli>(Clock::now() - start).count(), exact.solves,
                     exact.factorisations);
    PrintExact(exact.energy);
    if (opt.field.length > 0.0)
        PrintExactMilliElectronVolts(exact.energy, UnitInMilliElectronVolts(opt.field.length, opt.field.mass));
    std::fflush(stdout);
    if (outputs.Wanted("--statistics")) {
        run.levels = ComputeLevelStatistics(exact.lambda, run.walls.side, run.walls.wall.data());
        run.statistics = StatisticsJson(run.levels);
    }
    return 0;
}

bool WriteStatistics(const ExactRunResult& run, const std::string& path, std::string& error)
{
    std::string png;
    QString why;
    if (!DrawStatisticsPng(run.levels, run.walls.side, png, &why)) {
        error = "cannot write " + path + ": " + why.toStdString();
        return false;
    }
    return WriteBatchFile(path, {png}, error);
}

// On a window's lattice and without a field the states are shown as the window shows
// the iteration's; the window's picture knows walls only, so a field is drawn beneath a
// grid's panels.
bool WriteStatesPng(const BatchOptions& opt, BatchWindow& window, const ExactRunResult& run, const std::string& path,
                    std::string& error)
{
    if (!FitsTheView(opt.common.nSide, opt.exact.nStates) || !run.field.empty()) {
        CSurface grid;
        DrawExactGrid(run.walls, run.states, opt.common.bGray, grid, run.field.empty() ? nullptr : &run.field);
        return WritePngFile(grid, path, error);
    }
    PutExactStatesInView(window.View(), run.walls, run.states);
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
        const veltrim::Region region = window.Walls();
        run.walls = {region.Side(), region.Walls()};
    } else if (std::string message; const std::optional<veltrim::Region> region = LoadRegion(common.potential, common.nSide, message)) {
        run.walls = {region->Side(), region->Walls()};
    } else {
        return Fail(message);
    }
    if (const int status = PrepareField(opt.field, run.walls, run.field); status != 0)
        return status;
    NpySliceFile npy;
    if (const int status = Solve(opt, outputs, npy, run); status != 0)
        return status;

    outputs.SetWriter("--potential-out", [&](const std::string& path, std::string& error) {
        return WritePotentialNpy(path, run.walls, run.field, error);
    });
    outputs.SetWriter("--vectors", [&](const std::string&, std::string& error) { return npy.Commit(error); });
    outputs.SetWriter("--statistics", [&](const std::string& path, std::string& error) {
        return WriteStatistics(run, path, error);
    });
    outputs.SetWriter("--png", [&](const std::string& path, std::string& error) {
        return WriteStatesPng(opt, window, run, path, error);
    });
    // The states are written before the report, which names them when they went to a file.
    outputs.SetWriter("--json", [&](const std::string& path, std::string& error) {
        RunReport report = ReportOfRun(opt, iteration, &run);
        report.vectorsPath = outputs.NamedFrom(path, "--vectors");
        return WriteRunReport(path, report, error);
    });
    return outputs.WriteAll();
}

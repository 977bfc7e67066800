// SPDX-License-Identifier: GPL-3.0-or-later
// veltrim-batch: runs one computation through the very same view as the program, on the
// headless host, and prints the energies of every rendered pass.
#include <QApplication>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/version.h"
#include "cli/exact_picture.h"
#include "exact/state_vectors.h"
#include "cli/evolve_run.h"
#include "cli/energy_lines.h"
#include "cli/exact_solve.h"
#include "cli/exit_status.h"
#include "cli/png_file.h"
#include "cli/qt_session.h"
#include "cli/field_run.h"
#include "cli/walls_import.h"
#include "io/json_report.h"
#include "io/npy_slices.h"
#include "io/npy_writer.h"
#include "cli/merge_run.h"
#include "io/report_paths.h"
#include "cli/options.h"
#include "lattice/physical_units.h"
#include "io/output_files.h"
#include "cli/run_outputs.h"
#include "io/statistics_json.h"
#include "cli/statistics_plot.h"
#include "platform/headless_host.h"
#include "platform/png.h"
#include "parallel/pool.h"
#include "view/bmp_walls.h"
#include "view/command_ids.h"
#include "view/lattice_view.h"

using namespace veltrim;

namespace {

using Clock = std::chrono::steady_clock;

// Notes when the view last asked for a window context: the iteration takes its own at
// entry, which marks the end of assembly and inversion.
class CTimedHost : public CHeadlessHost {
public:
    using CHeadlessHost::CHeadlessHost;
    CDC* GetDC() override
    {
        lastGetDC = Clock::now();
        return CHeadlessHost::GetDC();
    }
    Clock::time_point lastGetDC;
};

void PrintPass(int nPass, const CLatticeView& view)
{
    PrintEnergies(std::to_string(nPass), view.m_energy, std::size_t(view.m_nEigen));
}

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}


// The iteration's last pass as states [state][row][column], lowest first (state e is
// vector K-1-e), each of unit length with its largest-magnitude component positive.
std::vector<double> PassStates(const CLatticeView& view)
{
    const int n = view.m_nSide;
    const int k = view.m_nEigen;
    const std::size_t cells = std::size_t(n) * n;
    std::vector<double> out(std::size_t(k) * cells);
    for (int e = 0; e < k; ++e) {
        double* v = out.data() + std::size_t(e) * cells;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                v[std::size_t(r) * n + c] = view.m_eigvec[k - 1 - e][c][r];
        FixStateVector(v, cells);
    }
    return out;
}

} // namespace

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
        std::printf("veltrim-batch %s (%s)\n", kFileVersion, kAboutVersionLine);
        return 0;
    }
    int threads = opt.common.nThreads;
    if (threads == 0 && (threads = ThreadsFromEnvironment()) == 0)
        return UsageError("VELTRIM_THREADS must be a whole number from 1 to " + std::to_string(MAX_THREADS));
    // Every output is checked before anything is computed, so a mistyped folder fails
    // at once; once the run has ended each is written.
    RunOutputs outputs(RunOutputsOf(opt.common.outputs));
    if (!outputs.Check())
        return 1;
    outputs.SetStandardOutputAside();
    Workers().Start(threads);
    if (opt.mode == BatchMode::Merge)
        return RunMerge(opt.merge, opt.common.outputs, outputs);

    const QtSession qt;
    if (opt.mode == BatchMode::Evolve)
        return RunEvolve(opt, outputs);
    const CommonOptions& common = opt.common;
    const IterationOptions& iteration = opt.iteration;
    const bool bExact = opt.mode == BatchMode::Exact;

    auto view = std::make_unique<CLatticeView>();
    CTimedHost host(*view);
    host.Create(iteration.cxClient, iteration.cyClient);

    const bool bIterate = iteration.nPasses > 0;
    std::vector<std::vector<double>> passEnergies;
    if (bIterate) {
        view->DoCommand(SideCommand(common.nSide));
        view->DoCommand(EigenCommand(iteration.nEigen));
    }
    view->DoCommand(common.bGray ? ID_VIEW_GRAY : ID_VIEW_REDBLUE);
    host.DeliverPendingPaint();

    if (bIterate && !common.potential.empty()) {
        // The window's import, with a line for a script when the file is refused.
        auto walls = std::make_unique<WallMap>();
        BmpFacts facts;
        const BmpResult result = LoadBmpWalls(common.potential, common.nSide, *walls, &facts);
        std::string message;
        if (ImportRefused(result, facts, common.potential, message))
            return Fail(message);
        view->ApplyWallMap(*walls);
        host.DeliverPendingPaint();
    }

    if (bIterate) {
        auto keepPass = [&] { passEnergies.emplace_back(view->m_energy, view->m_energy + view->m_nEigen); };
        // Pump p comes after pass p has been rendered; choosing stop in pump P-1 makes the
        // iteration form P products and render passes 0 ... P.
        std::vector<Clock::time_point> pumpTimes;
        Clock::time_point inverted;
        host.onPump = [&](int nPump) {
            if (common.bTiming)
                pumpTimes.push_back(Clock::now());
            if (nPump == 0)
                inverted = host.lastGetDC;
            PrintPass(nPump, *view);
            keepPass();
            if (nPump == iteration.nPasses - 1)
                view->DoCommand(ID_CALC_STOP);
        };
        const Clock::time_point start = Clock::now();
        view->DoCommand(ID_CALC_START);
        const Clock::time_point end = Clock::now();
        host.onPump = nullptr;
        PrintPass(iteration.nPasses, *view);
        keepPass();
        std::fflush(stdout);

        if (common.bTiming && !pumpTimes.empty()) {
            // One pass runs from one pump to the next; the last one ends with the command.
            std::vector<double> passes;
            for (std::size_t i = 0; i < pumpTimes.size(); ++i)
                passes.push_back(Milliseconds((i + 1 < pumpTimes.size() ? pumpTimes[i + 1] : end) - pumpTimes[i]));
            std::sort(passes.begin(), passes.end());
            const std::size_t m = passes.size();
            const double median = m % 2 ? passes[m / 2] : (passes[m / 2 - 1] + passes[m / 2]) / 2;
            std::fprintf(stderr, "assembly and inversion: %.3f ms\n", Milliseconds(inverted - start));
            std::fprintf(stderr, "median pass: %.3f ms over %zu passes\n", median, m);
        }
    }

    LatticeWalls walls;
    std::vector<double> field; // the potential; empty: none
    ExactStates exact;
    NpySliceFile npy;
    QJsonObject statistics;
    LevelStatistics levelStatistics;
    if (bExact) {
        // After a run the lattice is the view's, read from the file once by its import.
        std::string message;
        if (bIterate) {
            walls.side = common.nSide;
            walls.wall.resize(std::size_t(common.nSide) * common.nSide);
            for (int r = 0; r < common.nSide; ++r)
                for (int c = 0; c < common.nSide; ++c)
                    walls.wall[std::size_t(r) * common.nSide + c] = view->m_cell[c][r] == CELL_WALL;
        } else if (!LoadExactWalls(common.potential, common.nSide, walls, message)) {
            return Fail(message);
        }
        if (const int status = PrepareField(opt.field, walls, field); status != 0)
            return status;
        ExactOptions eo;
        eo.field = field;
        if (opt.exact.Range()) {
            eo.states = 0;
            if (opt.exact.question == ExactQuestion::Slice)
                eo.from = LambdaOfEnergy(opt.exact.from, common.nSide);
            eo.below = LambdaOfEnergy(opt.exact.below, common.nSide);
        } else {
            eo.states = opt.exact.nStates;
        }
        eo.memoryBytes = SliceMemory();
        // The picture draws the states; the .npy takes them slice by slice as they come.
        eo.bVectors = !common.outputs.png.empty();
        std::string npyError;
        if (outputs.Wanted("--vectors")) {
            eo.start = [&](int states) { return npy.Open(common.outputs.vectors, states, common.nSide, npyError); };
            eo.sink = [&](int first, int count, const double* v) { return npy.Write(first, count, v, npyError); };
        }
        const Clock::time_point start = Clock::now();
        const ExactResult result = SolveExact(walls, eo, exact);
        if (result == ExactResult::Stopped)
            return Fail(npyError);
        if (result == ExactResult::TooManyStates) {
            // Wall cells carry no state: K is bounded by the free cells, known only now.
            return UsageError(ExactFailureText(result, exact));
        }
        if (result != ExactResult::Ok)
            return Fail(ExactFailureText(result, exact));
        if (common.bTiming)
            std::fprintf(stderr, "exact solve: %.3f ms, %d solves, %d factorisations\n",
                         Milliseconds(Clock::now() - start), exact.solves, exact.factorisations);
        PrintExact(exact.energy);
        if (opt.field.length > 0.0)
            PrintExactMilliElectronVolts(exact.energy, UnitInMilliElectronVolts(opt.field.length, opt.field.mass));
        std::fflush(stdout);
        if (outputs.Wanted("--statistics"))
            statistics = StatisticsJson(levelStatistics = ComputeLevelStatistics(exact.lambda, walls.side,
                                                                                 walls.wall.data()));
    }

    outputs.SetWriter("--potential-out", [&](const std::string& path, std::string& error) {
        return WritePotentialNpy(path, walls, field, error);
    });
    // The states before the report, which names them when they were written.
    outputs.SetWriter("--vectors", [&](const std::string& path, std::string& error) {
        if (bExact)
            return npy.Commit(error);
        const std::vector<double> states = PassStates(*view);
        const std::string header = NpyHeader({iteration.nEigen, common.nSide, common.nSide});
        return WriteBatchFile(path, {header, NpyData(states.data(), states.size())}, error);
    });
    if (bExact)
        outputs.SetWriter("--statistics", [&](const std::string& path, std::string& error) {
            std::string png;
            QString why;
            if (!DrawStatisticsPng(levelStatistics, walls.side, png, &why)) {
                error = "cannot write " + path + ": " + why.toStdString();
                return false;
            }
            return WriteBatchFile(path, {png}, error);
        });
    outputs.SetWriter("--png", [&](const std::string& path, std::string& error) {
        // The window's picture knows walls only: a field is drawn beneath a grid's panels.
        if (bExact && (!FitsTheView(common.nSide, opt.exact.nStates) || !field.empty())) {
            CSurface grid;
            DrawExactGrid(walls, exact, common.bGray, grid, field.empty() ? nullptr : &field);
            return WritePngFile(grid, path, error);
        }
        if (bExact)
            PutExactStatesInView(*view, walls, exact);
        // The finished state's full redraw, as the colour command asks for it.
        view->DoCommand(common.bGray ? ID_VIEW_GRAY : ID_VIEW_REDBLUE);
        host.DeliverPendingPaint();
        return WritePngFile(host.Window(), path, error);
    });
    outputs.SetWriter("--json", [&](const std::string& path, std::string& error) {
        RunReport report;
        report.side = common.nSide;
        report.eigen = iteration.nEigen;
        report.passes = iteration.nPasses;
        report.bGray = common.bGray;
        report.potential = common.potential;
        report.passEnergies = passEnergies;
        report.exact = bExact ? &exact : nullptr;
        report.statistics = statistics;
        report.field = FieldReport(opt.field, walls, field);
        report.length = opt.field.length;
        report.mass = opt.field.mass;
        if (bExact) {
            if (opt.exact.Range()) {
                report.eigen = exact.states;
                report.from = opt.exact.question == ExactQuestion::Slice ? opt.exact.from
                                                                         : std::numeric_limits<double>::quiet_NaN();
                report.below = opt.exact.below;
            }
            report.wallsHash = WallsHash(walls);
            if (outputs.Written("--vectors") && !IsStandardOutput(common.outputs.vectors))
                report.vectorsPath = PathFrom(path, common.outputs.vectors);
        }
        return WriteBatchFile(path, {JsonReportText(report)}, error);
    });
    const int status = outputs.WriteAll();
    host.Destroy();
    return status;
}

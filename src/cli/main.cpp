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
#include "cli/exact_run.h"
#include "cli/field_run.h"
#include "cli/import_messages.h"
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

using namespace veltrim::detail;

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

// Qt's note that it made itself a runtime folder says nothing about the computation and
// would sit among the program's own messages on stderr; every other message stays.
QtMessageHandler g_qtDefaultHandler = nullptr;

void QuietRuntimeDirNote(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths:")))
        return;
    g_qtDefaultHandler(type, context, text);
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

// What slices side by side may take: half of the machine's memory, and no more than
// three quarters of what is available now (a shared machine's other programs keep theirs).
std::size_t SliceMemory()
{
    const std::size_t physical = std::size_t(sysconf(_SC_PHYS_PAGES)) * std::size_t(sysconf(_SC_PAGE_SIZE));
    std::size_t budget = physical / 2;
    if (std::FILE* info = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kb = 0;
        while (std::fgets(line, sizeof line, info))
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                budget = std::min<std::size_t>(budget, std::size_t(kb) * 1024 / 4 * 3);
                break;
            }
        std::fclose(info);
    }
    return budget;
}

int Fail(const std::string& text)
{
    std::fprintf(stderr, "veltrim-batch: %s\n", text.c_str());
    return 1;
}

bool WritePng(const CSurface& picture, const std::string& path, std::string& error)
{
    std::string bytes;
    if (!EncodePng(picture, bytes)) {
        error = "cannot write " + path + ": the picture cannot be encoded (not enough memory)";
        return false;
    }
    return WriteBatchFile(path, {bytes}, error);
}

} // namespace

int main(int argc, char** argv)
{
    BatchOptions opt;
    std::string error;
    if (!ParseBatchOptions(argc, argv, opt, error)) {
        std::fprintf(stderr, "veltrim-batch: %s; %s\n", error.c_str(), kBatchUsage);
        return 2;
    }
    if (opt.bHelp) {
        std::fputs(kBatchHelp, stdout);
        return 0;
    }
    if (opt.bVersion) {
        std::printf("veltrim-batch %s (%s)\n", kFileVersion, kAboutVersionLine);
        return 0;
    }
    int threads = opt.nThreads;
    if (threads == 0 && (threads = ThreadsFromEnvironment()) == 0) {
        std::fprintf(stderr, "veltrim-batch: VELTRIM_THREADS must be a whole number from 1 to %d; %s\n", MAX_THREADS,
                     kBatchUsage);
        return 2;
    }
    // Every output is checked before anything is computed, so a mistyped folder fails
    // at once; once the run has ended each is written.
    const std::vector<RunOutput> wanted = RunOutputsOf(opt);
    RunOutputs outputs(wanted);
    if (!outputs.Check())
        return 1;
    for (const RunOutput& o : wanted)
        if (IsStandardOutput(o.path))
            SetStandardOutputAside();
    Workers().Start(threads);
    if (!opt.merge.empty())
        return RunMerge(opt, outputs);

    // Text is rasterised by QtGui, which needs an application object but no display; the
    // statistics' charts are graphics items of QtWidgets, which need its application.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_qtDefaultHandler = qInstallMessageHandler(QuietRuntimeDirNote);
    static int qtArgc = 1;
    static char qtName[] = "veltrim-batch";
    static char* qtArgv[] = {qtName, nullptr};
    QApplication app(qtArgc, qtArgv);
    // Qt has set the C library's locale from the environment; the lines printed here are
    // read by scripts and keep the point of the C locale.
    std::setlocale(LC_NUMERIC, "C");
    if (opt.bEvolve)
        return RunEvolve(opt, outputs);

    auto view = std::make_unique<CLatticeView>();
    CTimedHost host(*view);
    host.Create(opt.cxClient, opt.cyClient);

    const bool bIterate = opt.nPasses > 0;
    std::vector<std::vector<double>> passEnergies;
    if (bIterate) {
        view->DoCommand(SideCommand(opt.nSide));
        view->DoCommand(EigenCommand(opt.nEigen));
    }
    view->DoCommand(opt.bGray ? ID_VIEW_GRAY : ID_VIEW_REDBLUE);
    host.DeliverPendingPaint();

    if (bIterate && !opt.potential.empty()) {
        // The window's import, with a line for a script when the file is refused.
        auto walls = std::make_unique<WallMap>();
        BmpFacts facts;
        const BmpResult result = LoadBmpWalls(opt.potential, opt.nSide, *walls, &facts);
        std::string message;
        if (ImportRefused(result, facts, opt.potential, message))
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
            if (opt.bTiming)
                pumpTimes.push_back(Clock::now());
            if (nPump == 0)
                inverted = host.lastGetDC;
            PrintPass(nPump, *view);
            keepPass();
            if (nPump == opt.nPasses - 1)
                view->DoCommand(ID_CALC_STOP);
        };
        const Clock::time_point start = Clock::now();
        view->DoCommand(ID_CALC_START);
        const Clock::time_point end = Clock::now();
        host.onPump = nullptr;
        PrintPass(opt.nPasses, *view);
        keepPass();
        std::fflush(stdout);

        if (opt.bTiming && !pumpTimes.empty()) {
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
    if (opt.bExact) {
        // After a run the lattice is the view's, read from the file once by its import.
        std::string message;
        if (bIterate) {
            walls.side = opt.nSide;
            walls.wall.resize(std::size_t(opt.nSide) * opt.nSide);
            for (int r = 0; r < opt.nSide; ++r)
                for (int c = 0; c < opt.nSide; ++c)
                    walls.wall[std::size_t(r) * opt.nSide + c] = view->m_cell[c][r] == CELL_WALL;
        } else if (!LoadExactWalls(opt.potential, opt.nSide, walls, message)) {
            return Fail(message);
        }
        if (const int status = PrepareField(opt, walls, field); status != 0)
            return status;
        ExactOptions eo;
        eo.field = field;
        if (opt.Range()) {
            eo.states = 0;
            if (opt.bSlice)
                eo.from = LambdaOfEnergy(opt.sliceFrom, opt.nSide);
            eo.below = LambdaOfEnergy(opt.below, opt.nSide);
        } else {
            eo.states = opt.nEigen;
        }
        eo.memoryBytes = SliceMemory();
        // The picture draws the states; the .npy takes them slice by slice as they come.
        eo.bVectors = !opt.png.empty();
        std::string npyError;
        if (outputs.Wanted("--vectors")) {
            eo.start = [&](int states) { return npy.Open(opt.vectors, states, opt.nSide, npyError); };
            eo.sink = [&](int first, int count, const double* v) { return npy.Write(first, count, v, npyError); };
        }
        const Clock::time_point start = Clock::now();
        const ExactResult result = RunExact(walls, eo, exact);
        if (result == ExactResult::Stopped)
            return Fail(npyError);
        if (result == ExactResult::TooManyStates) {
            // Wall cells carry no state: K is bounded by the free cells, known only now.
            std::fprintf(stderr, "veltrim-batch: %s; %s\n", ExactFailureText(result, exact).c_str(), kBatchUsage);
            return 2;
        }
        if (result != ExactResult::Ok)
            return Fail(ExactFailureText(result, exact));
        if (opt.bTiming)
            std::fprintf(stderr, "exact solve: %.3f ms, %d solves, %d factorisations\n",
                         Milliseconds(Clock::now() - start), exact.solves, exact.factorisations);
        PrintExact(exact.energy);
        if (opt.length > 0.0)
            PrintExactMilliElectronVolts(exact.energy, UnitInMilliElectronVolts(opt.length, opt.mass));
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
        if (opt.bExact)
            return npy.Commit(error);
        const std::vector<double> states = PassStates(*view);
        const std::string header = NpyHeader({opt.nEigen, opt.nSide, opt.nSide});
        return WriteBatchFile(path, {header, NpyData(states.data(), states.size())}, error);
    });
    if (opt.bExact)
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
        if (opt.bExact && (!FitsTheView(opt.nSide, opt.nEigen) || !field.empty())) {
            CSurface grid;
            DrawExactGrid(walls, exact, opt.bGray, grid, field.empty() ? nullptr : &field);
            return WritePng(grid, path, error);
        }
        if (opt.bExact)
            PutExactStatesInView(*view, walls, exact);
        // The finished state's full redraw, as the colour command asks for it.
        view->DoCommand(opt.bGray ? ID_VIEW_GRAY : ID_VIEW_REDBLUE);
        host.DeliverPendingPaint();
        return WritePng(host.Window(), path, error);
    });
    outputs.SetWriter("--json", [&](const std::string& path, std::string& error) {
        RunReport report;
        report.side = opt.nSide;
        report.eigen = opt.nEigen;
        report.passes = opt.nPasses;
        report.bGray = opt.bGray;
        report.potential = opt.potential;
        report.passEnergies = passEnergies;
        report.exact = opt.bExact ? &exact : nullptr;
        report.statistics = statistics;
        report.field = FieldReport(opt, walls, field);
        report.length = opt.length;
        report.mass = opt.mass;
        if (opt.bExact) {
            if (opt.Range()) {
                report.eigen = exact.states;
                report.from = opt.bSlice ? opt.sliceFrom : std::numeric_limits<double>::quiet_NaN();
                report.below = opt.below;
            }
            report.wallsHash = WallsHash(walls);
            if (outputs.Written("--vectors") && !IsStandardOutput(opt.vectors))
                report.vectorsPath = PathFrom(path, opt.vectors);
        }
        return WriteBatchFile(path, {JsonReportText(report)}, error);
    });
    const int status = outputs.WriteAll();
    host.Destroy();
    return status;
}

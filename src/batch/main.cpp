// SPDX-License-Identifier: GPL-3.0-or-later
// veltrim-batch: runs one computation through the very same view as the program, on the
// headless host, and prints the energies of every rendered pass.
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/version.h"
#include "atomic_file.h"
#include "exact_picture.h"
#include "exact_run.h"
#include "json_report.h"
#include "npy_writer.h"
#include "options.h"
#include "png_writer.h"
#include "platform/headless_host.h"
#include "solver/pool.h"
#include "view/command_ids.h"
#include "view/lattice_view.h"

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

// One line of energies after its label; LC_NUMERIC stays "C", so %.17g has its point.
void PrintEnergies(const std::string& label, const double* energy, std::size_t count)
{
    std::printf("%s", label.c_str());
    for (std::size_t e = 0; e < count; ++e)
        std::printf(" %.17g", energy[e]);
    std::printf("\n");
}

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

void PrintExact(const ExactStates& states)
{
    PrintEnergies("exact", states.energy.data(), states.energy.size());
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

int Fail(const std::string& text)
{
    std::fprintf(stderr, "veltrim-batch: %s\n", text.c_str());
    return 1;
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
    Workers().Start(threads);

    // Text is rasterised by QtGui, which needs an application object but no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_qtDefaultHandler = qInstallMessageHandler(QuietRuntimeDirNote);
    static int qtArgc = 1;
    static char qtName[] = "veltrim-batch";
    static char* qtArgv[] = {qtName, nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    // Qt has set the C library's locale from the environment; the lines printed here are
    // read by scripts and keep the point of the C locale.
    std::setlocale(LC_NUMERIC, "C");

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
        host.fileAnswers.push_back(opt.potential);
        view->DoCommand(ID_FILE_LOAD_POTENTIAL);
        host.DeliverPendingPaint();
        if (!host.messages.empty()) {
            for (const std::string& text : host.messages)
                std::fprintf(stderr, "%s\n", text.c_str());
            return 1;
        }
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
    ExactStates exact;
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
            std::fprintf(stderr, "%s\n", message.c_str());
            return 1;
        }
        const Clock::time_point start = Clock::now();
        const ExactResult result = RunExact(walls, opt.nEigen, exact);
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
        PrintExact(exact);
        std::fflush(stdout);
    }

    if (!opt.vectors.empty()) {
        const std::vector<double> passStates = opt.bExact ? std::vector<double>() : PassStates(*view);
        const std::vector<double>& states = opt.bExact ? exact.vectors : passStates;
        const std::string header = NpyHeader({opt.nEigen, opt.nSide, opt.nSide});
        std::string error;
        if (!WriteFileAtomically(opt.vectors, {header, NpyData(states.data(), states.size())}, error))
            return Fail(error);
    }

    if (!opt.json.empty()) {
        RunReport report;
        report.side = opt.nSide;
        report.eigen = opt.nEigen;
        report.passes = opt.nPasses;
        report.bGray = opt.bGray;
        report.potential = opt.potential;
        report.passEnergies = passEnergies;
        report.exact = opt.bExact ? &exact : nullptr;
        std::string error;
        if (!WriteFileAtomically(opt.json, {JsonReportText(report)}, error))
            return Fail(error);
    }

    if (!opt.png.empty()) {
        bool saved = false;
        if (opt.bExact && !FitsTheView(opt.nSide, opt.nEigen)) {
            CSurface grid;
            DrawExactGrid(walls, exact, opt.bGray, grid);
            saved = SavePng(grid, opt.png);
        } else {
            if (opt.bExact)
                PutExactStatesInView(*view, walls, exact);
            // The finished state's full redraw, as the colour command asks for it.
            view->DoCommand(opt.bGray ? ID_VIEW_GRAY : ID_VIEW_REDBLUE);
            host.DeliverPendingPaint();
            saved = SavePng(host.Window(), opt.png);
        }
        if (!saved)
            return Fail("cannot write " + opt.png);
    }
    host.Destroy();
    return 0;
}

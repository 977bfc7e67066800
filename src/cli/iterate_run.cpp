// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/iterate_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "cli/batch_file.h"
#include "cli/batch_window.h"
#include "cli/energy_lines.h"
#include "cli/exit_status.h"
#include "cli/run_outputs.h"
#include "cli/run_report.h"
#include "veltrim/exact.h"
#include "veltrim/formats.h"
#include "view/command_ids.h"
#include "view/lattice_view.h"

namespace {

using Clock = BatchWindow::Clock;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Prints what the view holds at the moment of the call, so it has to run once for each rendered
// pass, before the next one begins.
void PrintPass(int nPass, const CLatticeView& view)
{
    PrintEnergies(std::to_string(nPass), view.m_energy, std::size_t(view.m_nEigen));
}

// One pass runs from one pump to the next; the last one ends with the command.
void PrintTiming(const std::vector<Clock::time_point>& pumpTimes, Clock::time_point start,
                 Clock::time_point inverted, Clock::time_point end)
{
    std::vector<double> passes;
    // Pumps at 10, 14 and 19 ms with the end at 25 ms give passes of 4, 5 and 6 ms: as many passes
    // as pumps.
    for (std::size_t i = 0; i < pumpTimes.size(); ++i)
        passes.push_back(Milliseconds((i + 1 < pumpTimes.size() ? pumpTimes[i + 1] : end) - pumpTimes[i]));
    std::sort(passes.begin(), passes.end());
    const std::size_t m = passes.size();
    // Four sorted passes 1, 2, 4, 9 give (2 + 4) / 2 = 3; three give the middle one, passes[1].
    // With none, m / 2 - 1 would wrap round, so the caller must pass at least one pump time.
    const double median = m % 2 ? passes[m / 2] : (passes[m / 2 - 1] + passes[m / 2]) / 2;
    std::fprintf(stderr, "assembly and inversion: %.3f ms\n", Milliseconds(inverted - start));
    std::fprintf(stderr, "median pass: %.3f ms over %zu passes\n", median, m);
}

// The iteration's last pass as states [state][row][column], lowest first (state e is
// vector K-1-e), each of unit length with its largest-magnitude component positive.
std::vector<double> PassStates(const CLatticeView& view)
{
    const int n = view.m_nSide;
    const int k = view.m_nEigen;
    // Widened before the multiplication, so the product is not formed in int.
    const std::size_t cells = std::size_t(n) * n;
    std::vector<double> out(std::size_t(k) * cells);
    for (int e = 0; e < k; ++e) {
        double* v = out.data() + std::size_t(e) * cells;
        // The view's vectors are indexed column first and the output row first, so the indices are
        // swapped here. With n = 4, row 1 and column 2 land in v[6], read from [2][1].
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                v[std::size_t(r) * n + c] = view.m_eigvec[k - 1 - e][c][r];
        // Works on the copy, so the view's own vectors stay as the iteration left them.
        veltrim::NormaliseState(v, cells);
    }
    return out;
}

} // namespace

int RunPasses(const CommonOptions& common, const IterationOptions& iteration, BatchWindow& window,
              IterationResult& result)
{
    std::string message;
    if (!common.potential.empty() && !window.Import(common.potential, message))
        return Fail(message);
    CLatticeView& view = window.View();
    CHeadlessHost& host = window.Host();
    // Copies the energies out of the view, so each pass's record stays as it was when later passes
    // change the array.
    auto keepPass = [&] { result.passEnergies.emplace_back(view.m_energy, view.m_energy + view.m_nEigen); };
    // Pump p comes after pass p has been rendered; choosing stop in pump P-1 makes the
    // iteration form P products and render passes 0 ... P.
    std::vector<Clock::time_point> pumpTimes;
    Clock::time_point inverted;
    host.onPump = [&](int nPump) {
        // The time is taken before the pass is printed, so printing and keeping pass i counts
        // towards the time of pass i.
        if (common.bTiming)
            pumpTimes.push_back(Clock::now());
        // Taken at the first pump only, so that the time from start to inverted covers what comes
        // before the passes.
        if (nPump == 0)
            inverted = window.LastContext();
        PrintPass(nPump, view);
        keepPass();
        // With nPasses = 3, pumps 0, 1 and 2 print passes 0 to 2 and the stop is given in pump 2;
        // pass 3 is printed after the command returns, which makes four lines.
        if (nPump == iteration.nPasses - 1)
            view.DoCommand(ID_CALC_STOP);
    };
    const Clock::time_point start = Clock::now();
    view.DoCommand(ID_CALC_START);
    const Clock::time_point end = Clock::now();
    // The callback holds references to locals of this function, while the host lives on in window;
    // left in place, a later pump would call into variables that are gone.
    host.onPump = nullptr;
    // No pump follows the last pass, so it is printed and kept here.
    PrintPass(iteration.nPasses, view);
    keepPass();
    std::fflush(stdout);
    // Without a pump there is no pass to take a median of.
    if (common.bTiming && !pumpTimes.empty())
        PrintTiming(pumpTimes, start, inverted, end);
    return 0;
}

int RunIterate(const BatchOptions& opt, RunOutputs& outputs)
{
    const CommonOptions& common = opt.common;
    BatchWindow window(common, opt.iteration);
    IterationResult iteration;
    if (const int status = RunPasses(common, opt.iteration, window, iteration); status != 0)
        return status;

    // The writers are only registered here and run in WriteAll. They refer to window and
    // iteration, locals of this function, so WriteAll has to be called before it returns.
    outputs.SetWriter("--vectors", [&](const std::string& path, std::string& error) {
        const std::vector<double> states = PassStates(window.View());
        const std::vector<long long> shape = {opt.iteration.nEigen, common.nSide, common.nSide};
        return Attempt([&] { veltrim::WriteNpy(path, shape, states.data(), states.size()); }, error);
    });
    outputs.SetWriter("--png", [&](const std::string& path, std::string& error) {
        return window.WritePng(path, error);
    });
    outputs.SetWriter("--json", [&](const std::string& path, std::string& error) {
        return WriteRunReport(path, ReportOfRun(opt, iteration, nullptr), error);
    });
    return outputs.WriteAll();
}

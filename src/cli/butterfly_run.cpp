// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/butterfly_run.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "cli/batch_file.h"
#include "cli/butterfly_plot.h"
#include "cli/exit_status.h"
#include "cli/potential_field.h"
#include "veltrim/butterfly.h"
#include "veltrim/error.h"
#include "veltrim/report.h"

namespace {

using Clock = std::chrono::steady_clock;

// "butterfly: flux 37/201" on a terminal's stderr, at most ten times a second, from
// whichever thread finished a flux (the others do not wait for the line).
class SweepProgress {
public:
    // Asked once: with stderr sent to a file or a pipe, Done returns at once and no control codes
    // are written.
    SweepProgress() : m_bTerminal(::isatty(2) == 1) {}
    ~SweepProgress()
    {
        // Goes back to the first column and erases the line, but only if one was drawn. The flag
        // is read without the lock, so no thread may still be calling Done.
        if (m_bShown)
            std::fprintf(stderr, "\r\033[K");
    }
    void Done(int done, int total)
    {
        if (!m_bTerminal)
            return;
        // A thread that finds the lock taken drops its update and goes back to work. The lock also
        // guards m_last and m_bShown.
        std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        const Clock::time_point now = Clock::now();
        // The first line and the one for the last flux are exempt from the time limit. m_last
        // means nothing until m_bShown is set.
        if (done < total && m_bShown && now - m_last < std::chrono::milliseconds(100))
            return;
        m_last = now;
        // Whole-number division rounds the bar down: 37 of 201 gives 30 * 37 / 201 = 5 marks and
        // 25 dots, and it is full only when done equals total. A total of 0 would divide by zero.
        const int width = 30, filled = done * width / total;
        std::fprintf(stderr, "\r\033[Kveltrim-batch: butterfly [%s%s] flux %d/%d",
                     std::string(std::size_t(filled), '#').c_str(), std::string(std::size_t(width - filled), '.').c_str(),
                     done, total);
        std::fflush(stderr);
        m_bShown = true;
    }

private:
    const bool m_bTerminal;
    std::mutex m_mutex;
    Clock::time_point m_last;
    bool m_bShown = false;
};

} // namespace

int RunButterfly(const BatchOptions& opt, RunOutputs& outputs)
{
    const CommonOptions& common = opt.common;
    const int n = common.nSide;
    int failed = 0;
    // An empty result means the region could not be had, and failed then holds the exit status to
    // return.
    std::optional<veltrim::Region> loaded = RegionOfRun(common, opt.field, failed);
    if (!loaded)
        return failed;
    veltrim::Region& region = *loaded;
    try {
        // Tubes that the region refuses end as a usage error, while an error from the sweep
        // further down goes through Fail.
        region.SetMagnetic(0.0, opt.magnetic.tubes);
    } catch (const veltrim::Error& e) {
        return UsageError(veltrim::Describe(e));
    }

    // Declared outside the block so that the result outlives the progress line, which is erased at
    // the block's end, before the outputs are written.
    veltrim::Butterfly butterfly;
    {
        SweepProgress progress;
        veltrim::ButterflyOptions sweep;
        sweep.steps = opt.butterfly.steps;
        sweep.progress = [&](int done, int total) { progress.Done(done, total); };
        try {
            butterfly = veltrim::ComputeButterfly(region, sweep);
        } catch (const veltrim::Error& e) {
            return Fail(veltrim::Describe(e));
        }
    }

    const int tubes = int(region.Tubes().size());
    // Both writers hold references to locals of this function, so they may run only until it
    // returns; WriteAll at the end runs within that time.
    outputs.SetWriter("--butterfly", [&](const std::string& path, std::string& why) {
        std::string png;
        QString reason;
        if (!DrawButterflyPng(butterfly, n, tubes, png, &reason)) {
            // The drawing's reason has no path, so it is put into the same form as the line from
            // WriteBatchFile.
            why = "cannot write " + path + ": " + reason.toStdString();
            return false;
        }
        return WriteBatchFile(path, {png}, why);
    });
    outputs.SetWriter("--json", [&](const std::string& path, std::string& why) {
        veltrim::ButterflyReport report;
        report.side = n;
        report.potential = common.potential;
        report.freeCells = region.FreeCells();
        report.field = FieldReport(opt.field, region);
        report.tubes = region.Tubes();
        report.butterfly = butterfly;
        return WriteBatchFile(path, {veltrim::ButterflyReportJson(report)}, why);
    });
    return outputs.WriteAll();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/evolve_run.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/magnetic_field.h"
#include "cli/movie_frame.h"
#include "cli/potential_field.h"
#include "cli/run_outputs.h"
#include "cli/batch_file.h"
#include "veltrim/error.h"
#include "veltrim/formats.h"
#include "veltrim/motion.h"
#include "veltrim/report.h"

namespace {

using Clock = std::chrono::steady_clock;

// Hundredths of a second between frames: 25 a second, which every player keeps up with.
constexpr int kFrameDelay = 4;

std::string Number(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// "frame k/F, m ms a frame" on a terminal's stderr, at most ten times a second.
class FrameProgress {
public:
    explicit FrameProgress(int frames) : m_frames(frames), m_bTerminal(::isatty(2) == 1), m_start(Clock::now()) {}
    ~FrameProgress()
    {
        if (m_bShown)
            std::fprintf(stderr, "\r\033[K");
    }
    void Done(int frame)
    {
        if (!m_bTerminal)
            return;
        const Clock::time_point now = Clock::now();
        if (frame < m_frames && now - m_last < std::chrono::milliseconds(100))
            return;
        m_last = now;
        const double ms = std::chrono::duration<double, std::milli>(now - m_start).count() / frame;
        std::fprintf(stderr, "\r\033[Kveltrim-batch: frame %d/%d, %.1f ms a frame", frame, m_frames, ms);
        std::fflush(stderr);
        m_bShown = true;
    }

private:
    const int m_frames;
    const bool m_bTerminal;
    const Clock::time_point m_start;
    Clock::time_point m_last;
    bool m_bShown = false;
};

// The motion from --packet or --start; nothing, with the exit status in status, when it
// cannot start (its line printed).
std::unique_ptr<veltrim::Motion> Start(const EvolveOptions& evolve, const veltrim::Region& region, int& status)
{
    if (evolve.bPacket) {
        const veltrim::Packet& packet = evolve.packet;
        switch (veltrim::CheckPacket(region, packet)) {
        case veltrim::PacketFault::None:
            break;
        case veltrim::PacketFault::InWall:
            status = UsageError("--packet's centre (" + Number(packet.x0) + ", " + Number(packet.y0) +
                                ") lies in a wall");
            return nullptr;
        case veltrim::PacketFault::OutsideSquare:
            status = UsageError("--packet's centre must lie inside the unit square");
            return nullptr;
        case veltrim::PacketFault::BadWidth:
            status = UsageError("--packet's sigma must be positive");
            return nullptr;
        }
        return std::make_unique<veltrim::Motion>(region, packet);
    }
    veltrim::WaveFunction psi;
    try {
        psi = veltrim::ReadStartState(evolve.start, region.Side());
    } catch (const veltrim::Error& e) {
        const std::string side = std::to_string(region.Side());
        status = Fail(veltrim::Describe(e) +
                      (e.WhatCause() == veltrim::Cause::BadShape ? " as --side " + side + " needs" : ""));
        return nullptr;
    }
    try {
        return std::make_unique<veltrim::Motion>(region, psi);
    } catch (const veltrim::Error&) {
        status = Fail(evolve.start + " is zero on every free cell of the lattice: there is nothing to move");
        return nullptr;
    }
}

} // namespace

int RunEvolve(const BatchOptions& opt, RunOutputs& outputs)
{
    const CommonOptions& common = opt.common;
    const EvolveOptions& evolve = opt.evolve;
    const int n = common.nSide;
    // The potential of --field-expr and --field, as the exact solver takes it.
    int failed = 0;
    std::optional<veltrim::Region> loaded = RegionOfRun(common, opt.field, failed);
    if (!loaded)
        return failed;
    veltrim::Region& region = *loaded;
    PrepareMagnetic(opt.magnetic, region);
    int status = 0;
    const std::unique_ptr<veltrim::Motion> motion = Start(evolve, region, status);
    if (!motion)
        return status;

    const int frames = evolve.nFrames;
    const double step = evolve.time / frames;

    const bool bFrames = outputs.Wanted("--frames-npy"), bMovie = outputs.Wanted("--movie");
    veltrim::NpyStream framesFile;
    // A failed write ends its own output alone (a reader that stops early closes the
    // pipe): the motion goes on for the lines and the other outputs, and the failure is
    // told with theirs at the end.
    std::string framesError, movieError;
    // Their room is taken before the run, so a file that cannot be made fails at once.
    if (bFrames && !Attempt([&] { framesFile.OpenFrames(common.outputs.framesNpy, frames + 1, n); }, framesError))
        return Fail(framesError);
    veltrim::GifMovie movie;
    const MovieLayout layout = LayoutMovie(n);
    auto startMovie = [&] { movie.Start(common.outputs.movie, layout.size, layout.size, MoviePalette(), kFrameDelay); };
    if (bMovie && !Attempt(startMovie, movieError))
        return Fail(movieError);

    std::vector<double> pairs;
    std::vector<std::uint8_t> pixels;
    std::vector<veltrim::MotionReport::Frame> measured;
    FrameProgress progress(frames);
    const Clock::time_point begin = Clock::now();
    for (int k = 0; k <= frames; ++k) {
        if (k > 0)
            motion->Advance(step);
        const double t = k == frames ? evolve.time : k * step;
        const veltrim::Observables o = motion->Measure();
        std::printf("%d %.17g %.17g %.17g %.17g %.17g\n", k, t, o.norm, o.energy, o.x, o.y);
        measured.push_back({t, o});
        if (bFrames || bMovie) {
            const veltrim::WaveFunction psi = motion->State();
            if (bFrames && framesError.empty()) {
                pairs.resize(2 * psi.size());
                for (std::size_t p = 0; p < psi.size(); ++p) {
                    pairs[2 * p] = psi[p].real();
                    pairs[2 * p + 1] = psi[p].imag();
                }
                Attempt([&] { framesFile.Append(pairs.data(), pairs.size()); }, framesError);
            }
            if (bMovie && movieError.empty()) {
                DrawMovieFrame(layout, region, psi, TimeLabel(t, step), pixels);
                Attempt([&] { movie.Add(pixels); }, movieError);
            }
        }
        if (k > 0)
            progress.Done(k);
    }
    std::fflush(stdout);
    const veltrim::StepPlan plan = motion->Plan();
    if (common.bTiming) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        std::fprintf(stderr, "evolve: %.3f ms for %d frames, %ld products with H, %d terms a substep\n", ms, frames,
                     motion->Products(), plan.terms);
    }

    // The potential, the frames and the animation before the report, which names them.
    outputs.SetWriter("--potential-out", [&](const std::string& path, std::string& why) {
        return WritePotentialNpy(path, region, why);
    });
    outputs.SetWriter("--frames-npy", [&](const std::string&, std::string& why) {
        if (!framesError.empty())
            why = framesError;
        return framesError.empty() && Attempt([&] { framesFile.Commit(); }, why);
    });
    outputs.SetWriter("--movie", [&](const std::string&, std::string& why) {
        if (!movieError.empty())
            why = movieError;
        return movieError.empty() && Attempt([&] { movie.Write(); }, why);
    });
    outputs.SetWriter("--json", [&](const std::string& path, std::string& why) {
        veltrim::MotionReport report;
        report.side = n;
        report.potential = common.potential;
        report.freeCells = motion->FreeCells();
        report.field = FieldReport(opt.field, region);
        report.magnetic = MagneticReport(opt.magnetic, region);
        if (evolve.bPacket)
            report.packet = evolve.packet;
        if (!evolve.start.empty())
            report.start = veltrim::PathFrom(path, evolve.start);
        report.time = evolve.time;
        report.steps = frames;
        report.step = step;
        report.plan = plan;
        // A file of this run as the report names it: beside the report, unless it went
        // to standard output or was not written.
        report.movie = outputs.NamedFrom(path, "--movie");
        report.framesNpy = outputs.NamedFrom(path, "--frames-npy");
        report.frames = measured;
        return WriteBatchFile(path, {veltrim::MotionReportJson(report)}, why);
    });
    return outputs.WriteAll();
}

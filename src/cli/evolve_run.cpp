// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/evolve_run.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/movie_frame.h"
#include "cli/potential_field.h"
#include "cli/run_outputs.h"
#include "cli/walls_import.h"
#include "io/gif_writer.h"
#include "io/json_numbers.h"
#include "io/npy_slices.h"
#include "io/output_files.h"
#include "io/report_paths.h"
#include "io/start_state.h"
#include "motion/chebyshev.h"
#include "motion/observables.h"
#include "motion/packet.h"

using namespace veltrim::detail;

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

} // namespace

int RunEvolve(const BatchOptions& opt, RunOutputs& outputs)
{
    const CommonOptions& common = opt.common;
    const EvolveOptions& evolve = opt.evolve;
    const int n = common.nSide;
    std::string message;
    const std::optional<veltrim::Region> region = LoadRegion(common.potential, n, message);
    if (!region)
        return Fail(message);
    const LatticeWalls walls{region->Side(), region->Walls()};
    // The potential of --field-expr and --field, as the exact solver takes it.
    std::vector<double> field;
    if (const int status = PrepareField(opt.field, walls, field); status != 0)
        return status;
    const MotionOperator op = MakeMotionOperator(walls, field);
    if (op.freeCells == 0)
        return Fail("the lattice has no free cell: every cell is a wall");

    const GaussianPacket packet{evolve.packet.x0, evolve.packet.y0, evolve.packet.kx, evolve.packet.ky, evolve.packet.sigma};
    Wave psi;
    if (evolve.bPacket) {
        switch (CheckPacket(op, packet)) {
        case PacketProblem::None:
            break;
        case PacketProblem::InWall:
            return UsageError("--packet's centre (" + Number(packet.x0) + ", " + Number(packet.y0) +
                              ") lies in a wall");
        case PacketProblem::OutsideSquare:
            return UsageError("--packet's centre must lie inside the unit square");
        case PacketProblem::BadWidth:
            return UsageError("--packet's sigma must be positive");
        }
        psi = MakePacket(op, packet);
    } else {
        std::string error;
        if (!ReadStartState(evolve.start, n, psi, error))
            return Fail(error);
        if (!NormaliseOnFreeCells(op, psi))
            return Fail(evolve.start + " is zero on every free cell of the lattice: there is nothing to move");
    }

    const int frames = evolve.nFrames;
    const double step = evolve.time / frames;
    ChebyshevPropagator propagator(op, step);

    // The frames' room is taken before the run.
    const bool bFrames = outputs.Wanted("--frames-npy"), bMovie = outputs.Wanted("--movie");
    NpySliceFile framesFile;
    std::string error;
    if (bFrames && !framesFile.OpenArray(common.outputs.framesNpy, {frames + 1, n, n}, "<c16", "frames", error))
        return Fail(error);
    GifMovie movie;
    const MovieLayout layout = LayoutMovie(n);
    if (bMovie && !movie.Start(layout.size, layout.size, MoviePalette(), kFrameDelay, error))
        return Fail("cannot write " + common.outputs.movie + ": " + error);

    std::vector<double> rows, pairs;
    std::vector<std::uint8_t> pixels;
    QJsonArray measured;
    FrameProgress progress(frames);
    const Clock::time_point begin = Clock::now();
    for (int k = 0; k <= frames; ++k) {
        if (k > 0)
            propagator.Step(psi);
        const double t = k == frames ? evolve.time : k * step;
        const Observables o = Measure(op, psi, rows);
        std::printf("%d %.17g %.17g %.17g %.17g %.17g\n", k, t, o.norm, o.energy, o.x, o.y);
        QJsonObject frame;
        frame["t"] = JsonNumber(t);
        frame["norm"] = JsonNumber(o.norm);
        frame["energy"] = JsonNumber(o.energy);
        frame["x"] = JsonNumber(o.x);
        frame["y"] = JsonNumber(o.y);
        measured.append(frame);
        if (bFrames) {
            pairs.resize(2 * psi.Cells());
            for (std::size_t p = 0; p < psi.Cells(); ++p) {
                pairs[2 * p] = psi.re[p];
                pairs[2 * p + 1] = psi.im[p];
            }
            if (!framesFile.Append(pairs.data(), pairs.size(), error))
                return Fail(error);
        }
        if (bMovie) {
            DrawMovieFrame(layout, op, psi, TimeLabel(t, step), pixels);
            if (!movie.Add(pixels, error))
                return Fail("cannot write " + common.outputs.movie + ": " + error);
        }
        if (k > 0)
            progress.Done(k);
    }
    std::fflush(stdout);
    if (common.bTiming) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        std::fprintf(stderr, "evolve: %.3f ms for %d frames, %ld products with H, %zu terms a substep\n", ms, frames,
                     propagator.Products(), propagator.Plan().coeff.size());
    }

    // The potential, the frames and the animation before the report, which names them.
    outputs.SetWriter("--potential-out", [&](const std::string& path, std::string& why) {
        return WritePotentialNpy(path, walls, field, why);
    });
    outputs.SetWriter("--frames-npy", [&](const std::string&, std::string& why) { return framesFile.Commit(why); });
    outputs.SetWriter("--movie", [&](const std::string& path, std::string& why) {
        std::string reason;
        if (!movie.Finish(reason)) {
            why = "cannot write " + path + ": " + reason;
            return false;
        }
        return WriteBatchFile(path, {movie.Bytes()}, why);
    });
    outputs.SetWriter("--json", [&](const std::string& path, std::string& why) {
        // A file of this run as the report names it: beside the report, unless it went
        // to standard output or was not written.
        auto named = [&](const char* option) { return JsonPath(outputs.NamedFrom(path, option)); };
        QJsonObject root;
        root["side"] = n;
        root["potential"] = JsonPath(common.potential);
        root["free_cells"] = op.freeCells;
        const QJsonObject fieldReport = FieldReport(opt.field, walls, field);
        root["field"] = fieldReport.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(fieldReport);
        if (evolve.bPacket) {
            QJsonObject p;
            p["x0"] = packet.x0;
            p["y0"] = packet.y0;
            p["kx"] = packet.kx;
            p["ky"] = packet.ky;
            p["sigma"] = packet.sigma;
            root["packet"] = p;
        } else {
            root["packet"] = QJsonValue(QJsonValue::Null);
        }
        root["start"] = evolve.start.empty() ? QJsonValue(QJsonValue::Null) : JsonPath(PathFrom(path, evolve.start));
        root["time"] = evolve.time;
        root["steps"] = frames;
        root["step"] = step;
        const ChebyshevPlan& plan = propagator.Plan();
        QJsonObject method;
        method["method"] = "chebyshev";
        method["terms"] = int(plan.coeff.size());
        method["substeps"] = plan.substeps;
        method["error_bound"] = JsonNumber(plan.errorBound);
        method["lowest"] = JsonNumber(op.lowest);
        method["highest"] = JsonNumber(op.highest);
        root["propagator"] = method;
        root["movie"] = named("--movie");
        root["frames_npy"] = named("--frames-npy");
        root["frames"] = measured;
        return WriteBatchFile(path, {QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString()}, why);
    });
    return outputs.WriteAll();
}

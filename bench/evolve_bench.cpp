// SPDX-License-Identifier: GPL-3.0-or-later
// Times the motion's propagators on a double slit, as veltrim-batch --evolve steps them:
// F frames of T / F each from a Gaussian packet, the observables of every frame taken.
// Usage:
//   veltrim_evolve_bench time N T F REPEATS [chebyshev|krylov]
//       prints "seconds <median> products <n> peak_rss_mb <MB>"
//   veltrim_evolve_bench frames N T F WALLS.npy START.npy FRAMES.npy
//       writes the walls (1 on a wall), the start and every frame (complex128, (F+1, N, N))
//       for the peer to compare with
//   veltrim_evolve_bench compare N T F
//       both propagators side by side: time, products, their largest difference
//   veltrim_evolve_bench conserve N T F
//       norm and energy over the frames and the return by -T: their largest drifts
// The packet: x0 = 0.2, y0 = 0.5, k = (40, 0), sigma = 0.06. The threads are
// VELTRIM_THREADS, else every hardware thread.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "io/npy_writer.h"
#include "motion/chebyshev.h"
#include "motion/krylov.h"
#include "motion/observables.h"
#include "motion/packet.h"
#include "parallel/pool.h"
#include "support/double_slit.h"

using namespace veltrim::detail;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

GaussianPacket BenchPacket()
{
    GaussianPacket p;
    p.x0 = 0.2;
    p.y0 = 0.5;
    p.kx = 40.0;
    p.ky = 0.0;
    p.sigma = 0.06;
    return p;
}

struct Stepper {
    std::unique_ptr<ChebyshevPropagator> cheb;
    std::unique_ptr<KrylovPropagator> krylov;
    void Step(Wave& psi) { cheb ? cheb->Step(psi) : krylov->Step(psi); }
    long Products() const { return cheb ? cheb->Products() : krylov->Products(); }
};

Stepper MakeStepper(const MotionOperator& op, double dt, bool bKrylov)
{
    Stepper s;
    if (bKrylov)
        s.krylov = std::make_unique<KrylovPropagator>(op, dt);
    else
        s.cheb = std::make_unique<ChebyshevPropagator>(op, dt);
    return s;
}

// F frames, each measured as the run measures it; the last frame and the products.
double Run(const MotionOperator& op, const Wave& start, double t, int frames, bool bKrylov, Wave& last, long& products)
{
    std::vector<double> rows;
    const Clock::time_point begin = Clock::now();
    Stepper s = MakeStepper(op, t / frames, bKrylov);
    last = start;
    double sink = Measure(op, last, rows).energy;
    for (int f = 1; f <= frames; ++f) {
        s.Step(last);
        sink += Measure(op, last, rows).energy;
    }
    const double seconds = Seconds(begin);
    products = s.Products();
    if (!std::isfinite(sink))
        std::fprintf(stderr, "veltrim_evolve_bench: the energies are not finite\n");
    return seconds;
}

double Largest(const Wave& a, const Wave& b)
{
    double worst = 0.0;
    for (std::size_t p = 0; p < a.Cells(); ++p)
        worst = std::max(worst, std::abs(a.At(p) - b.At(p)));
    return worst;
}

void WriteNpy(std::FILE* fp, const char* descr, const std::vector<long long>& shape)
{
    const std::string header = NpyHeader(shape, descr);
    std::fwrite(header.data(), 1, header.size(), fp);
}

void WriteFrame(std::FILE* fp, const Wave& psi)
{
    std::vector<double> pairs(2 * psi.Cells());
    for (std::size_t p = 0; p < psi.Cells(); ++p) {
        pairs[2 * p] = psi.re[p];
        pairs[2 * p + 1] = psi.im[p];
    }
    std::fwrite(pairs.data(), sizeof(double), pairs.size(), fp);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: veltrim_evolve_bench time|frames|compare|conserve N T F ...\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int side = std::atoi(argv[2]);
    const double t = std::atof(argv[3]);
    const int frames = std::atoi(argv[4]);
    const int threads = ThreadsFromEnvironment();
    if (threads == 0) {
        std::fprintf(stderr, "veltrim_evolve_bench: VELTRIM_THREADS is not a count from 1 to %d\n", MAX_THREADS);
        return 2;
    }
    Workers().Start(threads);
    const LatticeWalls walls = DoubleSlit(side);
    const MotionOperator op = MakeMotionOperator(walls);
    const Wave start = MakePacket(op, BenchPacket());

    if (mode == "time" && argc >= 6) {
        const int repeats = std::atoi(argv[5]);
        const bool bKrylov = argc > 6 && !std::strcmp(argv[6], "krylov");
        std::vector<double> seconds;
        long products = 0;
        Wave last;
        for (int r = 0; r < repeats; ++r)
            seconds.push_back(Run(op, start, t, frames, bKrylov, last, products));
        std::sort(seconds.begin(), seconds.end());
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("seconds %.3f products %ld peak_rss_mb %.0f\n", seconds[seconds.size() / 2], products,
                    double(usage.ru_maxrss) / 1024.0);
        return 0;
    }
    if (mode == "frames" && argc >= 8) {
        std::FILE* w = std::fopen(argv[5], "wb");
        std::FILE* s = std::fopen(argv[6], "wb");
        std::FILE* f = std::fopen(argv[7], "wb");
        if (!w || !s || !f) {
            std::fprintf(stderr, "veltrim_evolve_bench: cannot write the arrays\n");
            return 1;
        }
        WriteNpy(w, "|u1", {side, side});
        std::fwrite(walls.wall.data(), 1, walls.wall.size(), w);
        WriteNpy(s, "<c16", {side, side});
        WriteFrame(s, start);
        WriteNpy(f, "<c16", {frames + 1, side, side});
        ChebyshevPropagator cheb(op, t / frames);
        Wave psi = start;
        WriteFrame(f, psi);
        for (int k = 1; k <= frames; ++k) {
            cheb.Step(psi);
            WriteFrame(f, psi);
        }
        const bool ok = std::fclose(w) == 0 && std::fclose(s) == 0 && std::fclose(f) == 0;
        return ok ? 0 : 1;
    }
    if (mode == "compare") {
        Wave a, b;
        long pa = 0, pb = 0;
        const double sa = Run(op, start, t, frames, false, a, pa);
        const double sb = Run(op, start, t, frames, true, b, pb);
        std::printf("chebyshev %.3f s %ld products, krylov %.3f s %ld products, largest difference %.3g\n", sa, pa, sb,
                    pb, Largest(a, b));
        return 0;
    }
    if (mode == "conserve") {
        const bool bKrylov = argc > 5 && !std::strcmp(argv[5], "krylov");
        std::vector<double> rows;
        const Observables o0 = Measure(op, start, rows);
        double normDrift = 0.0, energyDrift = 0.0;
        const Clock::time_point begin = Clock::now();
        Stepper forward = MakeStepper(op, t / frames, bKrylov);
        Wave psi = start;
        for (int k = 1; k <= frames; ++k) {
            forward.Step(psi);
            const Observables o = Measure(op, psi, rows);
            normDrift = std::max(normDrift, std::fabs(o.norm - o0.norm) / o0.norm);
            energyDrift = std::max(energyDrift, std::fabs(o.energy - o0.energy) / std::fabs(o0.energy));
        }
        const double seconds = Seconds(begin);
        Stepper back = MakeStepper(op, -t, bKrylov);
        back.Step(psi);
        std::printf("N=%d T=%g %d frames: %.1f s, %ld products; norm drift %.3g, energy drift %.3g (relative, "
                    "largest over the frames); back by -T: largest difference from the start %.3g\n",
                    side, t, frames, seconds, forward.Products(), normDrift, energyDrift, Largest(psi, start));
        return 0;
    }
    std::fprintf(stderr, "veltrim_evolve_bench: unknown mode or too few arguments\n");
    return 2;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Times the exact solver on the empty N x N lattice: assembly, factorisation and the
// eigensolve together, as veltrim-batch --exact runs them. Usage:
//   veltrim_exact_bench N K REPEATS [auto|simplicial|supernodal]
// The threads are VELTRIM_THREADS, else every hardware thread, as in veltrim-batch.
// Prints "seconds <median> solves <n> peak_rss_mb <MB> certificate <median>": the medians
// over the repeats of the whole solve and of its certificate's factorisations, and the
// peak resident memory of the whole process.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "exact/lowest_states.h"
#include "parallel/pool.h"

using namespace veltrim::detail;

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: veltrim_exact_bench N K REPEATS [engine]\n");
        return 2;
    }
    const int side = std::atoi(argv[1]);
    const int states = std::atoi(argv[2]);
    const int repeats = std::atoi(argv[3]);
    ExactEngine engine = ExactEngine::Auto;
    if (argc > 4) {
        const char* name = argv[4];
        engine = !std::strcmp(name, "simplicial")   ? ExactEngine::Simplicial
                 : !std::strcmp(name, "supernodal") ? ExactEngine::Supernodal
                                                    : ExactEngine::Auto;
    }
    const int threads = ThreadsFromEnvironment();
    if (threads == 0) {
        std::fprintf(stderr, "veltrim_exact_bench: VELTRIM_THREADS is not a count from 1 to %d\n", MAX_THREADS);
        return 2;
    }
    Workers().Start(threads);
    LatticeWalls walls;
    walls.side = side;
    walls.wall.assign(std::size_t(side) * side, 0);
    ExactOptions opt;
    opt.states = states;
    opt.engine = engine;

    std::vector<double> seconds, certify;
    int solves = 0;
    for (int r = 0; r < repeats; ++r) {
        ExactStates out;
        const auto start = std::chrono::steady_clock::now();
        const ExactResult result = ComputeLowestStates(walls, opt, out);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (result != ExactResult::Ok) {
            std::fprintf(stderr, "veltrim_exact_bench: the solve failed (%d)\n", int(result));
            return 1;
        }
        solves = out.solves;
        certify.push_back(out.certifySeconds);
    }
    std::sort(seconds.begin(), seconds.end());
    std::sort(certify.begin(), certify.end());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("seconds %.3f solves %d peak_rss_mb %.0f certificate %.3f\n", seconds[seconds.size() / 2], solves,
                double(usage.ru_maxrss) / 1024.0, certify[certify.size() / 2]);
    return 0;
}

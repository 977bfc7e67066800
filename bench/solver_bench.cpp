// SPDX-License-Identifier: GPL-3.0-or-later
// Times the solver at N = 71 in one run: the literal loops (the fixed yardstick, built for
// the baseline processor at -O2), the program's kernels on one thread, and the same
// kernels on the worker pool (VELTRIM_THREADS, else every hardware thread). Prints Google
// Benchmark's table, then the rate of the kernels, the peak of one core measured by a
// register-only loop, the speed-up of the threads, and the four ratio lines (medians of
// the repetitions): one thread, then the threads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "literal/literal.h"
#include "literal/solver_case.h"
#include "solver/inversion.h"
#include "solver/iteration.h"
#include "parallel/pool.h"
#include "solver/rayleigh_ritz.h"
#include "parallel/simd.h"

using namespace veltrim::detail;

namespace {

constexpr int N = 71;
constexpr int K = 10;

SolverArrays* g_arrays; // one set of arrays for both kinds of run, as the program holds it

struct PassState {
    Basis basis;
    Basis image;
    double energy[MAX_EIGEN];
};
PassState* g_literalPass;
PassState* g_fastPass;

void Prepare()
{
    static auto arrays = NewArrays(0);
    static auto literalPass = std::make_unique<PassState>();
    static auto fastPass = std::make_unique<PassState>();
    g_arrays = arrays.get();
    g_literalPass = literalPass.get();
    g_fastPass = fastPass.get();
    Assemble(*g_arrays, N, Walls::Few);
    InvertBlocks(N, g_arrays->diagonal, g_arrays->couplingX, g_arrays->couplingY, g_arrays->Inversion(), nullptr);
    BuildBlockTables(N, g_arrays->blockNumber, g_arrays->transposeFlag);
    for (PassState* p : {g_literalPass, g_fastPass}) {
        SetStartVectors(N, K, p->basis);
        NormalizeBasis(N, K, p->basis);
    }
}

void InversionLiteral(benchmark::State& state)
{
    SolverArrays& a = *g_arrays;
    for (auto _ : state) {
        AssembleHamiltonian(N, a.cell, a.diagonal, a.couplingX, a.couplingY);
        literal::InvertBlocks(N, a.diagonal, a.couplingX, a.couplingY, a.Inversion(), nullptr);
    }
}

void InversionFast(benchmark::State& state)
{
    SolverArrays& a = *g_arrays;
    for (auto _ : state) {
        AssembleHamiltonian(N, a.cell, a.diagonal, a.couplingX, a.couplingY);
        InvertBlocks(N, a.diagonal, a.couplingX, a.couplingY, a.Inversion(), nullptr);
    }
}

// A pass with the whole product at once, as the program forms it: the product, the
// Rayleigh-Ritz step, normalisation, estimates.
void Pass(int n, int k, SolverArrays& a, PassState& p)
{
    MultiplyInverse(n, k, a.inverseBlocks, a.blockNumber, a.transposeFlag, p.basis, p.image, nullptr);
    RayleighRitzStep(p.basis, p.image, n, k);
    NormalizeBasis(n, k, p.basis);
    EstimateEnergies(n, k, p.basis, a.cell, a.diagonal, a.couplingX, a.couplingY, p.energy);
}

// One pass on one thread: the literal loops with the product row by row, and the
// program's pass on the single-thread pool.
void PassLiteral(benchmark::State& state)
{
    SolverArrays& a = *g_arrays;
    PassState& p = *g_literalPass;
    for (auto _ : state) {
        for (int r = 0; r < N; ++r)
            literal::MultiplyInverseRow(N, K, r, a.inverseBlocks, a.blockNumber, a.transposeFlag, p.basis, p.image);
        literal::RayleighRitzStep(p.basis, p.image, N, K);
        literal::NormalizeBasis(N, K, p.basis);
        literal::EstimateEnergies(N, K, p.basis, a.cell, a.diagonal, a.couplingX, a.couplingY, p.energy);
    }
}

void PassFast(benchmark::State& state)
{
    SolverArrays& a = *g_arrays;
    PassState& p = *g_fastPass;
    for (auto _ : state)
        Pass(N, K, a, p);
}

// The product alone on one thread, for the rate of the pass kernel.
void ProductFast(benchmark::State& state)
{
    SolverArrays& a = *g_arrays;
    PassState& p = *g_fastPass;
    for (auto _ : state)
        MultiplyInverse(N, K, a.inverseBlocks, a.blockNumber, a.transposeFlag, p.basis, p.image, nullptr);
}

// The same kernels on the worker pool with every hardware thread, as the program runs them.
int g_threads = 1;

void Inversion(int n, SolverArrays& a)
{
    AssembleHamiltonian(n, a.cell, a.diagonal, a.couplingX, a.couplingY);
    InvertBlocks(n, a.diagonal, a.couplingX, a.couplingY, a.Inversion(), nullptr);
}

void InversionThreads(benchmark::State& state)
{
    Workers().Start(g_threads);
    for (auto _ : state)
        Inversion(N, *g_arrays);
    Workers().Start(1);
}

void PassThreads(benchmark::State& state)
{
    Workers().Start(g_threads);
    for (auto _ : state)
        Pass(N, K, *g_arrays, *g_fastPass);
    Workers().Start(1);
}

// The smallest lattice: the pool must not make it slower. One set of arrays of its own.
constexpr int SMALL_N = 30;
constexpr int SMALL_K = 5;
SolverArrays* g_small;
PassState* g_smallPass;

void PrepareSmall()
{
    static auto arrays = NewArrays(0);
    static auto pass = std::make_unique<PassState>();
    g_small = arrays.get();
    g_smallPass = pass.get();
    Assemble(*g_small, SMALL_N, Walls::Few);
    InvertBlocks(SMALL_N, g_small->diagonal, g_small->couplingX, g_small->couplingY, g_small->Inversion(), nullptr);
    BuildBlockTables(SMALL_N, g_small->blockNumber, g_small->transposeFlag);
    SetStartVectors(SMALL_N, SMALL_K, g_smallPass->basis);
    NormalizeBasis(SMALL_N, SMALL_K, g_smallPass->basis);
}

template <bool THREADS>
void SmallInversion(benchmark::State& state)
{
    Workers().Start(THREADS ? g_threads : 1);
    for (auto _ : state)
        Inversion(SMALL_N, *g_small);
    Workers().Start(1);
}

template <bool THREADS>
void SmallPass(benchmark::State& state)
{
    Workers().Start(THREADS ? g_threads : 1);
    for (auto _ : state)
        Pass(SMALL_N, SMALL_K, *g_small, *g_smallPass);
    Workers().Start(1);
}

void ProductThreads(benchmark::State& state)
{
    SolverArrays& a = *g_arrays;
    PassState& p = *g_fastPass;
    Workers().Start(g_threads);
    for (auto _ : state)
        MultiplyInverse(N, K, a.inverseBlocks, a.blockNumber, a.transposeFlag, p.basis, p.image, nullptr);
    Workers().Start(1);
}

// The peak of one core for the kernels' mix: independent vector multiplies and adds, kept
// in registers (x <- x*a + b converges, so no value turns denormal or infinite).
constexpr int PROBE_CHAINS = simd::REGISTERS == 32 ? 16 : 12; // independent chains that stay in registers
constexpr long PROBE_STEPS = 1 << 22;

__attribute__((noinline)) double ProbeLoop(long steps)
{
    using simd::VecD;
    VecD x[PROBE_CHAINS];
    for (int c = 0; c < PROBE_CHAINS; ++c)
        x[c] = simd::Splat(1.0 + c);
    const VecD a = simd::Splat(0.5), b = simd::Splat(0.25);
    for (long s = 0; s < steps; ++s)
        for (int c = 0; c < PROBE_CHAINS; ++c)
            x[c] = x[c] * a + b;
    double sum = 0.0;
    for (int c = 0; c < PROBE_CHAINS; ++c)
        sum = sum + x[c][0];
    return sum;
}

void PeakProbe(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ProbeLoop(PROBE_STEPS));
}

// Keeps the medians of the repetitions, by benchmark name, in seconds.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: the closing lines are read by people and scripts alike.
    MedianReporter() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1e3; // milliseconds
        ConsoleReporter::ReportRuns(runs);
    }
};

void Register(const char* name, void (*fn)(benchmark::State&), int iterations, int repetitions)
{
    benchmark::RegisterBenchmark(name, fn)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Prepare();
    Register("inversion_literal", InversionLiteral, 1, 5);
    Register("inversion_fast", InversionFast, 1, 9);
    Register("pass_literal", PassLiteral, 1, 7);
    Register("pass_fast", PassFast, 5, 9);
    Register("product_fast", ProductFast, 5, 9);
    Register("peak_probe", PeakProbe, 1, 9);
    g_threads = ThreadsFromEnvironment();
    if (g_threads == 0) {
        std::fprintf(stderr, "VELTRIM_THREADS must be a whole number from 1 to %d\n", MAX_THREADS);
        return 2;
    }
    Register("inversion_threads", InversionThreads, 3, 9);
    Register("pass_threads", PassThreads, 20, 9);
    Register("product_threads", ProductThreads, 20, 9);
    PrepareSmall();
    Register("small_inversion_one", SmallInversion<false>, 20, 9);
    Register("small_inversion_threads", SmallInversion<true>, 20, 9);
    Register("small_pass_one", SmallPass<false>, 200, 9);
    Register("small_pass_threads", SmallPass<true>, 200, 9);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto& s = reporter.seconds;
    const char* names[] = {"inversion_literal", "inversion_fast", "pass_literal",    "pass_fast",      "product_fast",
                           "peak_probe",        "inversion_threads", "pass_threads", "product_threads",
                           "small_inversion_one", "small_inversion_threads", "small_pass_one", "small_pass_threads"};
    for (const char* name : names)
        if (!s.count(name)) {
            std::fprintf(stderr, "benchmark %s did not run\n", name);
            return 1;
        }
    const double n = N;
    const double inversionMadds = n * (n - 1) * n * n * n; // two chains of N^3 products per block row
    const double productMadds = K * n * n * n * n;
    const double probeMadds = double(PROBE_STEPS) * PROBE_CHAINS * simd::LANES;
    std::printf("multiply-adds/s: inversion %.2f G, product %.2f G\n", inversionMadds / s["inversion_fast"] / 1e9,
                productMadds / s["product_fast"] / 1e9);
    std::printf("peak of one core (register-only probe): %.2f G multiply-adds/s\n",
                probeMadds / s["peak_probe"] / 1e9);
    std::printf("inversion N=71: literal %.3f s, fast %.3f s, ratio %.1f\n", s["inversion_literal"],
                s["inversion_fast"], s["inversion_literal"] / s["inversion_fast"]);
    std::printf("pass N=71 K=10: literal %.1f ms, fast %.2f ms, ratio %.1f\n", s["pass_literal"] * 1e3,
                s["pass_fast"] * 1e3, s["pass_literal"] / s["pass_fast"]);
    // The store is read once per product: its size over the product's time is the
    // memory bandwidth the threads draw.
    const double storeBytes = double(N) * (N + 1) / 2 * N * N * sizeof(float);
    std::printf("%d threads over one: inversion %.1fx, pass %.1fx, product %.1fx drawing %.1f GB/s\n", g_threads,
                s["inversion_fast"] / s["inversion_threads"], s["pass_fast"] / s["pass_threads"],
                s["product_fast"] / s["product_threads"], storeBytes / s["product_threads"] / 1e9);
    std::printf("N=%d K=%d, one thread / %d threads: inversion %.2f / %.2f ms, pass %.3f / %.3f ms\n", SMALL_N,
                SMALL_K, g_threads, s["small_inversion_one"] * 1e3, s["small_inversion_threads"] * 1e3,
                s["small_pass_one"] * 1e3, s["small_pass_threads"] * 1e3);
    std::printf("inversion N=71, %d threads: literal %.3f s, fast %.4f s, ratio %.1f\n", g_threads,
                s["inversion_literal"], s["inversion_threads"], s["inversion_literal"] / s["inversion_threads"]);
    std::printf("pass N=71 K=10, %d threads: literal %.1f ms, fast %.2f ms, ratio %.1f\n", g_threads,
                s["pass_literal"] * 1e3, s["pass_threads"] * 1e3, s["pass_literal"] / s["pass_threads"]);
    return 0;
}

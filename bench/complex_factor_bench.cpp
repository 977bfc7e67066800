// SPDX-License-Identifier: GPL-3.0-or-later
// Times the supernodal L D L^H of a complex Hermitian H - sigma I (the empty N x N lattice
// in a uniform field of F flux quanta, Peierls phases) against the L D L^T of the real H
// of the same region, through the shift solvers the exact engine uses, on every hardware
// thread: the factorisation and one solve of 8 right-hand sides side by side. The two
// alternate, one repeat of each after the other, so that a changing load falls on both.
// Usage:
//   veltrim_complex_factor_bench N REPEATS [F [count]]
// Prints the medians (seconds) and their ratios, complex over real. With `count`, the
// counts of negative pivots alone (the same factorisation, no factor kept, no solve):
// what fits the memory at the largest sides.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "exact/detail/dissection.h"
#include "exact/free_region.h"
#include "exact/shift_solver.h"
#include "lattice/peierls.h"
#include "parallel/pool.h"

using namespace veltrim::detail;

namespace {

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class T>
T Random(std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    if constexpr (sizeof(T) == sizeof(double))
        return u(rng);
    else
        return T(u(rng), u(rng));
}

// On a new solver: a factorisation (taking the factor's storage), another into the same
// storage, and one 8-column solve; the factor is given back after, so only one is held at
// a time. With bCount, two counts. False when one failed or miscounted.
template <class T, class Plan>
bool Time(int n, const std::shared_ptr<const Plan>& plan, double sigma, int below, bool bCount, double* seconds)
{
    std::unique_ptr<ShiftSolverOf<T>> solver = NewSupernodalSolver(n, plan);
    for (int k = 0; k < 2; ++k) {
        const auto start = std::chrono::steady_clock::now();
        if (!(bCount ? solver->Count(sigma) : solver->Factorize(sigma)) || solver->NegativePivots() != below)
            return false;
        seconds[k] = Since(start);
    }
    seconds[2] = 0.0;
    if (bCount)
        return true;
    const int cols = 8;
    std::mt19937_64 rng(5);
    std::vector<T> x(std::size_t(cols) * n), y(x.size());
    for (T& v : x)
        v = Random<T>(rng);
    const auto start = std::chrono::steady_clock::now();
    solver->SolveBlock(x.data(), y.data(), cols);
    seconds[2] = Since(start);
    return std::isfinite(std::abs(y[0]));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: veltrim_complex_factor_bench N REPEATS [F]\n");
        return 2;
    }
    const int side = std::atoi(argv[1]);
    const int repeats = std::max(1, std::atoi(argv[2]));
    const double flux = argc > 3 ? std::atof(argv[3]) : 5.0;
    const bool bCount = argc > 4 && std::string(argv[4]) == "count";
    Workers().Start(HardwareThreads());

    LatticeWalls walls;
    walls.side = side;
    walls.wall.assign(std::size_t(side) * side, 0);
    const FreeRegion region = FreeRegionOf(walls, NestedDissectionOrder(side));
    MagneticLattice field;
    field.alpha = flux / ((side + 1.0) * (side + 1.0));
    const PeierlsPhases phases(side, field, Gauge::LandauX);
    const LowerMatrix real = AssembleFreeMatrix(region);
    const ComplexLowerMatrix complex = AssembleFreeMatrix(region, phases);
    auto start = std::chrono::steady_clock::now();
    const auto realPlan = NewSupernodalPlan(real);
    const double realPlanTime = Since(start);
    start = std::chrono::steady_clock::now();
    const auto complexPlan = NewSupernodalPlan(complex);
    const double complexPlanTime = Since(start);
    if (!realPlan || !complexPlan) {
        std::fprintf(stderr, "veltrim_complex_factor_bench: no plan\n");
        return 1;
    }
    // Below the lowest level of either: the field only raises the lowest one.
    const double sigma = 0.5 * (4.0 - 4.0 * std::cos(M_PI / (side + 1)));

    // First factorisation, the next one, the solve; real and complex.
    std::vector<double> times[2][3];
    for (int r = 0; r < repeats; ++r) {
        double t[3];
        if (!Time<double>(real.n, realPlan, sigma, 0, bCount, t)) {
            std::fprintf(stderr, "veltrim_complex_factor_bench: the real factorisation failed\n");
            return 1;
        }
        for (int k = 0; k < 3; ++k)
            times[0][k].push_back(t[k]);
        if (!Time<std::complex<double>>(complex.n, complexPlan, sigma, 0, bCount, t)) {
            std::fprintf(stderr, "veltrim_complex_factor_bench: the complex factorisation failed\n");
            return 1;
        }
        for (int k = 0; k < 3; ++k)
            times[1][k].push_back(t[k]);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const char* names[3] = {bCount ? "first count" : "first factorisation (storage taken)",
                            bCount ? "next count" : "next factorisation", "8-column solve"};
    std::printf("N=%d F=%g, %d threads, medians of %d: plans real %.2f s, complex %.2f s; factor %zu scalars; "
                "peak RSS %.0f MB\n",
                side, flux, HardwareThreads(), repeats, realPlanTime, complexPlanTime, SupernodalFactorSize(*realPlan),
                double(usage.ru_maxrss) / 1024.0);
    for (int k = 0; k < (bCount ? 2 : 3); ++k) {
        const double a = Median(times[0][k]), b = Median(times[1][k]);
        std::printf("  %-36s real %.3f s  complex %.3f s  complex/real %.2f\n", names[k], a, b, b / a);
    }
    return 0;
}

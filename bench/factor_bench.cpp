// SPDX-License-Identifier: GPL-3.0-or-later
// Times the factorisations of H - sigma I on the empty N x N lattice in nested-dissection
// order: CHOLMOD's supernodal Cholesky (positive definite shifts only, OpenBLAS on one
// thread, as the shift solver runs it) and our multifrontal L D L^T on one thread and on
// every hardware thread, in the same run, on the same symbolic analysis. Usage:
//   veltrim_factor_bench N REPEATS
// Two shifts: a little below the lowest level, and the middle of the gap above the tenth.
// Prints one line per shift with the medians (seconds) and their ratios, then the memory.
#include <sys/resource.h>

#include <cholmod.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "exact/detail/cholmod_setup.h"
#include "exact/detail/dissection.h"
#include "lattice/lattice_matrix.h"
#include "exact/detail/multifrontal.h"
#include "exact/detail/one_thread.h"
#include "exact/detail/supernodal_analysis.h"
#include "parallel/pool.h"

using namespace veltrim::detail;

namespace {

double Median(int repeats, const std::function<bool()>& run)
{
    std::vector<double> seconds;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        if (!run())
            return NAN;
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

// CHOLMOD's numeric factorisation alone, its analysis done once beforehand.
class Cholmod {
public:
    explicit Cholmod(const LowerMatrix& h)
    {
        OneThread();
        StartCholmod(m_common);
        m_common.final_ll = 1;
        m_a = CholmodLower(h);
        m_l = cholmod_analyze(&m_a, &m_common);
    }
    ~Cholmod()
    {
        cholmod_free_factor(&m_l, &m_common);
        cholmod_finish(&m_common);
    }
    bool Factorize(double sigma)
    {
        double beta[2] = {-sigma, 0.0};
        return m_l && cholmod_factorize_p(&m_a, beta, nullptr, 0, m_l, &m_common) && m_common.status == CHOLMOD_OK;
    }
    double Flops() const { return m_common.fl; }
    int Supernodes() const { return m_l ? int(m_l->nsuper) : 0; }

private:
    cholmod_common m_common;
    cholmod_sparse m_a;
    cholmod_factor* m_l = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: veltrim_factor_bench N REPEATS\n");
        return 2;
    }
    const int side = std::atoi(argv[1]);
    const int repeats = std::max(1, std::atoi(argv[2]));
    const int all = HardwareThreads();

    LatticeWalls walls;
    walls.side = side;
    walls.wall.assign(std::size_t(side) * side, 0);
    const LowerMatrix h = AssembleLatticeMatrix(walls, NestedDissectionOrder(side));
    const SupernodalAnalysis analysis(h);
    if (!analysis.Ok()) {
        std::fprintf(stderr, "veltrim_factor_bench: the analysis failed\n");
        return 1;
    }

    std::vector<double> levels;
    for (int a = 1; a <= 12; ++a)
        for (int b = 1; b <= 12; ++b)
            levels.push_back(4.0 - 2.0 * std::cos(a * M_PI / (side + 1)) - 2.0 * std::cos(b * M_PI / (side + 1)));
    std::sort(levels.begin(), levels.end());
    const struct {
        const char* name;
        double sigma;
        int below;
    } shifts[] = {
        {"below-lowest", 0.9 * levels[0], 0},
        {"gap-above-10th", 0.5 * (levels[9] + levels[10]), 10},
    };

    Cholmod cholmod(h);
    std::vector<double> x(analysis.Size()), d(std::size_t(h.n));
    MultifrontalLdlt ldlt;
    const auto planStart = std::chrono::steady_clock::now();
    ldlt.Plan(analysis.Structure(), analysis.Perm(), h);
    const double plan = std::chrono::duration<double>(std::chrono::steady_clock::now() - planStart).count();

    for (const auto& s : shifts) {
        const double theirs = s.sigma > 0.0 && s.below == 0 ? Median(repeats, [&] { return cholmod.Factorize(s.sigma); })
                                                            : NAN;
        LdltStats stats;
        auto ours = [&] { return ldlt.Factorize(s.sigma, x.data(), d.data(), stats) && stats.negative == s.below; };
        Workers().Start(1);
        const double one = Median(repeats, ours);
        Workers().Start(all);
        const double many = Median(repeats, ours);
        Workers().Start(1);
        if (std::isnan(one) || std::isnan(many)) {
            std::fprintf(stderr, "veltrim_factor_bench: our factorisation failed or miscounted at %s\n", s.name);
            return 1;
        }
        std::printf("N=%d %s sigma=%.6g: cholmod %.3f s, ours 1 thread %.3f s, ours %d threads %.3f s; "
                    "cholmod/ours1 %.2f, cholmod/ours%d %.2f, ours1/ours%d %.2f; negative %d, growth %.3g\n",
                    side, s.name, s.sigma, theirs, one, all, many, theirs / one, all, theirs / many, all, one / many,
                    stats.negative, stats.growth);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("N=%d: %d supernodes, %d subtrees, factor %.0f MB, our working storage %.0f MB on 1 thread, "
                "%.0f MB on %d, plan %.3f s, cholmod flops %.3g, peak RSS %.0f MB (both factors held)\n",
                side, cholmod.Supernodes(), ldlt.Subtrees(), double(analysis.Size()) * 8 / 1048576.0,
                double(ldlt.WorkBytes(1)) / 1048576.0, double(ldlt.WorkBytes(all)) / 1048576.0, all, plan,
                cholmod.Flops(), double(usage.ru_maxrss) / 1024.0);
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/certificate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "exact/phase_clock.h"

namespace veltrim::detail {

// The rounding unit times the factorisation's growth, with room for the length of the
// sums it forms; the factor 100 covers a complex factor's products too, whose rounding is
// at most sqrt(8) units where a real product's is one.
double Clearance(const ShiftFactor& solver, int n)
{
    // With growth 1 and n = 10000 this gives about 100 * 2.2e-16 * 100 = 2.2e-12.
    return 100.0 * std::numeric_limits<double>::epsilon() * solver.Growth() * std::sqrt(double(n));
}

bool SameLevel(double a, double b)
{
    return std::fabs(a - b) <= kSameLevel * std::max(std::fabs(a), std::fabs(b));
}

int GapAfter(const std::vector<double>& levels, int from)
{
    // Starts at 1 at the lowest because levels[j - 1] is read; for levels {1, 1, 2} and from = 1
    // the result is 2.
    for (int j = std::max(from, 1); j < int(levels.size()); ++j)
        if (!SameLevel(levels[j - 1], levels[j]))
            return j;
    return -1;
}

bool CountBelow(ShiftFactor& solver, int n, double sigma, Certificate& out)
{
    // Cleared first, so after a failed factorisation only the shift is set and bHolds stays false.
    out = Certificate();
    out.shift = sigma;
    const CountingScope counting;
    if (!solver.Count(sigma))
        return false;
    out.countBelow = solver.NegativePivots();
    out.growth = solver.Growth();
    out.clearance = Clearance(solver, n);
    return true;
}

bool CountNear(ShiftFactor& solver, int n, double sigma, Certificate& out)
{
    // Tries sigma, then 1e-7 and 2e-7 of its size above it; the floor of 1e-3 keeps a sigma at
    // zero moving, by 1e-10 a step.
    for (int attempt = 0; attempt < 3; ++attempt)
        if (CountBelow(solver, n, sigma + 1e-7 * attempt * std::max(std::fabs(sigma), 1e-3), out))
            return true;
    return false;
}

void Judge(const std::vector<double>& levels, Certificate& out)
{
    out.levelsBelow = int(std::lower_bound(levels.begin(), levels.end(), out.shift) - levels.begin());
    // Stays infinite without levels, so the certificate then holds only for a count of zero and a
    // finite clearance.
    out.margin = std::numeric_limits<double>::infinity();
    for (double l : levels)
        out.margin = std::min(out.margin, std::fabs(l - out.shift));
    out.bHolds = out.countBelow == out.levelsBelow && out.margin > out.clearance;
}

void CountCluster(const std::vector<double>& levels, int k, Certificate& out)
{
    out.clusterCopies = 0;
    out.clusterBeyond = 0;
    if (k < 1 || k > int(levels.size()))
        return;
    const double top = levels[k - 1];
    // For levels {1, 2, 2, 2} and k = 2 this finds three copies, two of them beyond, since index i
    // is level i + 1.
    for (int i = 0; i < int(levels.size()); ++i)
        if (SameLevel(levels[i], top)) {
            ++out.clusterCopies;
            if (i >= k)
                ++out.clusterBeyond;
        }
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/weyl_law.h"

#include <cmath>

namespace veltrim::detail {

namespace {

const double kPi = 3.14159265358979323846;

// How much more k^2 a wave along an axis needs than one along a diagonal for the same
// lambda, relative to the diagonal's.
double Anisotropy(double lambda)
{
    const double axis = std::acos(1 - lambda / 2);
    const double diagonal = std::acos(1 - lambda / 4);
    return axis * axis / (2 * diagonal * diagonal) - 1;
}

} // namespace

double ContinuumWavenumberSquared(double lambda)
{
    return lambda + lambda * lambda / 16 + 5 * lambda * lambda * lambda / 768;
}

double WeylCount(double lambda, double area, double perimeter)
{
    if (!(lambda > 0))
        return 0;
    const double k2 = ContinuumWavenumberSquared(lambda);
    return (area * k2 - perimeter * std::sqrt(k2)) / (4 * kPi);
}

double WeylAreaCount(double lambda, double area)
{
    return lambda > 0 ? area * ContinuumWavenumberSquared(lambda) / (4 * kPi) : 0;
}

double ContinuumCut()
{
    static const double cut = [] {
        double lo = 0.01, hi = 4;
        for (int i = 0; i < 100; ++i) {
            const double mid = 0.5 * (lo + hi);
            (Anisotropy(mid) < 0.02 ? lo : hi) = mid;
        }
        return lo;
    }();
    return cut;
}

} // namespace veltrim::detail

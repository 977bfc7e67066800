// SPDX-License-Identifier: GPL-3.0-or-later
#include "lattice/energy_unit.h"

#include <cstddef>

namespace veltrim::detail {

namespace {

// 1/pi^2, rounded once.
constexpr double kInversePiSquared = 0.10132118364233778;

} // namespace

double EnergyOfLambda(double lambda, int side)
{
    // The same expression as the window's estimate: (N+1)^2 lambda, then 1/pi^2.
    return double((side + 1) * (side + 1)) * lambda * kInversePiSquared;
}

double LambdaOfEnergy(double energy, int side)
{
    return energy / (double((side + 1) * (side + 1)) * kInversePiSquared);
}

std::vector<double> OnsiteOfField(const std::vector<double>& field, int side)
{
    std::vector<double> onsite(field.size());
    for (std::size_t i = 0; i < field.size(); ++i)
        onsite[i] = LambdaOfEnergy(field[i], side);
    return onsite;
}

double EnergyPerLambda(int side)
{
    const double pi = 3.14159265358979323846;
    return double(side + 1) * double(side + 1) / (pi * pi);
}

} // namespace veltrim::detail

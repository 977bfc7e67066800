// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/energy_lines.h"

#include <cstdio>


// With a count of 0 the line is the label alone, and energy is not read.
void PrintEnergies(const std::string& label, const double* energy, std::size_t count)
{
    std::printf("%s", label.c_str());
    for (std::size_t e = 0; e < count; ++e)
        std::printf(" %.17g", energy[e]);
    std::printf("\n");
}

void PrintExact(const std::vector<double>& energy)
{
    PrintEnergies("exact", energy.data(), energy.size());
}

void PrintExactMilliElectronVolts(const std::vector<double>& energy, double unitMeV)
{
    // Scaled in a copy, so the caller's levels stay in the energy unit.
    std::vector<double> mev(energy);
    for (double& e : mev)
        e *= unitMeV;
    PrintEnergies("exact-meV", mev.data(), mev.size());
}

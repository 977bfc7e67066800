// SPDX-License-Identifier: GPL-3.0-or-later
// The energy unit of the panels, pi^2 hbar^2 / (2 m L^2): an eigenvalue lambda of the
// five-point H on an N x N lattice is the energy (N+1)^2 lambda / pi^2, so that the empty
// square's levels are about m^2 + n^2. Every conversion between H's scale and that unit
// goes through here.
//
// Two roundings of the same factor live side by side on purpose. The exact states' and the
// window's energies multiply (N+1)^2 lambda by 1/pi^2 rounded once; the motion's operator
// divides (N+1)^2 by pi^2 rounded once and scales H by that. The two differ in the last bit
// at some sides (6, 13, 27, ...), and each caller's outputs are kept as they were.
#pragma once
#include <vector>

namespace veltrim::detail {

// lambda (an eigenvalue of H) in the energy unit: (N+1)^2 lambda / pi^2.
double EnergyOfLambda(double lambda, int side);
// The eigenvalue of H at an energy in that unit.
double LambdaOfEnergy(double energy, int side);

// A field in the energy unit as H's diagonal takes it (LambdaOfEnergy of each value);
// empty for an empty field.
std::vector<double> OnsiteOfField(const std::vector<double>& field, int side);

// The factor (N+1)^2 / pi^2 that takes H into the energy unit, as the motion's operator
// H_E = (N+1)^2/pi^2 H + V applies it to a wave.
double EnergyPerLambda(int side);

} // namespace veltrim::detail

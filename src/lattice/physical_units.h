// SPDX-License-Identifier: GPL-3.0-or-later
// The energy unit in physical terms: pi^2 hbar^2 / (2 m L^2) for a square of side L and a
// particle of mass m, in meV, from CODATA's constants; and a magnetic field in tesla as
// flux quanta through the square.
#pragma once
#include <string>
#include <vector>

namespace veltrim::detail {

// A length with its unit, "20nm", "20 nm", "0.5um", "0.5µm", "35Å", "35A" or "2e-8m", in
// metres. False when the text is not a positive finite number followed by one of nm,
// um (µm, μm), Å (A) or m.
bool ParseLength(const std::string& text, double& metres);

// The energy unit in meV for a square of side `metres` and a mass of `electrons`
// electron masses.
double UnitInMilliElectronVolts(double metres, double electrons);

// The flux quanta h/e of `tesla` through a square of side `metres`: B L^2 e / h.
double FluxOfTesla(double tesla, double metres);

// Energies in the energy unit, in meV.
std::vector<double> InMilliElectronVolts(const std::vector<double>& energy, double unitMeV);

} // namespace veltrim::detail

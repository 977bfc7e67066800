// SPDX-License-Identifier: GPL-3.0-or-later
// The lines of energies on standard output that scripts read: a label, then each energy
// with %.17g, which gives a double back whole. LC_NUMERIC stays "C", so the point is a
// point in every locale.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// "LABEL e0 e1 ...".
void PrintEnergies(const std::string& label, const double* energy, std::size_t count);

// "exact e0 e1 ...": the exact solve's levels in the energy unit.
void PrintExact(const std::vector<double>& energy);

// "exact-meV e0 e1 ...": the same levels times the unit in meV (--length, --mass).
void PrintExactMilliElectronVolts(const std::vector<double>& energy, double unitMeV);

// SPDX-License-Identifier: GPL-3.0-or-later
// The potential of an exact batch run: made from the options on the run's walls, its
// values written with --potential-out, its description in the report, and the energies
// in meV that --length and --mass ask for.
#pragma once
#include <QJsonObject>

#include <string>
#include <vector>

#include "lattice/lattice_matrix.h"
#include "cli/options.h"

using veltrim::detail::LatticeWalls;

// The field of the options on the walls (left empty without one). The exit status: 0,
// else that of the failure, whose line has been printed.
int PrepareField(const BatchOptions& opt, const LatticeWalls& walls, std::vector<double>& field);

// --potential-out: the field as a float64 .npy of shape (N, N), row 0 at the top.
bool WritePotentialNpy(const std::string& path, const LatticeWalls& walls, const std::vector<double>& field,
                       std::string& error);

// The report's "field": expression, picture, v_max, min and max on the free cells, hash.
// Empty without a field.
QJsonObject FieldReport(const BatchOptions& opt, const LatticeWalls& walls, const std::vector<double>& field);

// The "exact-meV e0 e1 ..." line on stdout: each energy times the unit in meV, %.17g.
void PrintExactMilliElectronVolts(const std::vector<double>& energy, double unitMeV);

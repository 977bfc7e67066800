// SPDX-License-Identifier: GPL-3.0-or-later
// The exact solve of a batch run: the wall map for any side, the solve with its progress
// on a terminal, and what to say when it fails.
#pragma once
#include <string>
#include <vector>

#include "exact/lowest_states.h"

using veltrim::detail::ExactOptions;
using veltrim::detail::ExactResult;
using veltrim::detail::ExactStates;
using veltrim::detail::LatticeWalls;

// The potential sampled onto the side by the window's import rule; on failure returns
// false with the line that names the file and the cause ("cannot import PATH: ...").
bool LoadExactWalls(const std::string& potential, int nSide, LatticeWalls& walls, std::string& message);

// Solves for the K lowest states, or a range. While it runs longer than a second and stderr is a terminal, one
// line there tells the stage (factorising, states converged k/K, certifying); it is
// cleared at the end, and a terminal is then shown the certificate's line (and the
// cluster's note, when there is one).
ExactResult RunExact(const LatticeWalls& walls, ExactOptions opt, ExactStates& states);

// The "exact e0 e1 ..." line on stdout, each energy with %.17g.
// One line of energies after its label; LC_NUMERIC stays "C", so %.17g has its point.
void PrintEnergies(const std::string& label, const double* energy, std::size_t count);
void PrintExact(const std::vector<double>& energy);

// "certified: m levels below the shift E, as its inertia counts".
std::string CertificateText(const ExactStates& states);

// When the K-th level has copies beyond K, the line that says so; else empty.
std::string ClusterNote(const ExactStates& states);

// One line for a failed solve (states as ComputeLowestStates left them).
std::string ExactFailureText(ExactResult result, const ExactStates& states);

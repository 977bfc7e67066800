// SPDX-License-Identifier: GPL-3.0-or-later
// The exact solve of a batch run: the solve with its progress on a terminal, and what to
// say of its answer and when it fails.
#pragma once
#include <cstddef>
#include <string>

#include "exact/lowest_states.h"

using veltrim::detail::ExactOptions;
using veltrim::detail::ExactResult;
using veltrim::detail::ExactStates;
using veltrim::detail::LatticeWalls;

// The memory that slices solved side by side may take (ExactOptions::memoryBytes).
std::size_t SliceMemory();

// Solves for the K lowest states, or a range. While it runs longer than a second and
// stderr is a terminal, one line there tells the stage (factorising, states converged
// k/K, certifying); it is cleared at the end, and a terminal is then shown the
// certificate's line (and the cluster's note, when there is one).
ExactResult SolveExact(const LatticeWalls& walls, ExactOptions opt, ExactStates& states);

// "certified: m levels below the shift E, as its inertia counts".
std::string CertificateText(const ExactStates& states);

// When the K-th level has copies beyond K, the line that says so; else empty.
std::string ClusterNote(const ExactStates& states);

// One line for a failed solve (states as ComputeLowestStates left them).
std::string ExactFailureText(ExactResult result, const ExactStates& states);

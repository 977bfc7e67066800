// SPDX-License-Identifier: GPL-3.0-or-later
// The exact solve of a batch run: the solve with its progress on a terminal, and what to
// say of its answer and when it fails.
#pragma once
#include <cstddef>
#include <string>

#include "veltrim/error.h"
#include "veltrim/exact.h"

// The memory that slices solved side by side may take (SolveOptions::memoryBytes).
std::size_t SliceMemory();

// Solves for the K lowest states, or a range. While it runs longer than a second and
// stderr is a terminal, one line there tells the stage (factorising, states converged
// k/K, certifying); it is cleared at the end, and a terminal is then shown the
// certificate's line (and the cluster's note, when there is one). Throws veltrim::Error.
veltrim::Spectrum SolveExact(const veltrim::Region& region, const veltrim::Question& question,
                             veltrim::SolveOptions options);

// "certified: m levels below the shift E, as its inertia counts".
std::string CertificateText(const veltrim::Spectrum& spectrum);

// When the K-th level has copies beyond K, the line that says so; else empty.
std::string ClusterNote(const veltrim::Spectrum& spectrum);

// "exact timing: analysis <s> factorisations <n> <s> solves <n> <s> orthogonalisation <s>
// certificate <s> write <s> slices <n> peak <GiB>", the --timing line of where the time went.
std::string TimingText(const veltrim::Timing& timing);

// The process's largest resident memory so far (getrusage), GiB.
double PeakGiB();

// One line for a failed solve: the library's words, but K named as the option that asked
// for it.
std::string ExactFailureText(const veltrim::Error& error);

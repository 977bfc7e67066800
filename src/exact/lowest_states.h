// SPDX-License-Identifier: GPL-3.0-or-later
// The K lowest states of a free region of any side, certified: shift-invert block Lanczos
// on a sparse factor of the free cells' Hamiltonian, then the count of levels below a
// shift in the gap above them from the inertia of H - sigma I, which must equal the levels
// found there. A level of any multiplicity comes back with all its copies; wall cells
// carry no state. Exact to about ten significant digits, where the window's iteration is
// limited to 71 cells a side by its dense inverse.
#pragma once
#include <cstddef>
#include <functional>
#include <vector>

#include "exact/certificate.h"
#include "exact/lattice_matrix.h"

enum class ExactEngine {
    Auto,       // the fastest for the size
    Simplicial, // Eigen's simplicial LDL^T (minimum-degree order)
    Supernodal, // the supernodal factor on the nested-dissection numbering
};

struct ExactProgress {
    enum Stage { Factorising, Converging, Certifying } stage;
    int converged; // levels found so far (Converging)
    int states;    // levels sought
};

struct ExactOptions {
    int states = 1;
    ExactEngine engine = ExactEngine::Auto;
    // Called on this thread at the start of each stage and as states converge.
    std::function<void(const ExactProgress&)> progress;
    // Tests only: this many runs of the eigensolver each lose one level they found, as a
    // broken solver would; the certificate must catch it.
    int dropFound = 0;
};

struct ExactStates {
    int side = 0;
    int states = 0;
    int freeCells = 0;
    std::vector<double> lambda;   // eigenvalues of H, ascending
    std::vector<double> energy;   // in the program's unit, lambda (N+1)^2 / pi^2
    std::vector<double> residual; // |H v - lambda v| of each unit vector
    // states x side x side, [state][row][column], zero in walls: unit length, the
    // largest-magnitude component positive.
    std::vector<double> vectors;
    Certificate certificate;
    int solves = 0;         // solves with a factor the Lanczos method asked for
    int factorisations = 0; // of H - sigma I, the certificate's included
    double certifySeconds = 0.0; // spent in the certificate's factorisations
};

enum class ExactResult {
    Ok,
    TooManyStates, // K is more than the number of free cells
    NoFreeCell,    // every cell is a wall
    NoMemory,
    NotConverged,
    NotCertified, // the count never matched the levels found: no answer
};

// Computes opt.states lowest states of the lattice of walls (side >= 1). The certificate
// is filled as far as it got, also when the result is NotCertified.
ExactResult ComputeLowestStates(const LatticeWalls& walls, const ExactOptions& opt, ExactStates& out);

// The free cells of a wall map.
int FreeCells(const LatticeWalls& walls);

// A state as the solver hands it out: unit length, and the sign that makes its
// largest-magnitude component positive (the first such one when several tie).
void FixStateVector(double* v, std::size_t count);

// The energy unit of the panels: the empty lattice gives about m^2 + n^2.
double EnergyOfLambda(double lambda, int side);

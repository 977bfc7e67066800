// The K lowest states of the lattice Hamiltonian of any side, by shift-invert Lanczos on a
// sparse Cholesky factor: exact to about ten significant digits, where the window's
// iteration is limited to 71 cells a side by its dense inverse.
#pragma once
#include <cstddef>
#include <functional>
#include <vector>

#include "exact/lattice_matrix.h"

enum class ExactEngine {
    Auto,         // the fastest for the side
    LdltLanczos,  // Spectra's Lanczos, one vector at a time, on Eigen's simplicial LDL^T
    CholmodLanczos, // the same on CHOLMOD's supernodal Cholesky (nested-dissection numbering)
    CholmodBlock, // block Lanczos on CHOLMOD's factor, b vectors per solve
};

struct ExactProgress {
    enum Stage { Factorising, Converging } stage;
    int converged; // states converged so far (Converging only)
    int states;
};

struct ExactOptions {
    int states = 1;
    ExactEngine engine = ExactEngine::Auto;
    // Called on this thread at the start of each stage and as states converge.
    std::function<void(const ExactProgress&)> progress;
};

struct ExactStates {
    int side = 0;
    int states = 0;
    std::vector<double> lambda;   // eigenvalues of H, ascending
    std::vector<double> energy;   // in the program's unit, lambda (N+1)^2 / pi^2
    std::vector<double> residual; // |H v - lambda v| of each unit vector
    // states x side x side, [state][row][column]: unit length, the largest-magnitude
    // component positive.
    std::vector<double> vectors;
    int solves = 0; // solves with the factor the Lanczos method asked for
};

enum class ExactResult {
    Ok,
    TooManyStates, // K is more than the number of cells
    NoMemory,
    NotConverged,
};

// Computes opt.states lowest states of the lattice of walls (side >= 1).
ExactResult ComputeLowestStates(const LatticeWalls& walls, const ExactOptions& opt, ExactStates& out);

// A state as the solver hands it out: unit length, and the sign that makes its
// largest-magnitude component positive (the first such one when several tie).
void FixStateVector(double* v, std::size_t count);

// The energy unit of the panels: the empty lattice gives about m^2 + n^2.
double EnergyOfLambda(double lambda, int side);

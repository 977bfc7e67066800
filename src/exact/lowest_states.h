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
#include <limits>
#include <vector>

#include "exact/certificate.h"
#include "lattice/energy_unit.h"
#include "lattice/lattice_matrix.h"

namespace veltrim {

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
    int states = 1; // the K lowest; 0 with a range below
    // Instead of the K lowest: every level in [from, below) (eigenvalues of H; from = -inf
    // is the bottom of the spectrum), however many there are.
    double from = -std::numeric_limits<double>::infinity();
    double below = std::numeric_limits<double>::infinity();
    ExactEngine engine = ExactEngine::Auto;
    // A potential V in the energy unit (see EnergyOfLambda), side * side values row by row
    // from the top, every one finite: each free cell's diagonal gets LambdaOfEnergy(V),
    // V pi^2 / (N+1)^2, the same in every engine and in the certificate. Values in walls
    // are not used. Empty: none, the region's walls alone.
    std::vector<double> field;
    // Spectrum slicing even for few states (many states and a range always are sliced),
    // and the levels a slice aims at (0: chosen by size).
    bool bSlices = false;
    int sliceLevels = 0;
    // Bytes that slices computed side by side may take (0: a default of 4 GiB); fewer
    // run at once where each one needs more.
    std::size_t memoryBytes = 0;
    // Keep the states' vectors in ExactStates::vectors. Without, and without a sink,
    // each slice's vectors are dropped once its residuals are taken.
    bool bVectors = true;
    // Takes the vectors slice by slice instead, on this thread, in no set order: the
    // states first ... first + count - 1 of the answer, count x side x side values. false
    // stops the computation (ExactResult::Stopped).
    std::function<bool(int first, int count, const double* vectors)> sink;
    // With a sink: told the number of states once the counts give it, before any is
    // solved; false stops the computation as well.
    std::function<bool(int states)> start;
    // Called on this thread at the start of each stage and as states converge.
    std::function<void(const ExactProgress&)> progress;
    // Tests only: this many runs of the eigensolver each lose one level they found, as a
    // broken solver would; the certificate must catch it.
    int dropFound = 0;
};

// The proof of one slice [from, below) of a sliced spectrum: the inertia counts at its
// ends differ by exactly the levels found inside, and both ends lie further from every
// level found than their factorisations' error.
struct SliceProof {
    double from = 0.0, below = 0.0; // eigenvalues of H
    int countFrom = 0, countBelow = 0; // levels below each end, by the inertia
    int levels = 0;                   // found inside
    double margin = 0.0;              // from either end to the nearest level found
    double clearance = 0.0;           // the larger of the two ends' error bounds
    bool bHolds = false;
};

struct ExactStates {
    int side = 0;
    int states = 0;
    int freeCells = 0;
    // Of a range: its lower end and the levels below it (0 and -inf for the bottom).
    double from = -std::numeric_limits<double>::infinity();
    int countFrom = 0;
    std::vector<SliceProof> slices; // empty: one shift above the K lowest certified them
    // A range's end that lies too close to a level to be counted (NaN: none).
    double doubtfulEnd = std::numeric_limits<double>::quiet_NaN();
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
    Stopped,      // the sink refused a slice
    BadField,     // the field is not side * side finite values
};

// Computes opt.states lowest states of the lattice of walls (side >= 1), or every state in
// the range. The certificate is filled as far as it got, also when the result is
// NotCertified; for a sliced spectrum it is the whole range's (shift: its upper end).
ExactResult ComputeLowestStates(const LatticeWalls& walls, const ExactOptions& opt, ExactStates& out);

// The free cells of a wall map.
int FreeCells(const LatticeWalls& walls);

} // namespace veltrim

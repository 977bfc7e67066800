// SPDX-License-Identifier: GPL-3.0-or-later
// What the exact engine answers: the levels with their states and residuals, the
// certificate of the whole answer and, for a sliced spectrum, the proof of each slice.
#pragma once
#include <cstddef>
#include <limits>
#include <vector>

#include "exact/certificate.h"
#include "exact/phase_clock.h"

namespace veltrim::detail {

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
    // Of a budget too small for one slice: the least that would hold one (bytes).
    std::size_t leastMemory = 0;
    std::vector<double> lambda;   // eigenvalues of H, ascending
    std::vector<double> energy;   // in the program's unit, lambda (N+1)^2 / pi^2
    std::vector<double> residual; // |H v - lambda v| of each unit vector
    // states x side x side, [state][row][column], zero in walls: unit length, the
    // largest-magnitude component positive. Complex states (bComplex) as two doubles
    // each, real and imaginary, the phase making the largest-modulus component real and
    // positive.
    std::vector<double> vectors;
    bool bComplex = false;
    Certificate certificate;
    int solves = 0;         // solves with a factor the Lanczos method asked for
    int factorisations = 0; // of H - sigma I, the certificate's included
    double certifySeconds = 0.0; // spent in the certificate's factorisations
    PhaseTimes times;            // where the time went, summed over the slices
};

enum class ExactResult {
    Ok,
    TooManyStates, // K is more than the number of free cells
    NoFreeCell,    // every cell is a wall
    NoMemory,
    OverBudget, // the memory budget cannot hold one slice (leastMemory: what would)
    NotConverged,
    NotCertified, // the count never matched the levels found: no answer
    Stopped,      // the sink refused a slice, or the stop flag was set
    BadField,     // the field is not side * side finite values
};

} // namespace veltrim::detail

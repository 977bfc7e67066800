// SPDX-License-Identifier: GPL-3.0-or-later
// Certified stationary states of a region: the K lowest, every level below an energy, or
// every level in [E0, E1). Each answer comes with its proof: the count of eigenvalues
// below a shift in a gap of the levels found, from the inertia of an L D L^T factorisation
// of H - sigma I (Sylvester), equals the levels found below it. No proof, no answer: an
// Error with Cause::NoCertificate instead.
#pragma once
#include <atomic>
#include <complex>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "veltrim/region.h"

namespace veltrim {

// What is asked. Energies in the energy unit (see region.h).
struct Question {
    enum class Kind { Lowest, Below, Between };
    Kind kind = Kind::Lowest;
    int count = 1;                                           // Lowest
    double from = -std::numeric_limits<double>::infinity(); // Between
    double below = std::numeric_limits<double>::infinity(); // Below, Between

    static Question Lowest(int k) { return {Kind::Lowest, k}; }
    static Question Below(double energy) { return {Kind::Below, 0, -std::numeric_limits<double>::infinity(), energy}; }
    static Question Between(double from, double below) { return {Kind::Between, 0, from, below}; }
};

// Where a solve is. For the K lowest, states is K (or the few more a search looks for)
// and converged the levels found so far; for a range, states is 0 until the counts at
// its ends give the levels inside it, then those levels, and converged counts them as
// the slices are done. A solve that ends well is last told converged == states.
struct Progress {
    enum class Stage { Factorising, Converging, Certifying };
    Stage stage = Stage::Factorising;
    int converged = 0; // levels found so far (Converging)
    int states = 0;    // levels sought
};

struct SolveOptions {
    // Keep the states (Spectrum::states). Without, each slice's vectors are dropped once
    // their residuals are taken: many levels then take little memory.
    bool vectors = true;
    // Bytes that slices computed side by side may take (0: 4 GiB); the answer is the same
    // for any budget. A budget given that cannot hold one slice is refused before any
    // factorisation: Error(Cause::NoMemory) whose Value() is the least that would do.
    std::size_t memoryBytes = 0;
    // Called on the calling thread at the start of each stage, as states converge and as
    // slices are done.
    std::function<void(const Progress&)> progress;
    // A flag the caller may set from any thread to stop the computation: it ends within
    // a fraction of a second, in any stage (inside one factorisation too), with
    // Error(Cause::Stopped), holding no memory and leaving the worker threads idle; the
    // next call runs as usual. Looking at it changes no result. Null: never stopped.
    const std::atomic<bool>* stop = nullptr;
    // Instead of keeping the states: told their number once the counts give it, then
    // handed the states first ... first + count - 1 of the answer (count x side x side
    // values, [state][row][column]) slice by slice, in no set order. Returning false from
    // either stops the computation with Cause::Stopped. In a magnetic field each value is
    // complex, two doubles (real, imaginary) one after the other, as std::complex<double>
    // and numpy's complex128 store it: 2 x count x side x side doubles.
    std::function<bool(int states)> start;
    std::function<bool(int first, int count, const double* states)> sink;
};

// The proof, in the energy unit.
struct Certificate {
    double shift = 0.0;  // sigma: the levels given (with every copy of the last) lie below it
    int countBelow = 0;  // eigenvalues below sigma, by the inertia of H - sigma I
    int levelsBelow = 0; // levels found below sigma
    bool holds = false;  // the two agree, and sigma is further from every level than its error
    double margin = 0.0; // from sigma to the nearest level
    int levelCopies = 0; // copies of the last level given among those below sigma: of the K-th, or
                         // of a range's last (1 or more; 0 in a range without levels)
    int copiesBeyond = 0; // of them, the ones past the K asked for
};

// The levels the answer covers: all of [from, below) when complete.
struct Range {
    double from = -std::numeric_limits<double>::infinity(); // -inf: the bottom of the spectrum
    double below = 0.0; // the upper end asked for, or sigma for the K lowest
    int countFrom = 0;  // eigenvalues below from, by inertia
    int countBelow = 0; // eigenvalues below below, by inertia
    bool complete = false;
};

// One slice of spectrum slicing: its ends' counts differ by exactly the levels inside.
struct Slice {
    double from = 0.0, below = 0.0; // energy unit
    int countFrom = 0, countBelow = 0;
    int levels = 0;
    double margin = 0.0, clearance = 0.0; // energy unit
    bool holds = false;
};

// Where a solve's time went, in seconds, measured around its coarse steps (the numbers
// computed do not depend on it). Slices solved side by side each add their own times, so
// with several at once the steps may sum to more than the solve's wall time, as CPU time
// does: each step's share of the work is what they tell. The steps do not overlap; the
// rest of a solve (the dense solver of a small region, the states' residuals, the slices'
// bookkeeping) is in none of them.
struct Timing {
    double analysis = 0.0; // the problem prepared: ordering, matrix, symbolic analysis and plans
    int factorisations = 0; // numeric factorisations of H - sigma I at the eigensolver's shifts
    double factorisationSeconds = 0.0;
    int solves = 0; // vectors solved for with a factor
    double solveSeconds = 0.0;
    // Block Lanczos' own work beside its solves: reorthogonalisation, the Rayleigh-Ritz
    // step and the rotation to the states.
    double orthogonalisation = 0.0;
    // The factorisations that count levels below a shift by inertia: the certificate's, and
    // in a sliced spectrum those at every cut between slices. Their number is
    // Spectrum::factorisations - factorisations.
    double certificate = 0.0;
    // In SolveOptions::start and sink (veltrim-batch adds the files it writes).
    double write = 0.0;
    int slices = 0;    // Spectrum::slices.size()
    double peak = 0.0; // the process's largest resident memory so far (getrusage), GiB
};

struct Spectrum {
    int side = 0;
    int freeCells = 0;
    std::vector<double> energies;    // ascending, energy unit
    std::vector<double> eigenvalues; // the same levels as eigenvalues lambda of H
    std::vector<double> residuals;   // |H v - lambda v| of each unit state
    // energies.size() x side x side, [state][row][column], 0 in walls, unit length, the
    // largest-magnitude component positive; empty without SolveOptions::vectors, and in a
    // magnetic field, whose states are complex.
    std::vector<double> states;
    // In a magnetic field instead of states: the same shape, each state's phase chosen so
    // that its largest-modulus component is real and positive.
    std::vector<std::complex<double>> complexStates;
    Certificate certificate;
    Range range;
    std::vector<Slice> slices; // empty for a plain solve of up to 64 states
    int solves = 0;            // with a factor, asked for by the eigensolver
    int factorisations = 0;    // of H - sigma I, the certificate's included
    Timing timing;
    // The region the levels are of (Region::WallsHash, and Region::FieldHash or empty
    // without a potential), so that slices of different regions are never joined.
    std::string wallsHash, fieldHash;
    // Region::MagneticHash, or empty without a magnetic field: the states are then complex.
    std::string magneticHash;

    bool IsComplex() const { return !magneticHash.empty(); }
    const double* State(int i) const { return states.data() + std::size_t(i) * side * side; }
    const std::complex<double>* ComplexState(int i) const
    {
        return complexStates.data() + std::size_t(i) * side * side;
    }
};

// Throws Error: BadQuestion, TooManyStates, NoFreeCell, NoMemory (Value(): 0, or the least
// budget in bytes that holds one slice), NotConverged, NoCertificate, Stopped.
Spectrum Solve(const Region& region, const Question& question, const SolveOptions& options = {});

// Slices of one region's spectrum, each a complete range, in order of their lower ends
// (the bottom's first), joined into one answer over all of them, without states. Each
// slice is first held against itself: its certificate and its own slices hold, it is a
// range (not the K lowest), its energies, eigenvalues and residuals are one finite list
// of as many levels as its counts differ by, ascending and inside its range, its
// certificate, range and own slices tell the same ends and counts (0 below the bottom of
// the spectrum), and it is of the first slice's region (side, free cells, walls,
// potential and magnetic field). Then each slice must end where the next begins, with the same count of
// levels below that end.
// Throws Error with the index i of the slice at fault, or of the first of the two slices
// at fault (Value()): SliceNotHeld, SliceNotRange, LevelsMismatched, LevelsMiscounted,
// LevelsUnsorted, LevelOutside, ProofMismatched, OtherRegion; SlicesOverlap, SlicesApart
// (a gap between them), CountsDiffer.
Spectrum Join(const std::vector<Spectrum>& slices);

// What Verify found, for the joined report.
struct Verification {
    int cuts = 0;   // ends of slices whose counts a factorisation took again
    int levels = 0; // levels whose states were given and found to solve H v = E v
    double largestResidual = 0.0; // of those, |H v - lambda v| taken again
    std::vector<int> unverified;  // levels (of the joined answer) whose states were not given
};

// Where Verify reads the states of slice `slice`: once for each of its levels in order,
// side x side values ([row][column]) into state; in a magnetic field complex ones, as
// pairs (real, imaginary): 2 x side x side doubles. Returns false when the slice has no
// states (then none of its levels are asked for again); an exception it throws stops
// Verify and passes through.
using SliceStates = std::function<bool(int slice, int level, double* state)>;

// Slices that Join takes, proved again on the region they say they are of, so that even
// slices consistent in themselves but not true are refused: the count of eigenvalues
// below each end of each slice, from the inertia of a factorisation of its own, must be
// the slice's count there (levels removed, added or moved across an end), and each level
// whose state is given must have a state of unit length, zero in walls, with
// |H v - lambda v| no more than the slice says (within rounding) and within the solver's
// tolerance, and orthogonal to the states of the levels that are its copies (a level
// given twice). Each end costs one factorisation, far less than a slice's solve.
// Throws Error (Value(): the slice's index): OtherRegion (the region, its magnetic field
// too, is not the slices'),
// CountDisproved, LevelDisproved, NoMemory; and what Join throws.
Verification Verify(const Region& region, const std::vector<Spectrum>& slices, const SliceStates& states);

// A memory budget as SolveOptions::memoryBytes takes it: a positive whole number with its
// binary unit, "4G", "4096M", "512k" (K, M, G or T, either case); false for anything else.
bool ParseMemorySize(const std::string& text, std::size_t& bytes);

// Scales a state of count values to unit length with its largest-magnitude component
// positive, as Spectrum's states are given, so that states of other solvers compare.
void NormaliseState(double* values, std::size_t count);
// The same for a complex state: unit length, its phase turned so that the component of
// largest modulus (the first of those that tie) is real and positive.
void NormaliseState(std::complex<double>* values, std::size_t count);

// Worker threads that share every computation (1: none beside the caller); the results
// are the same bits for any count. 0 asks for one per hardware thread. Call it while
// nothing computes.
void UseThreads(int threads);
int Threads();
// The most worker threads UseThreads takes.
constexpr int kMaxThreads = 64;
// The machine's hardware threads, 1 ... kMaxThreads.
int HardwareThreads();
// What VELTRIM_THREADS asks for (a whole number 1 ... kMaxThreads), else HardwareThreads();
// 0 when it is set to anything else.
int ThreadsFromEnvironment();

} // namespace veltrim

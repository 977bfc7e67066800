// SPDX-License-Identifier: GPL-3.0-or-later
// Command line of veltrim-batch, read by CLI11 with the checks of our own that tie options
// together; the words of --help are in options_help.cpp.
//
// A run does one thing, its mode; what every mode may take is in CommonOptions, and what
// a mode reads of its own is in a struct of its own, which the checks let the line fill
// only with that mode.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "veltrim/motion.h"
#include "veltrim/region.h"

// The files a run writes; each empty when not asked for, "-" for standard output.
struct OutputPaths {
    std::string png;          // the window's picture, or the exact states' grid
    std::string json;         // the report
    std::string vectors;      // the states as a .npy
    std::string statistics;   // the picture of the level statistics
    std::string potentialOut; // the potential's values as a .npy
    std::string movie;        // the motion as an animated GIF
    std::string framesNpy;    // the motion's frames as a .npy
    std::string butterfly;    // the levels against the flux through a plaquette, as a picture
};

struct CommonOptions {
    int nSide = 0;         // 0 with --merge, whose reports give it (--side with --merge --verify)
    int nThreads = 0;      // 0: VELTRIM_THREADS, else every hardware thread
    bool bTiming = false;
    std::string potential; // walls from a BMP; empty: the lattice stays free
    bool bGray = false;
    OutputPaths outputs;
};

// The window's iteration, alone or before the exact solve. The in-memory window is also
// where an exact run draws its states on a window's lattice.
struct IterationOptions {
    int nEigen = 0;  // --eigen, which is also an exact solve's K
    int nPasses = 0; // 0: no iteration (the exact solve alone)
    int cxClient = 1000;
    int cyClient = 700;
};

// The levels an exact solve is asked for.
enum class ExactQuestion {
    Lowest, // the K lowest (--eigen)
    Below,  // every level below an energy (--below)
    Slice,  // every level in [from, below) (--slice), to be joined by --merge
};

struct ExactRequest {
    ExactQuestion question = ExactQuestion::Lowest;
    int nStates = 0;    // Lowest: K
    double from = 0.0;  // Slice: the lower end, in the energy unit
    double below = 0.0; // Below and Slice: the upper end
    std::size_t memoryBytes = 0; // --memory: what slices side by side may take; 0: the default
    bool Range() const { return question != ExactQuestion::Lowest; }
};

// A potential on the walls (with --exact or --evolve), and the physical units the energies
// are also given in (with --exact).
struct FieldOptions {
    std::string expression; // V(x, y) in the energy unit; empty: none
    std::string picture;    // a picture's grey levels, V = vMax at black; empty: none
    double vMax = 0.0;
    double length = 0.0;    // the square's side in metres; 0: no energies in meV
    double mass = 1.0;      // in electron masses
    bool Any() const { return !expression.empty() || !picture.empty(); }
};

// A magnetic field: a uniform flux (--flux, or --tesla with --length) and thin flux tubes.
struct MagneticOptions {
    double flux = 0.0;   // flux quanta h/e through the unit square (from --tesla when bTesla)
    bool bTesla = false;
    double tesla = 0.0;
    std::vector<veltrim::FluxTube> tubes;
    bool Any() const { return flux != 0.0 || bTesla || !tubes.empty(); }
};

// The levels for the flux alpha = i / steps through each plaquette, i = 0 ... steps.
struct ButterflyOptions {
    int steps = 200;
};

struct MergeOptions {
    std::vector<std::string> reports; // the slices' reports to join
    // Prove them again on the lattice of --side, --potential and the potentials
    // (FieldOptions), which must be theirs.
    bool bVerify = false;
};

// The motion of a wave packet or of a given state, frames 0 ... nFrames over [0, time],
// time in units of hbar over the energy unit.
struct EvolveOptions {
    bool bPacket = false;
    veltrim::Packet packet;         // with bPacket
    std::string start;              // else a complex (N, N) .npy
    double time = 0.0;
    int nFrames = 0;
};

enum class BatchMode {
    Help,
    Version,
    Iterate, // the window's iteration (--passes)
    Exact,   // the exact states (--exact), after the iteration when --passes is given too
    Merge,   // slices' reports joined (--merge)
    Evolve,  // the motion (--evolve)
    Butterfly, // the levels against the flux through a plaquette (--butterfly)
};

struct BatchOptions {
    BatchMode mode = BatchMode::Iterate;
    CommonOptions common;
    IterationOptions iteration; // Iterate, and Exact with --passes
    ExactRequest exact;         // Exact
    FieldOptions field;         // Exact and Evolve
    MergeOptions merge;         // Merge
    EvolveOptions evolve;       // Evolve
    MagneticOptions magnetic;   // the tubes with Butterfly; the rest refused until a mode takes them
    ButterflyOptions butterfly; // Butterfly
};

// The full --help text: every option with its range and default, the output and the
// exit codes.
extern const char* const kBatchHelp;

// Fills opt from argv; on bad input returns false with a one-line reason in error.
bool ParseBatchOptions(int argc, char** argv, BatchOptions& opt, std::string& error);

// SPDX-License-Identifier: GPL-3.0-or-later
// Command line of veltrim-batch, read by CLI11 with the checks of our own that tie options
// together; the words of --help are in options_help.cpp.
#pragma once
#include <string>
#include <vector>

struct BatchOptions {
    int nSide = 0;
    int nEigen = 0;
    int nPasses = 0;       // 0: no iteration (only with --exact)
    std::string potential; // empty: the lattice stays free
    bool bGray = false;
    std::string png;       // empty: no picture
    int cxClient = 1000;
    int cyClient = 700;
    bool bTiming = false;
    int nThreads = 0;      // 0: VELTRIM_THREADS, else every hardware thread
    bool bHelp = false;
    bool bVersion = false;
    bool bExact = false;   // the exact lowest states at any side
    std::string json;      // empty: no report
    std::string vectors;   // empty: no .npy of the states
    // With --exact, instead of the K lowest: every level below an energy (--below), or in
    // [sliceFrom, below) (--slice); in the energy unit.
    bool bBelow = false;
    bool bSlice = false;
    double sliceFrom = 0.0;
    double below = 0.0;
    std::string statistics;           // empty: no picture of the level statistics
    std::vector<std::string> merge;   // --merge: the slices' reports to join
    // With --exact, a potential in the energy unit: a formula V(x, y), a picture's grey
    // levels (V = fieldMax at black), or the sum of both; and a file for its values.
    std::string fieldExpr;    // empty: none
    std::string fieldPicture; // empty: none
    double fieldMax = 0.0;
    std::string potentialOut; // empty: no .npy of the field
    // The square's side in metres and the particle's mass in electron masses, for the
    // energies in meV as well; length 0: none.
    double length = 0.0;
    double mass = 1.0;
    // --evolve: the motion of a wave packet (--packet) or of a given state (--start),
    // frames 0 ... nFrames over [0, time], in units of hbar over the energy unit.
    bool bEvolve = false;
    bool bPacket = false;
    double packet[5] = {};  // x0, y0, kx, ky, sigma
    std::string start;      // a complex (N, N) .npy
    double time = 0.0;
    int nFrames = 0;
    std::string movie;      // empty: no animation
    std::string framesNpy;  // empty: no .npy of the frames
    bool Range() const { return bBelow || bSlice; }
    bool Field() const { return !fieldExpr.empty() || !fieldPicture.empty(); }
};

// The one-line synopsis, printed after a usage error.
extern const char* const kBatchUsage;
// The full --help text: every option with its range and default, the output and the
// exit codes.
extern const char* const kBatchHelp;

// Fills opt from argv; on bad input returns false with a one-line reason in error.
bool ParseBatchOptions(int argc, char** argv, BatchOptions& opt, std::string& error);

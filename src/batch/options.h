// SPDX-License-Identifier: GPL-3.0-or-later
// Command line of veltrim-batch.
#pragma once
#include <string>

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
};

// The one-line synopsis, printed after a usage error.
extern const char* const kBatchUsage;
// The full --help text: every option with its range and default, the output and the
// exit codes.
extern const char* const kBatchHelp;

// Fills opt from argv; on bad input returns false with a one-line reason in error.
bool ParseBatchOptions(int argc, char** argv, BatchOptions& opt, std::string& error);

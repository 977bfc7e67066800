// SPDX-License-Identifier: GPL-3.0-or-later
// The slices' reports as --merge reads them: each report with the .npy of its states, and
// the words for a report the library refuses, naming its file.
#pragma once
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "veltrim/error.h"
#include "veltrim/report.h"

// A slice's report as the merge needs it; its levels and proof in report.exact.
struct Part {
    std::string path;
    veltrim::Report report;
    double from = std::numeric_limits<double>::quiet_NaN(); // NaN: the bottom of the spectrum
    double below = 0.0;
    std::string vectors; // the .npy the report names, as seen from here; empty: none

    const veltrim::Spectrum& Exact() const { return *report.exact; }
    int Levels() const { return Exact().range.countBelow - Exact().range.countFrom; }
    // Doubles a state takes in its .npy: a complex one's values are pairs (re, im).
    std::size_t StateDoubles(int side) const
    {
        return std::size_t(Exact().IsComplex() ? 2 : 1) * std::size_t(side) * std::size_t(side);
    }
};

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Reads the report at path; false with the line in error.
bool ReadPart(const std::string& path, Part& part, std::string& error);

// The part's .npy opened at its first state, once its shape is seen to be the part's
// (Levels(), side, side), of complex128 for a magnetic field's slice, else float64; null
// with the line in error.
File OpenPartStates(const Part& part, int side, std::string& error);

// The line for parts the library refuses (Join, Verify), naming the report at fault.
std::string PartFailure(const veltrim::Error& e, const std::vector<Part>& parts);

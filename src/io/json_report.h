// SPDX-License-Identifier: GPL-3.0-or-later
// The --json report: everything one run produced, as one JSON document.
#pragma once
#include <QJsonObject>

#include <limits>
#include <string>
#include <vector>

namespace veltrim::detail {

struct ExactStates;

struct RunReport {
    int side = 0;
    int eigen = 0;
    int passes = 0; // 0: the iteration did not run
    bool bGray = false;
    std::string potential; // empty: none
    std::vector<std::vector<double>> passEnergies; // pass 0 ... P, K energies each
    const ExactStates* exact = nullptr;            // null: no exact solve
    // Of an exact range: its ends as asked for, in the energy unit (from: NaN for the
    // bottom of the spectrum); below is NaN for the K lowest.
    double from = std::numeric_limits<double>::quiet_NaN();
    double below = std::numeric_limits<double>::quiet_NaN();
    std::string wallsHash;   // of the wall map the exact solve ran on
    std::string vectorsPath; // the states' .npy, relative to the report's folder; empty: none
    QJsonObject statistics;  // empty: none
    QJsonObject field;       // the potential (see FieldReport); empty: none
    // The square's side in metres and the particle's mass in electron masses, for the
    // energies in meV as well; length 0: none.
    double length = 0.0;
    double mass = 1.0;
};

// A fingerprint of a wall map (side and cells), so that slices of one lattice can be told
// from another's.
struct LatticeWalls;
std::string WallsHash(const LatticeWalls& walls);

// UTF-8 text of the document. Numbers keep every digit; a non-number energy is null.
std::string JsonReportText(const RunReport& report);

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// The --json report: everything one run produced, as one JSON document.
#pragma once
#include <string>
#include <vector>

struct ExactStates;

struct RunReport {
    int side = 0;
    int eigen = 0;
    int passes = 0; // 0: the iteration did not run
    bool bGray = false;
    std::string potential; // empty: none
    std::vector<std::vector<double>> passEnergies; // pass 0 ... P, K energies each
    const ExactStates* exact = nullptr;            // null: no exact solve
};

// UTF-8 text of the document. Numbers keep every digit; a non-number energy is null.
std::string JsonReportText(const RunReport& report);

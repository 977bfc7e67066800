// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON report of a run, as veltrim-batch --json writes it: the lattice, the window's
// iteration, the potential, the units, the exact answer with its proof, the level
// statistics. Reports of slices of one region are read back to be joined.
#pragma once
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "veltrim/butterfly.h"
#include "veltrim/exact.h"
#include "veltrim/motion.h"
#include "veltrim/statistics.h"

namespace veltrim {

// The report's "field": how the potential was given, its least and largest value on the
// free cells and its hash (Region::FieldHash).
struct FieldFacts {
    std::string expression; // the formula; empty: none
    std::string picture;    // the picture's path; empty: none
    double vMax = std::numeric_limits<double>::quiet_NaN(); // the picture's V at black
    double least = std::numeric_limits<double>::quiet_NaN();
    double largest = std::numeric_limits<double>::quiet_NaN();
    std::string hash;
};

// The report's "magnetic": the uniform flux through the unit square, the field in tesla
// it was given as (NaN, null: given as flux quanta), the flux tubes, and the hash that
// tells magnetic fields apart (Region::MagneticHash, the exact answer's magnetic_hash).
// A butterfly's sweep takes the uniform flux itself: its flux is NaN (null) too.
struct MagneticFacts {
    double flux = std::numeric_limits<double>::quiet_NaN();
    double tesla = std::numeric_limits<double>::quiet_NaN();
    std::vector<FluxTube> tubes;
    std::string hash;
};

struct Report {
    int side = 0;
    int eigen = 0;  // K: asked for, or the levels a range holds
    int passes = 0; // of the window's iteration; 0: none
    bool gray = false;
    std::string potential; // the BMP of the walls; empty: none
    std::vector<std::vector<double>> passEnergies; // the iteration's passes 0 ... P, K energies each
    std::optional<FieldFacts> field;
    std::optional<MagneticFacts> magnetic; // none: "magnetic" is null
    // The square's side in metres and the particle's mass in electron masses, for the
    // energies in meV as well; length 0: none.
    double length = 0.0;
    double mass = 1.0;
    // The exact answer (its states are not part of the report).
    std::optional<Spectrum> exact;
    std::string wallsHash;   // of the walls the exact answer is of (Region::WallsHash)
    std::string vectorsPath; // the states' .npy as the report names it; empty: none
    std::optional<Statistics> statistics;
    // Of slices joined and proved again on their region (Verify); none when they were not.
    std::optional<Verification> verification;
    // Where the exact solve's time went ("timing"); none, and no key, unless asked for, so
    // that reports of the same run are the same bytes.
    std::optional<Timing> timing;
};

// The document as UTF-8 text: every digit of a number kept, a number that is not finite
// as null.
std::string ReportJson(const Report& report);

// The --json report of a motion: the region, the start, the step and how it was taken,
// and what each frame measured.
struct MotionReport {
    struct Frame {
        double time = 0.0;
        Observables measured;
    };
    int side = 0;
    std::string potential; // the BMP of the walls; empty: none
    int freeCells = 0;
    std::optional<FieldFacts> field;
    std::optional<MagneticFacts> magnetic; // none: "magnetic" is null
    std::optional<Packet> packet; // none: a start state
    std::string start;            // the start state's .npy as the report names it; empty: none
    double time = 0.0;            // the whole span
    int steps = 0;
    double step = 0.0;
    StepPlan plan;
    std::string movie, framesNpy; // as the report names them; empty: none
    std::vector<Frame> frames;
};
std::string MotionReportJson(const MotionReport& report);

// The --json report of a butterfly: the region, its tubes, and each flux's levels.
struct ButterflyReport {
    int side = 0;
    std::string potential; // the BMP of the walls; empty: none
    int freeCells = 0;
    std::optional<FieldFacts> field;
    std::vector<FluxTube> tubes; // none: "magnetic" is null
    Butterfly butterfly;
};

std::string ButterflyReportJson(const ButterflyReport& report);

// A report with an exact answer, as ReportJson wrote it. Throws Error: CannotRead,
// BadFile (not JSON, no exact answer). A number that is not one (null) is NaN; a list
// of levels that is not a list is one NaN.
Report ReadReport(const std::string& path);

} // namespace veltrim

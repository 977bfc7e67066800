// SPDX-License-Identifier: GPL-3.0-or-later
// The names in the --json report, once for the writer and the reader, so that what is
// written is what is read back.
#pragma once

namespace veltrim::detail::key {

// Holds the JSON key strings in one place, so that code that writes a report and code that reads
// it cannot drift apart in spelling. The groups follow the nesting of the report, but a constant
// is just a string and may serve in more than one object. Changing a string makes reports already
// written unreadable under that key, while renaming a constant does not touch the format.
inline constexpr const char* side = "side";
inline constexpr const char* eigen = "eigen";
inline constexpr const char* passes = "passes";
inline constexpr const char* color = "color";
// Holds a path, written through JsonPath and turned back into a system file name by
// ReadJsonReport.
inline constexpr const char* potential = "potential";
inline constexpr const char* passEnergies = "pass_energies";
// Null in a motion's report without a field; ReadJsonReport takes null, a missing key and an empty
// object alike.
inline constexpr const char* field = "field";
inline constexpr const char* units = "units";
// ReadJsonReport refuses a report in which this object, its range or its certificate is missing or
// empty.
inline constexpr const char* exact = "exact";
inline constexpr const char* statistics = "statistics";
inline constexpr const char* timing = "timing";

// field
inline constexpr const char* expression = "expression";
inline constexpr const char* picture = "picture";
inline constexpr const char* vMax = "v_max";
// Here and in the next line the constant's name differs from the text in the file, "min" and
// "max".
inline constexpr const char* least = "min";
inline constexpr const char* largest = "max";
inline constexpr const char* hash = "hash";

// units
inline constexpr const char* length = "length_m";
// Read as 1 when missing from a units object, whereas a missing length reads as 0.
inline constexpr const char* mass = "mass_electron";
inline constexpr const char* unitMeV = "energy_unit_meV";

// exact
inline constexpr const char* energies = "energies";
inline constexpr const char* energiesMeV = "energies_meV";
inline constexpr const char* eigenvalues = "eigenvalues";
inline constexpr const char* residuals = "residuals";
// Inside the exact object for an exact run, but at the top level of a motion's report.
inline constexpr const char* freeCells = "free_cells";
inline constexpr const char* certificate = "certificate";
inline constexpr const char* range = "range";
inline constexpr const char* slices = "slices";
inline constexpr const char* wallsHash = "walls_hash";
// Stored in the exact object, not in the magnetic one; ReadJsonReport copies it into the magnetic
// facts when there are some.
inline constexpr const char* magneticHash = "magnetic_hash";
inline constexpr const char* vectors = "vectors";
inline constexpr const char* verification = "verification";

// verification
inline constexpr const char* cuts = "cuts";
inline constexpr const char* levelsChecked = "levels_checked";
inline constexpr const char* largestResidual = "largest_residual";
inline constexpr const char* unverified = "unverified";

// timing (and its certificate and slices)
inline constexpr const char* analysis = "analysis";
inline constexpr const char* factorisations = "factorisations";
inline constexpr const char* solves = "solves";
inline constexpr const char* orthogonalisation = "orthogonalisation";
inline constexpr const char* write = "write";
inline constexpr const char* peak = "peak";
inline constexpr const char* count = "count";
inline constexpr const char* seconds = "seconds";

// certificate, range and slices
inline constexpr const char* shift = "shift";
inline constexpr const char* countFrom = "count_from";
inline constexpr const char* countBelow = "count_below";
inline constexpr const char* levelsBelow = "levels_below";
// Read from the certificate and from each slice; a missing value counts as false.
inline constexpr const char* holds = "holds";
inline constexpr const char* margin = "margin";
inline constexpr const char* levelCopies = "level_copies";
inline constexpr const char* copiesBeyond = "copies_beyond";
// In range, null stands for no lower end and is read as minus infinity, which JSON numbers cannot
// express.
inline constexpr const char* from = "from";
inline constexpr const char* below = "below";
inline constexpr const char* complete = "complete";
inline constexpr const char* levels = "levels";
inline constexpr const char* clearance = "clearance";

// a motion's
inline constexpr const char* packet = "packet";
inline constexpr const char* start = "start";
inline constexpr const char* time = "time";
inline constexpr const char* steps = "steps";
inline constexpr const char* step = "step";
inline constexpr const char* propagator = "propagator";
inline constexpr const char* movie = "movie";
// A path, unlike the next key, which holds the array of measured frames.
inline constexpr const char* framesNpy = "frames_npy";
inline constexpr const char* frames = "frames";
inline constexpr const char* x0 = "x0";
inline constexpr const char* y0 = "y0";
inline constexpr const char* kx = "kx";
inline constexpr const char* ky = "ky";
inline constexpr const char* sigma = "sigma";
inline constexpr const char* method = "method";
inline constexpr const char* terms = "terms";
inline constexpr const char* substeps = "substeps";
inline constexpr const char* errorBound = "error_bound";
inline constexpr const char* lowest = "lowest";
inline constexpr const char* highest = "highest";
inline constexpr const char* t = "t";
inline constexpr const char* norm = "norm";
inline constexpr const char* energy = "energy";
// Used with y for a frame's measured values and for a tube's entry.
inline constexpr const char* x = "x";
inline constexpr const char* y = "y";

// a magnetic field's, and the butterfly's
inline constexpr const char* magnetic = "magnetic";
// Appears twice: in the magnetic object itself and in each entry of its tubes.
inline constexpr const char* flux = "flux";
inline constexpr const char* tesla = "tesla";
inline constexpr const char* tubes = "tubes";
inline constexpr const char* plaquette = "plaquette";
inline constexpr const char* butterfly = "butterfly";
inline constexpr const char* alpha = "alpha";

} // namespace veltrim::detail::key

// SPDX-License-Identifier: GPL-3.0-or-later
// The --json report (veltrim/report.h) written and read as one JSON document, by the one
// table of its names (report_keys.h).
#pragma once
#include <QJsonObject>
#include <QJsonValue>

#include <string>
#include <vector>

#include "veltrim/report.h"

namespace veltrim::detail {

struct LatticeWalls;

// A fingerprint of a wall map (side and cells), so that slices of one lattice can be told
// from another's.
std::string WallsHash(const LatticeWalls& walls);

// UTF-8 text of the document. Numbers keep every digit; a non-number energy is null.
std::string JsonReportText(const Report& report);

// The report's "field", which a motion's report has too.
QJsonObject FieldReportJson(const FieldFacts& field);

// The report's "magnetic": the uniform flux and the tesla it was given in (NaN: null)
// and the tubes with the plaquette each goes through; null without a flux (0 or NaN) and
// without a tube.
QJsonValue MagneticJson(double flux, double tesla, const std::vector<FluxTube>& tubes, int side);

// The same of a motion.
std::string MotionReportText(const MotionReport& report);
std::string ButterflyReportText(const ButterflyReport& report);

// Throws Error: CannotRead, BadFile (see veltrim/report.h).
Report ReadJsonReport(const std::string& path);

} // namespace veltrim::detail

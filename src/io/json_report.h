// SPDX-License-Identifier: GPL-3.0-or-later
// The --json report (veltrim/report.h) written and read as one JSON document, by the one
// table of its names (report_keys.h).
#pragma once
#include <QJsonObject>
#include <QJsonValue>

#include <optional>
#include <string>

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

// The report's "magnetic" (null for none): a run's and a butterfly's alike. Each tube
// with the plaquette it goes through on a lattice of `side` cells a side.
QJsonValue MagneticReportJson(const std::optional<MagneticFacts>& magnetic, int side);

// The same of a motion.
std::string MotionReportText(const MotionReport& report);
std::string ButterflyReportText(const ButterflyReport& report);

// Throws Error: CannotRead, BadFile (see veltrim/report.h).
Report ReadJsonReport(const std::string& path);

} // namespace veltrim::detail

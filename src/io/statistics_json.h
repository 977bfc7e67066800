// SPDX-License-Identifier: GPL-3.0-or-later
// The level statistics as the "statistics" object of the --json report.
#pragma once
#include <QJsonObject>

#include "veltrim/statistics.h"

namespace veltrim::detail {

// Energies in the energy unit, each beside its lattice eigenvalue; lengths in cells;
// spacings in mean spacings. A number that is not finite (no fit) is null.
QJsonObject StatisticsJson(const Statistics& st);

} // namespace veltrim::detail

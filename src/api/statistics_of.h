// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's level statistics as the public Statistics.
#pragma once
#include "spectrum/level_statistics.h"
#include "veltrim/statistics.h"

namespace veltrim::detail {

Statistics StatisticsOf(const LevelStatistics& st, int side);

} // namespace veltrim::detail

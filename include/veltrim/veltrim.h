// SPDX-License-Identifier: GPL-3.0-or-later
// Everything of the library at once.
#pragma once
#include "veltrim/butterfly.h"
#include "veltrim/error.h"
#include "veltrim/exact.h"
#include "veltrim/formats.h"
#include "veltrim/motion.h"
#include "veltrim/region.h"
#include "veltrim/report.h"
#include "veltrim/statistics.h"
#include "veltrim/version.h"

// SPDX-License-Identifier: GPL-3.0-or-later
// The level statistics as one picture: the staircase of levels against Weyl's law, and the
// unfolded spacings against the laws of regular and chaotic spectra, drawn with Qt Charts.
#pragma once
#include <QString>

#include <string>

#include "veltrim/statistics.h"

// Writes a PNG of kStatisticsWidth x kStatisticsHeight to path, replacing it only once
// complete. Energies are in the panels' unit of a lattice of the given side. Needs a
// QApplication (charts are widgets' graphics items) but no display. False, with a
// one-line reason in *error, when the picture cannot be made or written; no file is then
// left behind.
bool WriteStatisticsPng(const veltrim::Statistics& st, int side, const QString& path, QString* error);

// The same picture as the bytes of a PNG file; false with the reason in *error.
bool DrawStatisticsPng(const veltrim::Statistics& st, int side, std::string& png, QString* error);

inline constexpr int kStatisticsWidth = 1600;
inline constexpr int kStatisticsHeight = 700;

// SPDX-License-Identifier: GPL-3.0-or-later
// The butterfly as a picture: every level as a small point of energy against the flux
// through a plaquette, on axes in the style of the level statistics' charts.
#pragma once
#include <QString>

#include <string>

#include "veltrim/butterfly.h"

inline constexpr int kButterflyWidth = 1400;
inline constexpr int kButterflyHeight = 1000;

// The bytes of a PNG of kButterflyWidth x kButterflyHeight for a lattice of `side` cells a
// side with `tubes` flux tubes; false with the reason in *error. Needs a QApplication.
bool DrawButterflyPng(const veltrim::Butterfly& butterfly, int side, int tubes, std::string& png, QString* error);

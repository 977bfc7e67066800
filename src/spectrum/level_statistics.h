// SPDX-License-Identifier: GPL-3.0-or-later
// What the low spectrum of a drawn region says about it: how its count of levels follows
// Weyl's law with the region's area and perimeter, and how its levels are spaced once the
// smooth count is taken out (Poisson for a regular region such as a rectangle, Wigner's
// surmise for a chaotic one such as a stadium), summed up by Brody's parameter.
//
// Only the levels below the continuum limit (ContinuumCut in weyl_law.h) are counted,
// unfolded and spaced; the others still show on the staircase. Levels are unfolded by Weyl's
// smooth count, x_i = N(lambda_i), and their nearest-neighbour spacings scaled to mean 1.
// Levels equal to 1e-9 of themselves are one level of a symmetric region counted twice:
// their spacing is 0, stays in the histogram and is counted in zeroSpacings, and the
// Brody fit and the spacing ratios leave it out (a pair is one level for the ratios,
// which take the raw spacings of the levels used: see spacing_ratio.h). Such a region
// should be cut to one of its symmetry's cells (a quarter stadium, an eighth of a square)
// before its spacings mean anything.
#pragma once
#include <cstdint>
#include <vector>

#include "spectrum/region_outline.h"

namespace veltrim::detail {

inline constexpr double kSpacingTop = 4; // the histogram's last edge

struct SpacingHistogram {
    std::vector<double> edges;   // from 0 to kSpacingTop in equal bins
    std::vector<double> density; // per bin: count / (all spacings * width)
    int beyond = 0;              // spacings of kSpacingTop or more
};

struct CountPoint {
    double lambda;
    double count;
};

struct LevelStatistics {
    int side = 0; // of the lattice
    int levelsGiven = 0;
    int levelsUsed = 0; // those below the cut
    double cut = 0;     // lattice eigenvalue of the continuum limit
    RegionOutline outline;
    double area = 0, perimeter = 0; // in cells (outline.area, outline.perimeter)

    std::vector<double> levels;   // every level given, ascending; the staircase is i + 1 from levels[i]
    std::vector<CountPoint> weyl; // Weyl's smooth count from 0 to the highest level
    // N - N_Weyl at the middle of each step of the used levels (i + 1/2 at levels[i]): the
    // mean is the constant Weyl's two terms leave out plus any error in area or perimeter,
    // the spread the staircase's own fluctuation.
    double residualMean = 0;
    double residualSpread = 0;

    std::vector<double> spacings; // unfolded, scaled to mean 1, levelsUsed - 1 of them
    int zeroSpacings = 0;
    SpacingHistogram histogram;

    double brody;      // NaN when fewer than two spacings are positive
    double brodyError; // from the curvature of the log-likelihood (see brody.h)
    int brodySpacings = 0;
    bool bBrodyAtBound = false;

    double spacingRatio;      // NaN without a ratio
    double spacingRatioError; // NaN with fewer than two
    int spacingRatios = 0;
};

// lambda: the lowest levels of the free cells' Hamiltonian of the wall map (side * side
// cells row by row, non-zero for a wall), complete from the lowest on.
LevelStatistics ComputeLevelStatistics(const std::vector<double>& lambda, int side, const std::uint8_t* wall);

} // namespace veltrim::detail

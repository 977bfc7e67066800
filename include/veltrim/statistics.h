// SPDX-License-Identifier: GPL-3.0-or-later
// What a region's low spectrum says about its shape: how the count of levels follows
// Weyl's law N(E) ~ (A k^2 - P k) / 4 pi with the region's area and perimeter, and how
// the levels are spaced once that smooth count is taken out (Poisson for a regular
// region, Wigner's surmise for a chaotic one), summed up by Brody's parameter. Only
// levels below the continuum limit, where the lattice is the continuum to 2 %, are used.
#pragma once
#include <vector>

#include "veltrim/exact.h"

namespace veltrim {

// The histogram's last edge, in mean spacings.
constexpr double kSpacingTop = 4;

// The mean spacing ratio of large spectra of each kind: uncorrelated levels, and the
// Gaussian orthogonal and unitary ensembles of large random matrices.
constexpr double kSpacingRatioPoisson = 0.3863;
constexpr double kSpacingRatioGoe = 0.5307;
constexpr double kSpacingRatioGue = 0.5996;

// Weyl's smooth count at an eigenvalue of H.
struct CountPoint {
    double eigenvalue = 0.0;
    double count = 0.0;
};

struct Statistics {
    int levels = 0;      // used: below the continuum limit
    int levelsGiven = 0;
    double brody = 0.0;      // beta: 0 Poisson, 1 Wigner; NaN with fewer than two positive spacings
    double brodyError = 0.0; // its standard error
    int brodySpacings = 0;   // positive spacings in the fit
    bool brodyAtBound = false;
    int zeroSpacings = 0;    // spacings of 0: a level of a symmetric region counted twice
    // <min(s_n, s_n+1) / max(s_n, s_n+1)> over the raw spacings of the levels used, a pair
    // of equal levels taken as one level: NaN without a ratio.
    double spacingRatio = 0.0;
    double spacingRatioError = 0.0; // its standard error; NaN with fewer than two ratios
    int spacingRatios = 0;          // ratios in the mean
    // Time reversal broken (a magnetic field through the region): the spacings are drawn
    // beside the GUE's law too. LevelStatisticsOf sets it from the region.
    bool magnetic = false;
    double area = 0.0, perimeter = 0.0; // in cells (cell side 1)
    double cut = 0.0;                   // the continuum limit, energy unit
    double cutEigenvalue = 0.0;         // the same as an eigenvalue of H
    double residualMean = 0.0, residualSpread = 0.0; // of N(E) - N_Weyl(E) over the used levels
    std::vector<double> spacings;       // unfolded, mean 1
    std::vector<double> histogramEdges; // equal bins from 0 to 4
    std::vector<double> histogramDensity;
    int beyond = 0; // spacings of 4 or more
    // The staircase: every level given, ascending, as an eigenvalue of H; the count is
    // i + 1 from the i-th on. Weyl's smooth count beside it, from 0 to the highest level.
    std::vector<double> staircase;
    std::vector<CountPoint> weyl;
};

// The statistics of the levels of a spectrum that starts at the bottom (the K lowest, or
// every level below an energy) of the region's walls; a potential is not part of Weyl's
// law, so a region with one is refused (Error, BadQuestion), as is a spectrum that does
// not start at the bottom.
Statistics LevelStatisticsOf(const Spectrum& spectrum, const Region& region);

// Weyl's count (A k^2 - P k) / 4 pi of levels below an eigenvalue of H, with the continuum's
// k^2 of that eigenvalue; its area term alone.
double WeylCount(double eigenvalue, double area, double perimeter);
double WeylAreaCount(double eigenvalue, double area);
// Brody's density of unfolded spacings s for the parameter beta (0 Poisson, 1 Wigner).
double BrodyDensity(double s, double beta);

} // namespace veltrim

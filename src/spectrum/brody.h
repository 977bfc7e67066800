// SPDX-License-Identifier: GPL-3.0-or-later
// Brody's interpolation between the spacing laws of uncorrelated levels (beta = 0,
// Poisson, e^-s) and of levels that repel (beta = 1, Wigner's surmise):
//   P(s) = (beta + 1) b s^beta exp(-b s^(beta + 1)),  b = Gamma((beta + 2)/(beta + 1))^(beta + 1),
// a Weibull law of mean 1. Its parameter fitted to a spectrum's spacings measures how far
// its levels repel.
#pragma once
#include <vector>

namespace veltrim::detail {

struct BrodyFit {
    double beta;
    // From the observed Fisher information, 1/sqrt(-d^2 log L/d beta^2) at the maximum. It
    // treats the spacings as independent draws; those of one spectrum are not quite
    // (neighbouring spacings are anticorrelated), so it is the fit's scale, not a strict
    // interval.
    double error;
    int spacings;   // the positive ones, which the fit used
    bool bAtBound;  // the likelihood still rose at an end of the range searched
};

double BrodyDensity(double s, double beta);

// Maximum likelihood for beta in [kBrodyLow, kBrodyHigh] (Weibull shapes 0.5 to 3, which
// holds Poisson, Wigner and some way past either). Zero spacings, which only a degeneracy
// gives, are left out, as their likelihood is 0 for any beta > 0; the positive ones are
// scaled to mean 1, the law's. Fewer than two positive spacings give NaN.
BrodyFit FitBrody(const std::vector<double>& spacings);

inline constexpr double kBrodyLow = -0.5;
inline constexpr double kBrodyHigh = 2.0;

} // namespace veltrim::detail

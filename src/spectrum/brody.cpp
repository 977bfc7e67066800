// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/brody.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace veltrim::detail {

namespace {

// log b(beta), with k = beta + 1 the Weibull shape: b = Gamma(1 + 1/k)^k.
double LogB(double k)
{
    // Worked in logs so that large powers of Gamma never form. For k = 1, lgamma(2) = 0 gives b =
    // 1 and the density e^-s; for k = 2, b = Gamma(1.5)^2 = pi/4, Wigner's value.
    return k * std::lgamma(1 + 1 / k);
}

// Keeps the logs of the scaled spacings, so each trial beta costs one exp per spacing (s^k = exp(k
// log s)). sumLogS must stay the sum of logS; FitBrody fills both together.
struct Likelihood {
    std::vector<double> logS;
    double sumLogS = 0;

    double operator()(double beta) const
    {
        const double k = beta + 1;
        const double logB = LogB(k);
        double powers = 0;
        for (double l : logS)
            powers += std::exp(k * l);
        const double n = double(logS.size());
        return n * (std::log(k) + logB) + beta * sumLogS - std::exp(logB) * powers;
    }
};

} // namespace

double BrodyDensity(double s, double beta)
{
    // Zero, negative and NaN spacings all get the law's limit at s = 0, which keeps log(s) below
    // finite or at least defined.
    if (!(s > 0))
        return beta == 0 ? 1 : (beta < 0 ? std::numeric_limits<double>::infinity() : 0);
    const double k = beta + 1;
    const double logB = LogB(k);
    const double logS = std::log(s);
    return std::exp(std::log(k) + logB + beta * logS - std::exp(logB + k * logS));
}

BrodyFit FitBrody(const std::vector<double>& spacings)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    BrodyFit fit{nan, nan, 0, false};
    double sum = 0;
    for (double s : spacings)
        if (s > 0) {
            sum += s;
            ++fit.spacings;
        }
    if (fit.spacings < 2)
        return fit;
    Likelihood logL;
    const double mean = sum / fit.spacings;
    logL.logS.reserve(std::size_t(fit.spacings));
    for (double s : spacings)
        if (s > 0) {
            logL.logS.push_back(std::log(s / mean));
            logL.sumLogS += logL.logS.back();
        }

    // A coarse scan finds the highest point, a golden section within its neighbours the peak.
    const double step = 0.02;
    // Rounded, not truncated: 2.5 / 0.02 may land just under 125 and lose the last point.
    const int points = int(std::lround((kBrodyHigh - kBrodyLow) / step));
    int best = 0;
    double bestL = -std::numeric_limits<double>::infinity();
    for (int i = 0; i <= points; ++i) {
        const double l = logL(kBrodyLow + i * step);
        // A NaN likelihood never compares greater, and of equal values the first is kept.
        if (l > bestL) {
            bestL = l;
            best = i;
        }
    }
    fit.bAtBound = best == 0 || best == points;
    double lo = kBrodyLow + std::max(best - 1, 0) * step;
    double hi = kBrodyLow + std::min(best + 1, points) * step;
    // Since g * g = 1 - g, the inner point that survives a cut is already where the smaller
    // bracket needs it, so each pass evaluates the likelihood once. A bracket of 0.04 reaches 1e-9
    // in about 37 passes.
    const double g = 0.5 * (std::sqrt(5.0) - 1);
    double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    double l1 = logL(x1), l2 = logL(x2);
    while (hi - lo > 1e-9) {
        if (l1 < l2) {
            lo = x1;
            x1 = x2;
            l1 = l2;
            x2 = lo + g * (hi - lo);
            l2 = logL(x2);
        } else {
            hi = x2;
            x2 = x1;
            l2 = l1;
            x1 = hi - g * (hi - lo);
            l1 = logL(x1);
        }
    }
    fit.beta = 0.5 * (lo + hi);
    const double h = 1e-3;
    const double curvature = (logL(fit.beta + h) - 2 * logL(fit.beta) + logL(fit.beta - h)) / (h * h);
    // Only a downward curve has a width; a flat or rising one, possible at an end of the range,
    // gives NaN.
    fit.error = curvature < 0 ? 1 / std::sqrt(-curvature) : nan;
    return fit;
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "motion/bessel.h"

#include <cmath>
#include <cstddef>

namespace veltrim::detail {

namespace {

// sum_j (-1)^j (z/2)^(2j+k) / (j! (j+k)!): for z <= 1 the terms fall by at least a factor
// of four each, and there is no cancellation to speak of.
double BesselSeriesTerm(double z, int k)
{
    const double h = 0.5 * z;
    double lead = 1.0; // (z/2)^k / k!
    for (int i = 1; i <= k; ++i)
        lead *= h / i;
    double sum = 0.0, term = lead;
    for (int j = 0; j < 60 && term != 0.0; ++j) {
        sum += term;
        term *= -(h * h) / (double(j + 1) * double(j + 1 + k));
        if (std::fabs(term) < 1e-18 * std::fabs(sum))
            break;
    }
    return sum;
}

} // namespace

std::vector<double> BesselSeries(double z, int count)
{
    std::vector<double> j(std::size_t(count > 0 ? count : 0), 0.0);
    if (count <= 0)
        return j;
    if (z <= 1.0) {
        for (int k = 0; k < count; ++k)
            j[k] = BesselSeriesTerm(z, k);
        return j;
    }
    // Past the turning point k = z the orders decay like an Airy function over a width of
    // z^(1/3), then faster than geometrically: 14 widths and 40 more orders put the start
    // some twenty digits below the largest value.
    int top = int(std::ceil(std::fmax(double(count), z) + 14.0 * std::cbrt(z) + 40.0));
    top += top % 2; // the normalising sum ends on an even order
    std::vector<double> back(std::size_t(top) + 2, 0.0);
    back[top] = 1e-300;
    for (int k = top; k >= 1; --k) {
        back[k - 1] = (2.0 * k / z) * back[k] - back[k + 1];
        if (std::fabs(back[k - 1]) > 1e250) // rescale before anything overflows
            for (int i = k - 1; i <= top; ++i)
                back[i] *= 1e-250;
    }
    double norm = back[0];
    for (int k = 2; k <= top; k += 2)
        norm += 2.0 * back[k];
    for (int k = 0; k < count; ++k)
        j[k] = back[k] / norm;
    return j;
}

std::vector<double> BesselTerms(double z, double tol)
{
    // Enough orders for the tail to vanish: the Airy width again, generously; more when the
    // last ones computed are not yet far below tol.
    int count = int(std::ceil(z + 10.0 * std::cbrt(z) + 30.0));
    for (;;) {
        const std::vector<double> j = BesselSeries(z, count);
        if (std::fabs(j[count - 1]) < 1e-6 * tol && std::fabs(j[count - 2]) < 1e-6 * tol) {
            double tail = 0.0;
            int k = count;
            while (k > 1 && 2.0 * (tail + std::fabs(j[k - 1])) < tol) {
                tail += std::fabs(j[k - 1]);
                --k;
            }
            return std::vector<double>(j.begin(), j.begin() + k);
        }
        count += count / 2 + 16;
    }
}

} // namespace veltrim::detail

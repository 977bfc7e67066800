// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/spacing_ratio.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace veltrim::detail {

SpacingRatio MeanSpacingRatio(const std::vector<double>& spacings)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> r;
    double previous = 0;
    for (double s : spacings) {
        // The negated test drops NaN too, and previous stays as it was, so spacings 1, 0, 2 give
        // the single ratio 0.5 across the zero.
        if (!(s > 0))
            continue;
        if (previous > 0)
            r.push_back(std::min(previous, s) / std::max(previous, s));
        previous = s;
    }
    const int n = int(r.size());
    SpacingRatio out{nan, nan, n};
    if (n == 0)
        return out;
    double sum = 0;
    for (double x : r)
        sum += x;
    out.mean = sum / n;
    if (n < 2)
        return out;
    double c0 = 0, c1 = 0;
    for (int i = 0; i < n; ++i) {
        const double d = r[std::size_t(i)] - out.mean;
        c0 += d * d;
        if (i + 1 < n)
            c1 += d * (r[std::size_t(i) + 1] - out.mean);
    }
    c0 /= n - 1;
    c1 /= n - 1;
    // For ratios 0.25 and 0.75, c0 is 0.125 and c1 is -0.0625, so c0 + 2 c1 is 0 and the plain c0
    // wins: the error is 0.25.
    out.error = std::sqrt(std::max(c0, c0 + 2 * c1) / n);
    return out;
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// The ratio of consecutive spacings, r = min(s_n, s_n+1) / max(s_n, s_n+1), whose mean tells
// regular levels (Poisson, 0.3863) from chaotic ones with time reversal (GOE, 0.5307) and
// without it (GUE, 0.5996). A ratio of two spacings of one neighbourhood does not depend on
// the local density of levels, so it needs no unfolding: the raw spacings serve, and no
// error of Weyl's count enters.
#pragma once
#include <vector>

namespace veltrim::detail {

struct SpacingRatio {
    double mean;  // NaN without a ratio
    // The standard error of the mean: NaN with fewer than two ratios. Neighbouring ratios
    // share a spacing, so they are correlated (by 0.15 for uncorrelated levels, 0.24 and
    // 0.26 for the GOE's and the GUE's); the plain standard error sigma/sqrt(n) would
    // understate the scatter of the mean by an eighth to a fifth, as random spectra show.
    // The variance of the mean is taken as (c0 + 2 c1)/n with c1 the covariance of
    // neighbouring ratios (ratios two apart share no spacing, and their correlation is too
    // weak to see); never below the plain c0/n, which a few ratios with a negative c1 by
    // chance would undercut.
    double error;
    int ratios;   // pairs of consecutive positive spacings
};

// spacings: the raw spacings of consecutive levels, ascending, 0 where two levels are one
// level counted twice. Such a zero spacing is left out, so a degenerate pair counts as one
// level: the ratios are those of the distinct levels.
SpacingRatio MeanSpacingRatio(const std::vector<double>& spacings);

} // namespace veltrim::detail

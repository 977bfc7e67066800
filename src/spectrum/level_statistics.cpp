// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/level_statistics.h"

#include <algorithm>
#include <cmath>

#include "spectrum/brody.h"
#include "spectrum/spacing_ratio.h"
#include "spectrum/weyl_law.h"

namespace veltrim::detail {

namespace {

const double kDegenerate = 1e-9;
const int kWeylSamples = 400;

SpacingHistogram Histogram(const std::vector<double>& spacings)
{
    SpacingHistogram h;
    // Bins of 0.1 once they hold enough spacings to be smooth, else 0.2.
    const int bins = spacings.size() >= 2000 ? 40 : 20;
    const double width = kSpacingTop / bins;
    for (int i = 0; i <= bins; ++i)
        h.edges.push_back(i * kSpacingTop / bins); // 0.6, not 3 * 0.2
    std::vector<int> counts(std::size_t(bins), 0);
    for (double s : spacings) {
        // Truncation puts s = 0.25 with 20 bins at 1.25, so in bin 1, from 0.2 to 0.4. A spacing
        // of exactly 4 gives bin 20 and counts as beyond. Negative spacings, which arise if the
        // smooth count falls between two levels, go to bin 0.
        const int bin = int(std::max(s, 0.0) * bins / kSpacingTop);
        if (bin < bins)
            ++counts[std::size_t(bin)];
        else
            ++h.beyond;
    }
    // Divides by all spacings, those beyond the last edge included, so the bars sum to less than 1
    // when some lie there. 50 of 1000 spacings in a bin of 0.2 give 0.25.
    for (int c : counts)
        h.density.push_back(spacings.empty() ? 0 : c / (double(spacings.size()) * width));
    return h;
}

} // namespace

LevelStatistics ComputeLevelStatistics(const std::vector<double>& lambda, int side, const std::uint8_t* wall)
{
    LevelStatistics st;
    st.side = side;
    st.levels = lambda;
    // The binary search for the cut and the neighbour differences below both need ascending order.
    std::sort(st.levels.begin(), st.levels.end());
    st.levelsGiven = int(st.levels.size());
    st.cut = ContinuumCut();
    st.outline = MeasureOutline(side, wall);
    st.area = st.outline.area;
    st.perimeter = st.outline.perimeter;
    // The index of the first level not below the cut is also the number of levels below it; a
    // level equal to the cut is left out.
    st.levelsUsed = int(std::lower_bound(st.levels.begin(), st.levels.end(), st.cut) - st.levels.begin());

    const double top = st.levels.empty() ? st.cut : st.levels.back();
    for (int i = 0; i <= kWeylSamples; ++i) {
        const double l = top * i / kWeylSamples;
        st.weyl.push_back({l, WeylCount(l, st.area, st.perimeter)});
    }

    const int used = st.levelsUsed;
    // The smooth count at each level used, for the residuals and the unfolded spacings.
    std::vector<double> weyl(std::size_t(std::max(used, 0)));
    for (int i = 0; i < used; ++i)
        weyl[std::size_t(i)] = WeylCount(st.levels[std::size_t(i)], st.area, st.perimeter);
    if (used > 0) {
        double sum = 0, sum2 = 0;
        for (int i = 0; i < used; ++i) {
            const double r = i + 0.5 - weyl[std::size_t(i)];
            sum += r;
            sum2 += r * r;
        }
        st.residualMean = sum / used;
        // Rounding can push the variance of nearly equal residuals just under zero, hence the
        // clamp before the root.
        st.residualSpread = std::sqrt(std::max(sum2 / used - st.residualMean * st.residualMean, 0.0));
    }

    double total = 0;
    std::vector<double> raw; // for the ratios, which need no unfolding
    for (int i = 0; i + 1 < used; ++i) {
        const double a = st.levels[std::size_t(i)], b = st.levels[std::size_t(i) + 1];
        double s = 0;
        // The tolerance is relative: at 0.5, a gap of 1e-10 is under 5e-10 and counts as zero.
        const bool bApart = b - a > kDegenerate * std::abs(b);
        if (bApart)
            s = weyl[std::size_t(i) + 1] - weyl[std::size_t(i)];
        else
            ++st.zeroSpacings;
        // Both lists get an entry for every pair, zeros included, so they keep the same length and
        // order.
        st.spacings.push_back(s);
        raw.push_back(bApart ? b - a : 0);
        total += s;
    }
    // Zeros count in the mean: 0, 2, 4 become 0, 1, 2. Without a positive total the spacings stay
    // unscaled, avoiding a division by zero.
    if (total > 0)
        for (double& s : st.spacings)
            s *= double(st.spacings.size()) / total;
    st.histogram = Histogram(st.spacings);

    // The fit rescales the positive spacings by their own mean, so the zeros in the scaling above
    // do not shift beta.
    const BrodyFit fit = FitBrody(st.spacings);
    st.brody = fit.beta;
    st.brodyError = fit.error;
    st.brodySpacings = fit.spacings;
    st.bBrodyAtBound = fit.bAtBound;

    const SpacingRatio ratio = MeanSpacingRatio(raw);
    st.spacingRatio = ratio.mean;
    st.spacingRatioError = ratio.error;
    st.spacingRatios = ratio.ratios;
    return st;
}

} // namespace veltrim::detail

// SPDX-License-Identifier: GPL-3.0-or-later
#include "veltrim/statistics.h"

#include <cmath>

#include "api/statistics_of.h"
#include "lattice/physical_units.h"
#include "spectrum/brody.h"
#include "spectrum/weyl_law.h"
#include "veltrim/error.h"

namespace veltrim {

// The public constant repeats the one in detail; the build stops if the two differ.
static_assert(kSpacingTop == detail::kSpacingTop);

namespace detail {

Statistics StatisticsOf(const LevelStatistics& st, int side)
{
    Statistics out;
    out.levels = st.levelsUsed;
    out.levelsGiven = st.levelsGiven;
    out.brody = st.brody;
    out.brodyError = st.brodyError;
    out.brodySpacings = st.brodySpacings;
    out.brodyAtBound = st.bBrodyAtBound;
    out.zeroSpacings = st.zeroSpacings;
    out.spacingRatio = st.spacingRatio;
    out.spacingRatioError = st.spacingRatioError;
    out.spacingRatios = st.spacingRatios;
    out.area = st.area;
    out.perimeter = st.perimeter;
    // The cut is given in both units, as an energy and as the eigenvalue it was computed in; the
    // conversion is what side is needed for.
    out.cut = EnergyOfLambda(st.cut, side);
    out.cutEigenvalue = st.cut;
    out.residualMean = st.residualMean;
    out.residualSpread = st.residualSpread;
    out.spacings = st.spacings;
    out.histogramEdges = st.histogram.edges;
    out.histogramDensity = st.histogram.density;
    out.beyond = st.histogram.beyond;
    out.staircase = st.levels;
    for (const detail::CountPoint& p : st.weyl)
        out.weyl.push_back({p.lambda, p.count});
    return out;
}

} // namespace detail

Statistics LevelStatisticsOf(const Spectrum& spectrum, const Region& region)
{
    if (!region.Field().empty())
        throw Error(Cause::BadQuestion, "level statistics speak of the walls alone: the region has a potential");
    if (spectrum.side != region.Side())
        throw Error(Cause::BadQuestion, "the spectrum is of another lattice");
    // A lower end does no harm when no level lies below it: a finite from with countFrom 0 is
    // accepted, with countFrom 3 it is refused. Answers to Lowest and Below start at minus
    // infinity and pass.
    if (std::isfinite(spectrum.range.from) && spectrum.range.countFrom > 0)
        throw Error(Cause::BadQuestion, "level statistics need the spectrum from its lowest level on");
    // The walls go in as a bare pointer with no length, so the side passed must be the region's
    // own; the check above has tied the eigenvalues to that same side.
    Statistics out = detail::StatisticsOf(
        detail::ComputeLevelStatistics(spectrum.eigenvalues, region.Side(), region.Walls().data()), region.Side());
    // StatisticsOf is given no region, so this flag has to be set here.
    out.magnetic = region.IsMagnetic();
    return out;
}

double WeylCount(double eigenvalue, double area, double perimeter)
{
    // Without the qualifier this would call itself without end.
    return detail::WeylCount(eigenvalue, area, perimeter);
}

double WeylAreaCount(double eigenvalue, double area)
{
    return detail::WeylAreaCount(eigenvalue, area);
}

double BrodyDensity(double s, double beta)
{
    return detail::BrodyDensity(s, beta);
}

} // namespace veltrim

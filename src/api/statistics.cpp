// SPDX-License-Identifier: GPL-3.0-or-later
#include "veltrim/statistics.h"

#include <cmath>

#include "exact/lowest_states.h"
#include "spectrum/level_statistics.h"
#include "veltrim/error.h"

namespace veltrim {

Statistics LevelStatisticsOf(const Spectrum& spectrum, const Region& region)
{
    if (!region.Field().empty())
        throw Error(Cause::BadQuestion, "level statistics speak of the walls alone: the region has a potential");
    if (spectrum.side != region.Side())
        throw Error(Cause::BadQuestion, "the spectrum is of another lattice");
    if (std::isfinite(spectrum.range.from) && spectrum.range.countFrom > 0)
        throw Error(Cause::BadQuestion, "level statistics need the spectrum from its lowest level on");
    const detail::LevelStatistics st =
        detail::ComputeLevelStatistics(spectrum.eigenvalues, region.Side(), region.Walls().data());
    Statistics out;
    out.levels = st.levelsUsed;
    out.levelsGiven = st.levelsGiven;
    out.brody = st.brody;
    out.brodyError = st.brodyError;
    out.brodySpacings = st.brodySpacings;
    out.brodyAtBound = st.bBrodyAtBound;
    out.zeroSpacings = st.zeroSpacings;
    out.area = st.area;
    out.perimeter = st.perimeter;
    out.cut = detail::EnergyOfLambda(st.cut, region.Side());
    out.cutEigenvalue = st.cut;
    out.residualMean = st.residualMean;
    out.residualSpread = st.residualSpread;
    out.spacings = st.spacings;
    out.histogramEdges = st.histogram.edges;
    out.histogramDensity = st.histogram.density;
    out.beyond = st.histogram.beyond;
    return out;
}

} // namespace veltrim

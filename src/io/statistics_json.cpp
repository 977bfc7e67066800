// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/statistics_json.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

#include "io/json_numbers.h"

namespace veltrim::detail {

// Builds the report object from the inside out: the nested objects are filled first and then
// inserted by value, so a key added to one after its insertion would not reach the result.
// QJsonObject keeps its keys sorted, so the order of the assignments does not set the order in the
// output.
QJsonObject StatisticsJson(const Statistics& st)
{
    QJsonObject weyl;
    weyl["area"] = JsonNumber(st.area);
    weyl["perimeter"] = JsonNumber(st.perimeter);
    weyl["length_unit"] = "cell";
    weyl["cut"] = JsonNumber(st.cut);
    weyl["cut_eigenvalue"] = JsonNumber(st.cutEigenvalue);
    // Only a label: nothing is scaled here, so the cut must already be in this unit.
    weyl["energy_unit"] = "(N+1)^2 lambda / pi^2";
    weyl["residual_mean"] = JsonNumber(st.residualMean);
    weyl["residual_spread"] = JsonNumber(st.residualSpread);

    QJsonObject histogram;
    histogram["edges"] = JsonNumbers(st.histogramEdges);
    histogram["density"] = JsonNumbers(st.histogramDensity);
    histogram["beyond"] = st.beyond;

    QJsonObject o;
    o["levels"] = st.levels;
    o["levels_given"] = st.levelsGiven;
    o["brody"] = JsonNumber(st.brody);
    o["brody_error"] = JsonNumber(st.brodyError);
    o["brody_spacings"] = st.brodySpacings;
    o["brody_at_bound"] = st.brodyAtBound;
    o["zero_spacings"] = st.zeroSpacings;
    o["spacing_ratio"] = JsonNumber(st.spacingRatio);
    o["spacing_ratio_error"] = JsonNumber(st.spacingRatioError);
    o["spacing_ratios"] = st.spacingRatios;
    // Constants rather than results, so these do not depend on st.
    QJsonObject reference;
    reference["poisson"] = kSpacingRatioPoisson;
    reference["goe"] = kSpacingRatioGoe;
    reference["gue"] = kSpacingRatioGue;
    o["spacing_ratio_reference"] = reference;
    o["weyl"] = weyl;
    o["histogram"] = histogram;
    return o;
}

} // namespace veltrim::detail

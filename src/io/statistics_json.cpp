// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/statistics_json.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

#include "exact/lowest_states.h"
#include "io/json_numbers.h"

namespace veltrim::detail {

QJsonObject StatisticsJson(const LevelStatistics& st)
{
    const int side = st.side;
    QJsonObject weyl;
    weyl["area"] = JsonNumber(st.area);
    weyl["perimeter"] = JsonNumber(st.perimeter);
    weyl["length_unit"] = "cell";
    weyl["cut"] = JsonNumber(EnergyOfLambda(st.cut, side));
    weyl["cut_eigenvalue"] = JsonNumber(st.cut);
    weyl["energy_unit"] = "(N+1)^2 lambda / pi^2";
    weyl["residual_mean"] = JsonNumber(st.residualMean);
    weyl["residual_spread"] = JsonNumber(st.residualSpread);

    QJsonObject histogram;
    histogram["edges"] = JsonNumbers(st.histogram.edges);
    histogram["density"] = JsonNumbers(st.histogram.density);
    histogram["beyond"] = st.histogram.beyond;

    QJsonObject o;
    o["levels"] = st.levelsUsed;
    o["levels_given"] = st.levelsGiven;
    o["brody"] = JsonNumber(st.brody);
    o["brody_error"] = JsonNumber(st.brodyError);
    o["brody_spacings"] = st.brodySpacings;
    o["brody_at_bound"] = st.bBrodyAtBound;
    o["zero_spacings"] = st.zeroSpacings;
    o["weyl"] = weyl;
    o["histogram"] = histogram;
    return o;
}

} // namespace veltrim::detail

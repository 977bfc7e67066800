// SPDX-License-Identifier: GPL-3.0-or-later
#include "statistics_json.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

#include "exact/lowest_states.h"

namespace {

// JSON has no NaN or infinity, so a value that is not finite becomes null and its key or array
// place stays filled.
QJsonValue Number(double v)
{
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

// One entry for each value in the same order, nulls included, so an index in the array is still
// the index in the vector.
QJsonArray Numbers(const std::vector<double>& values)
{
    QJsonArray a;
    for (double v : values)
        a.append(Number(v));
    return a;
}

} // namespace

QJsonObject StatisticsJson(const LevelStatistics& st)
{
    const int side = st.side;
    QJsonObject weyl;
    weyl["area"] = Number(st.area);
    weyl["perimeter"] = Number(st.perimeter);
    weyl["length_unit"] = "cell";
    // The cut goes out twice: here as an energy for this side, below as the plain eigenvalue that
    // the energy was taken from.
    weyl["cut"] = Number(EnergyOfLambda(st.cut, side));
    weyl["cut_eigenvalue"] = Number(st.cut);
    weyl["energy_unit"] = "(N+1)^2 lambda / pi^2";
    weyl["residual_mean"] = Number(st.residualMean);
    weyl["residual_spread"] = Number(st.residualSpread);

    QJsonObject histogram;
    histogram["edges"] = Numbers(st.histogram.edges);
    histogram["density"] = Numbers(st.histogram.density);
    histogram["beyond"] = st.histogram.beyond;

    QJsonObject o;
    o["levels"] = st.levelsUsed;
    o["levels_given"] = st.levelsGiven;
    o["brody"] = Number(st.brody);
    o["brody_error"] = Number(st.brodyError);
    o["brody_spacings"] = st.brodySpacings;
    o["brody_at_bound"] = st.bBrodyAtBound;
    o["zero_spacings"] = st.zeroSpacings;
    o["weyl"] = weyl;
    o["histogram"] = histogram;
    return o;
}

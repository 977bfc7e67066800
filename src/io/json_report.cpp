// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/json_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "exact/lowest_states.h"
#include "io/fnv_hash.h"
#include "io/json_numbers.h"
#include "lattice/physical_units.h"

namespace veltrim::detail {

std::string WallsHash(const LatticeWalls& walls)
{
    // Over the side and the cells.
    Fnv1a h;
    for (int shift = 0; shift < 32; shift += 8)
        h.Mix(static_cast<unsigned char>((unsigned(walls.side) >> shift) & 0xff));
    for (const std::uint8_t w : walls.wall)
        h.Mix(w ? 1 : 0);
    return h.Hex();
}

std::string JsonReportText(const RunReport& report)
{
    QJsonObject root;
    root["side"] = report.side;
    root["eigen"] = report.eigen;
    root["passes"] = report.passes;
    root["color"] = report.bGray ? "gray" : "redblue";
    root["potential"] = JsonPath(report.potential);
    QJsonArray passes;
    for (const std::vector<double>& energies : report.passEnergies)
        passes.append(JsonNumbers(energies));
    root["pass_energies"] = passes;
    root["field"] = report.field.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(report.field);
    const bool bUnits = report.length > 0.0;
    const double unitMeV = bUnits ? UnitInMilliElectronVolts(report.length, report.mass) : 0.0;
    if (bUnits) {
        QJsonObject units;
        units["length_m"] = report.length;
        units["mass_electron"] = report.mass;
        units["energy_unit_meV"] = unitMeV;
        root["units"] = units;
    } else {
        root["units"] = QJsonValue(QJsonValue::Null);
    }
    if (report.exact) {
        QJsonObject exact;
        exact["energies"] = JsonNumbers(report.exact->energy);
        if (bUnits) {
            exact["energies_meV"] = JsonNumbers(InMilliElectronVolts(report.exact->energy, unitMeV));
        }
        exact["eigenvalues"] = JsonNumbers(report.exact->lambda);
        exact["residuals"] = JsonNumbers(report.exact->residual);
        exact["free_cells"] = report.exact->freeCells;
        const Certificate& c = report.exact->certificate;
        const int side = report.exact->side;
        QJsonObject cert;
        cert["shift"] = JsonNumber(EnergyOfLambda(c.shift, side));
        cert["count_below"] = c.countBelow;
        cert["levels_below"] = c.levelsBelow;
        cert["holds"] = c.bHolds;
        cert["margin"] = JsonNumber(EnergyOfLambda(c.margin, side));
        cert["level_copies"] = c.clusterCopies;
        cert["copies_beyond"] = c.clusterBeyond;
        exact["certificate"] = cert;
        const ExactStates& x = *report.exact;
        const bool bRange = std::isfinite(report.below);
        QJsonObject range;
        range["from"] = JsonNumber(report.from);
        range["below"] = bRange ? report.below : EnergyOfLambda(c.shift, side);
        range["count_from"] = x.countFrom;
        range["count_below"] = c.countBelow;
        // Every level of the range is listed (the K lowest may leave some below the shift).
        range["complete"] = int(x.energy.size()) == c.countBelow - x.countFrom;
        exact["range"] = range;
        QJsonArray slices;
        for (const SliceProof& p : x.slices) {
            QJsonObject slice;
            slice["from"] = JsonNumber(EnergyOfLambda(p.from, side));
            slice["below"] = JsonNumber(EnergyOfLambda(p.below, side));
            slice["count_from"] = p.countFrom;
            slice["count_below"] = p.countBelow;
            slice["levels"] = p.levels;
            slice["margin"] = JsonNumber(EnergyOfLambda(p.margin, side));
            slice["clearance"] = JsonNumber(EnergyOfLambda(p.clearance, side));
            slice["holds"] = p.bHolds;
            slices.append(slice);
        }
        exact["slices"] = slices;
        exact["walls_hash"] = QString::fromStdString(report.wallsHash);
        exact["vectors"] = JsonPath(report.vectorsPath);
        root["exact"] = exact;
    } else {
        root["exact"] = QJsonValue(QJsonValue::Null);
    }
    if (!report.statistics.isEmpty())
        root["statistics"] = report.statistics;
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

} // namespace veltrim::detail

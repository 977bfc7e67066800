// SPDX-License-Identifier: GPL-3.0-or-later
#include "json_report.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

#include "exact/lowest_states.h"

namespace {

// Builds the --json report by filling a tree of Qt JSON values from a RunReport and serialising it
// as indented UTF-8. Doubles pass through a filter that turns NaN and infinities into null, which
// JSON cannot write as numbers. The exact solve's certificate is kept in eigenvalue units and
// converted to energies for the lattice side on the way out.
QJsonValue Number(double v)
{
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

// A non-finite value keeps its place as null, so index e still means state e: {1.5, NaN} becomes
// [1.5, null].
QJsonArray Numbers(const std::vector<double>& values)
{
    QJsonArray a;
    for (double v : values)
        a.append(Number(v));
    return a;
}

} // namespace

std::string JsonReportText(const RunReport& report)
{
    QJsonObject root;
    // QJsonObject sorts its keys, so the order of these assignments does not show in the text.
    root["side"] = report.side;
    root["eigen"] = report.eigen;
    root["passes"] = report.passes;
    root["color"] = report.bGray ? "gray" : "redblue";
    root["potential"] = report.potential.empty() ? QJsonValue(QJsonValue::Null)
                                                 : QJsonValue(QFile::decodeName(report.potential.c_str()));
    // Stays an empty array, not null, when no pass ran.
    QJsonArray passes;
    for (const std::vector<double>& energies : report.passEnergies)
        passes.append(Numbers(energies));
    root["pass_energies"] = passes;
    if (report.exact) {
        QJsonObject exact;
        exact["energies"] = Numbers(report.exact->energy);
        exact["eigenvalues"] = Numbers(report.exact->lambda);
        exact["residuals"] = Numbers(report.exact->residual);
        exact["free_cells"] = report.exact->freeCells;
        const Certificate& c = report.exact->certificate;
        const int side = report.exact->side;
        QJsonObject cert;
        cert["shift"] = Number(EnergyOfLambda(c.shift, side));
        cert["count_below"] = c.countBelow;
        cert["levels_below"] = c.levelsBelow;
        cert["holds"] = c.bHolds;
        cert["margin"] = Number(EnergyOfLambda(c.margin, side));
        cert["level_copies"] = c.clusterCopies;
        cert["copies_beyond"] = c.clusterBeyond;
        exact["certificate"] = cert;
        root["exact"] = exact;
    } else {
        root["exact"] = QJsonValue(QJsonValue::Null);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

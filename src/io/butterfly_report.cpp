// SPDX-License-Identifier: GPL-3.0-or-later
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

#include "io/json_numbers.h"
#include "io/json_report.h"
#include "io/report_keys.h"

namespace veltrim::detail {

// Writes a butterfly's report as indented JSON, with the same helpers for the field and the
// magnetic part as a run's report, so that both have the same shape there. The inner objects are
// filled first and then stored, because the root keeps a copy.
std::string ButterflyReportText(const ButterflyReport& report)
{
    QJsonObject root;
    root[key::side] = report.side;
    root[key::potential] = JsonPath(report.potential);
    root[key::freeCells] = report.freeCells;
    root[key::field] = report.field ? QJsonValue(FieldReportJson(*report.field)) : QJsonValue(QJsonValue::Null);
    // The uniform flux is the sweep's, so it and its tesla are null.
    std::optional<MagneticFacts> magnetic;
    // Without tubes the optional stays empty and the whole magnetic entry is null, rather than an
    // object with an empty list.
    if (!report.tubes.empty()) {
        magnetic.emplace();
        magnetic->tubes = report.tubes;
    }
    root[key::magnetic] = MagneticReportJson(magnetic, report.side);
    QJsonObject butterfly;
    butterfly[key::alpha] = JsonNumbers(report.butterfly.alpha);
    QJsonArray energies;
    for (const std::vector<double>& levels : report.butterfly.energies)
        energies.append(JsonNumbers(levels));
    butterfly[key::energies] = energies;
    root[key::butterfly] = butterfly;
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

} // namespace veltrim::detail

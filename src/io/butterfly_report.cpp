// SPDX-License-Identifier: GPL-3.0-or-later
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

#include "io/json_numbers.h"
#include "io/json_report.h"
#include "io/report_keys.h"

namespace veltrim::detail {

QJsonValue MagneticJson(double flux, double tesla, const std::vector<FluxTube>& tubes, int side)
{
    if ((std::isnan(flux) || flux == 0.0) && tubes.empty())
        return QJsonValue(QJsonValue::Null);
    QJsonObject m;
    m[key::flux] = JsonNumber(flux);
    m[key::tesla] = JsonNumber(tesla);
    QJsonArray list;
    for (const FluxTube& t : tubes) {
        const Plaquette p = TubePlaquette(t.x, t.y, side);
        QJsonObject tube;
        tube[key::x] = JsonNumber(t.x);
        tube[key::y] = JsonNumber(t.y);
        tube[key::flux] = JsonNumber(t.flux);
        tube[key::plaquette] = QJsonArray{p.row, p.column};
        list.append(tube);
    }
    m[key::tubes] = list;
    return m;
}

std::string ButterflyReportText(const ButterflyReport& report)
{
    QJsonObject root;
    root[key::side] = report.side;
    root[key::potential] = JsonPath(report.potential);
    root[key::freeCells] = report.freeCells;
    root[key::field] = report.field ? QJsonValue(FieldReportJson(*report.field)) : QJsonValue(QJsonValue::Null);
    // The uniform flux is the sweep's, so it and its tesla are null.
    const double none = std::numeric_limits<double>::quiet_NaN();
    root[key::magnetic] = MagneticJson(none, none, report.tubes, report.side);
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

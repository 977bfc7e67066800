// SPDX-License-Identifier: GPL-3.0-or-later
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include "io/json_numbers.h"
#include "io/json_report.h"
#include "io/report_keys.h"

namespace veltrim::detail {

QJsonValue MagneticReportJson(const std::optional<MagneticFacts>& magnetic, int side)
{
    if (!magnetic)
        return QJsonValue(QJsonValue::Null);
    QJsonObject m;
    // NaN is written as null: no uniform flux given (a sweep's), or no tesla.
    m[key::flux] = JsonNumber(magnetic->flux);
    m[key::tesla] = JsonNumber(magnetic->tesla);
    QJsonArray list;
    for (const FluxTube& t : magnetic->tubes) {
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

} // namespace veltrim::detail

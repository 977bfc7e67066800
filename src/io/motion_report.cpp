// SPDX-License-Identifier: GPL-3.0-or-later
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "io/json_numbers.h"
#include "io/json_report.h"
#include "io/report_keys.h"

namespace veltrim::detail {

// Builds one JSON object from a MotionReport and returns it as text: the run's settings, then the
// propagator's plan as a nested object, then the measured frames as an array. An absent field or
// packet is written as null, so its key is there either way. QJsonObject keeps its keys sorted, so
// the order of the assignments here does not show in the text.
std::string MotionReportText(const MotionReport& report)
{
    QJsonObject root;
    root[key::side] = report.side;
    root[key::potential] = JsonPath(report.potential);
    root[key::freeCells] = report.freeCells;
    // Both arms are made QJsonValue so the conditional has one type; report.field is dereferenced
    // only once it is known to be set.
    root[key::field] = report.field ? QJsonValue(FieldReportJson(*report.field)) : QJsonValue(QJsonValue::Null);
    root[key::magnetic] = MagneticReportJson(report.magnetic, report.side);
    if (report.packet) {
        QJsonObject p;
        p[key::x0] = report.packet->x0;
        p[key::y0] = report.packet->y0;
        p[key::kx] = report.packet->kx;
        p[key::ky] = report.packet->ky;
        p[key::sigma] = report.packet->sigma;
        root[key::packet] = p;
    } else {
        root[key::packet] = QJsonValue(QJsonValue::Null);
    }
    root[key::start] = JsonPath(report.start);
    root[key::time] = report.time;
    root[key::steps] = report.steps;
    root[key::step] = report.step;
    QJsonObject method;
    method[key::method] = "chebyshev";
    method[key::terms] = report.plan.terms;
    method[key::substeps] = report.plan.substeps;
    method[key::errorBound] = JsonNumber(report.plan.errorBound);
    method[key::lowest] = JsonNumber(report.plan.lowest);
    method[key::highest] = JsonNumber(report.plan.highest);
    root[key::propagator] = method;
    root[key::movie] = JsonPath(report.movie);
    root[key::framesNpy] = JsonPath(report.framesNpy);
    QJsonArray frames;
    // Frames keep the order of report.frames, and a run without frames gives an empty array rather
    // than null.
    for (const MotionReport::Frame& f : report.frames) {
        QJsonObject frame;
        frame[key::t] = JsonNumber(f.time);
        frame[key::norm] = JsonNumber(f.measured.norm);
        frame[key::energy] = JsonNumber(f.measured.energy);
        frame[key::x] = JsonNumber(f.measured.x);
        frame[key::y] = JsonNumber(f.measured.y);
        frames.append(frame);
    }
    root[key::frames] = frames;
    // toJson returns UTF-8, so the string holds UTF-8 bytes whatever the system's locale.
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

} // namespace veltrim::detail

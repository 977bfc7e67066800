// SPDX-License-Identifier: GPL-3.0-or-later
#include "veltrim/report.h"

#include "io/json_report.h"

namespace veltrim {

// Turns each kind of report into JSON text through the io code, and reads a Report back from the
// path of a file rather than from text.
std::string ReportJson(const Report& report)
{
    return detail::JsonReportText(report);
}

std::string MotionReportJson(const MotionReport& report)
{
    return detail::MotionReportText(report);
}

std::string ButterflyReportJson(const ButterflyReport& report)
{
    return detail::ButterflyReportText(report);
}

Report ReadReport(const std::string& path)
{
    return detail::ReadJsonReport(path);
}

} // namespace veltrim

// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers and file names in the reports: every digit kept, a value that is not finite as
// null, a file name as the system spells it.
#pragma once
#include <QFile>
#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <string>
#include <vector>

namespace veltrim::detail {

inline QJsonValue JsonNumber(double v)
{
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

// A file name as the system spells it, or null for none.
inline QJsonValue JsonPath(const std::string& path)
{
    return path.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QFile::decodeName(path.c_str()));
}

inline QJsonArray JsonNumbers(const std::vector<double>& values)
{
    QJsonArray a;
    for (double v : values)
        a.append(JsonNumber(v));
    return a;
}

} // namespace veltrim::detail

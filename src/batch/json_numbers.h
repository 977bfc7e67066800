// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers in the reports: every digit kept, a value that is not finite as null.
#pragma once
#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <vector>

inline QJsonValue JsonNumber(double v)
{
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

inline QJsonArray JsonNumbers(const std::vector<double>& values)
{
    QJsonArray a;
    for (double v : values)
        a.append(JsonNumber(v));
    return a;
}

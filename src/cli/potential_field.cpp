// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/potential_field.h"

#include <QJsonValue>

#include <cstdio>

#include "io/json_numbers.h"
#include "io/lattice_field.h"
#include "io/npy_writer.h"
#include "io/output_files.h"

using namespace veltrim::detail;

int PrepareField(const FieldOptions& opt, const LatticeWalls& walls, std::vector<double>& field)
{
    field.clear();
    if (!opt.Any())
        return 0;
    FieldSource source;
    source.expression = opt.expression;
    source.picture = opt.picture;
    source.vMax = opt.vMax;
    FieldFailure failure;
    if (!LatticeFieldOf(source, walls, field, failure)) {
        std::fprintf(stderr, "veltrim-batch: %s\n", failure.message.c_str());
        return failure.status;
    }
    return 0;
}

bool WritePotentialNpy(const std::string& path, const LatticeWalls& walls, const std::vector<double>& field,
                       std::string& error)
{
    const std::string header = NpyHeader({walls.side, walls.side});
    return WriteBatchFile(path, {header, NpyData(field.data(), field.size())}, error);
}

QJsonObject FieldReport(const FieldOptions& opt, const LatticeWalls& walls, const std::vector<double>& field)
{
    QJsonObject o;
    if (field.empty())
        return o;
    o["expression"] = opt.expression.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromStdString(opt.expression));
    o["picture"] = JsonPath(opt.picture);
    o["v_max"] = opt.picture.empty() ? QJsonValue(QJsonValue::Null) : JsonNumber(opt.vMax);
    double least = 0.0, most = 0.0;
    FieldRange(field, walls, least, most);
    o["min"] = JsonNumber(least);
    o["max"] = JsonNumber(most);
    o["hash"] = QString::fromStdString(FieldHash(field));
    return o;
}
